/*
 * Handles chat lines and beeps from logged-in players through one CLobbyChat that serves both
 * message ids. Each handler reads the body, drops invalid input, spends a rate-limit turn, then
 * overwrites the sender fields from the session before delivering. Private and table lines go
 * through SendLine, which skips receivers whose send buffer is too full and later tells them how
 * many lines they missed. Lobby lines go to the presence broadcast, and beeps are paid for in
 * energy before SendToAll delivers them.
 */
#include "server/lobby_chat.h"

#include <memory>
#include <string>
#include <vector>

#include "qnp/log.h"
#include "qnp/messages_lobby.h"
#include "server/event_loop.h"
#include "server/game_data_push.h"
#include "server/lobby_presence.h"
#include "server/log_summary.h"
#include "server/message_router.h"
#include "server/package_frames.h"
#include "server/package_io.h"
#include "server/player_values.h"
#include "server/rate_limit.h"
#include "server/server_services.h"
#include "server/server_session.h"
#include "server/table_hall.h"

namespace {

// Sends message to each receiver, framed once per frame-settings variant.
void SendToAll(const qnp::IProtocol& message, const std::vector<CServerSession*>& receivers)
{
    CPackageFrames frames;
    // The lambda captures the message by reference, so frames.For can build a package from it only
    // while the message is alive.
    auto frame = [&](const FrameSettings& settings, std::vector<uint8_t>& out) {
        return AppendPackage(out, message, settings);
    };
    for (CServerSession* receiver : receivers)
        receiver->SendPackage(frames.For(receiver->Settings(), frame));
}

void Notice(CServerSession& session, const std::string& text)
{
    // Sent with session.Send, outside SendLine's room check; beep payment refusals use it too.
    auto line = std::make_unique<qnp::CChatMsg>();
    line->channel = CHAT_CHANNEL_NOTICE;
    line->value = CHAT_NOTICE_COLOR;
    line->text = text;
    session.Send(*line);
}

// Sends a private or table line to each receiver, framed once per
// frame-settings variant, as far as each has room for it (lobby_chat.h).
void SendLine(const qnp::IProtocol& line, const std::vector<CServerSession*>& receivers)
{
    CPackageFrames frames;
    auto frame = [&](const FrameSettings& settings, std::vector<uint8_t>& out) {
        return AppendPackage(out, line, settings);
    };
    for (CServerSession* receiver : receivers) {
        // A receiver with CHAT_ROOM_BYTES or more waiting misses this line, so three skipped lines
        // leave m_ChatLinesMissed at 3.
        if (receiver->PendingSendSize() >= CHAT_ROOM_BYTES) {
            ++receiver->m_ChatLinesMissed;
            continue;
        }
        // The notice goes ahead of the line given now, so the reader sees "missed 3" before the
        // fourth line, and the count starts again from zero.
        if (receiver->m_ChatLinesMissed > 0) {
            Notice(*receiver, "网络太慢，错过了 " + std::to_string(receiver->m_ChatLinesMissed) + " 条聊天消息。\n");
            receiver->m_ChatLinesMissed = 0;
        }
        receiver->SendPackage(frames.For(receiver->Settings(), frame));
    }
}

// The addressee and the sender, once when they are the same player.
std::vector<CServerSession*> PairOf(CServerSession& sender, CServerSession& addressee)
{
    if (&sender == &addressee)
        return {&sender};
    return {&addressee, &sender};
}

class CLobbyChat {
public:
    explicit CLobbyChat(ServerServices& services) : m_Services(services) {}

    void OnChat(CServerSession& session, qnp::bistream& body)
    {
        auto line = std::make_unique<qnp::CChatMsg>();
        line->read(body);
        // These cases are dropped with no reply: not logged in, a channel other than 0, or empty
        // text.
        if (!session.IsLoggedIn() || line->channel != 0 || line->text.empty())
            return;
        const bool isPrivate = line->toUid != 0;
        if (!isPrivate && line->scope != CHAT_SCOPE_LOBBY && line->scope != CHAT_SCOPE_TABLE)
            return;
        // An administrator's command line is not chat (admin_requests.h).
        if (!isPrivate && line->text[0] == '/' && m_Services.adminLine &&
            m_Services.adminLine(session, line->text, line->stamp))
            return;
        CServerSession* addressee = nullptr;
        // An offline addressee drops the line before any rate-limit turn is spent.
        if (isPrivate && !(addressee = m_Services.presence.FindByUid(line->toUid)))
            return;
        const bool atTable = !isPrivate && line->scope == CHAT_SCOPE_TABLE;
        // A table line needs a table hall and a sender who is seated or watching; without both it
        // is dropped.
        if (atTable && !(m_Services.tables && m_Services.tables->AtTable(session)))
            return;
        // Checked after every other drop, so rejected or admin-command lines use no turn; the
        // eleventh line or beep within 10 seconds is dropped.
        if (!Allow(session))
            return;
        const SessionPlayer& sender = session.Player();
        // The client's flags, stamp and value are zeroed, and the sender's uid and name come from
        // the session whatever the line carried.
        line->flagB = 0;
        line->flagC = 0;
        line->stamp = 0;
        line->value = 0;
        line->fromUid = sender.uid;
        line->fromName = sender.record.username;
        if (isPrivate) {
            line->scope = 0;
            line->toName = addressee->Player().record.username;
            SendLine(*line, PairOf(session, *addressee));
            return;
        }
        // A public line carries no addressee name.
        line->toName.clear();
        if (atTable)
            SendLine(*line, m_Services.tables->OwnTableAudience(session));
        else
            m_Services.presence.Broadcast(*line);
    }

    void OnBeep(CServerSession& session, qnp::bistream& body)
    {
        qnp::CBeepMsg beep;
        beep.read(body);
        if (!session.IsLoggedIn())
            return;
        CServerSession* called = m_Services.presence.FindByUid(beep.uid);
        // An offline callee drops the beep before a turn is spent; an online one spends the turn
        // even when payment then fails.
        if (!called || !Allow(session))
            return;
        const uint32_t callerUid = session.Player().uid;
        if (!PayForBeep(session))
            return;
        // scope carries the caller's uid while uid still names the called player; both players get
        // this same message.
        beep.scope = callerUid;
        SendToAll(beep, PairOf(session, *called));
    }

private:
    // Takes the beep's cost from the caller's energy and tells the new
    // balance; when it cannot, tells the caller why and answers false.
    bool PayForBeep(CServerSession& session)
    {
        const SessionPlayer& caller = session.Player();
        auto result = CPlayerValues::Purchase::NotEnough;
        // A guest, or a server without player values, stays at NotEnough and is told it lacks
        // energy.
        if (!caller.guest && m_Services.values)
            result = m_Services.values->ExchangeBalance(caller.uid, "en", BEEP_ENERGY_COST, "en", 0);
        switch (result) {
        case CPlayerValues::Purchase::Done:
            PushGameData(m_Services, caller.uid);
            return true;
        case CPlayerValues::Purchase::NotEnough:
            Notice(session, EnergyName() + "不足，无法呼叫玩家。\n");
            return false;
        case CPlayerValues::Purchase::Failed:
            LogSummarised(4, "a beep could not be paid", session.PeerAddress(), "the beep of %u could not be paid",
                          caller.uid);
            Notice(session, "呼叫未能完成，请稍后再试。\n");
            return false;
        }
        // Reached only for a result outside the three listed cases.
        return false;
    }

    std::string EnergyName() const
    {
        return m_Services.values ? m_Services.values->Setting("energyname", "内力") : "内力";
    }

    bool Allow(CServerSession& session)
    {
        // Keyed by session id, so the chat lines and beeps of one session share a single budget.
        return m_Rate.Allow(std::to_string(session.Id()), CEventLoop::NowMs());
    }

    ServerServices& m_Services;
    CRateLimit m_Rate{CHAT_RATE_COUNT, CHAT_RATE_WINDOW_MS};
};

}  // namespace

void RegisterChatHandlers(CMessageRouter& router, ServerServices& services)
{
    // One shared instance stands behind both handlers, so a single rate limiter covers chat and
    // beeps; the lambdas keep it alive.
    auto chat = std::make_shared<CLobbyChat>(services);
    router.On(qnp::PID_CHATMSG, [chat](CServerSession& session, qnp::bistream& body) { chat->OnChat(session, body); });
    router.On(qnp::PID_BEEPMSG, [chat](CServerSession& session, qnp::bistream& body) { chat->OnBeep(session, body); });
}
