#include "server/lobby_presence.h"

#include <algorithm>

#include "qnp/messages_lobby.h"
#include "server/package_frames.h"
#include "server/server_session.h"

namespace {

// Tells each receiver of message as news (written with the next presence
// flush), framed once per frame-settings variant.
void Broadcast(const qnp::IProtocol& message, const std::vector<CServerSession*>& receivers)
{
    CPackageFrames frames;
    auto frame = [&](const FrameSettings& settings, std::vector<uint8_t>& out) {
        return AppendPackage(out, message, settings);
    };
    for (CServerSession* receiver : receivers)
        receiver->SendDeferred(frames.For(receiver->Settings(), frame));
}

qnp::CGameGlobalData GlobalData(const SessionPlayer& player)
{
    qnp::CGameGlobalData message;
    message.uid = player.uid;
    message.user = player.record;
    return message;
}

qnp::CGameUserDataV2 UserData(const SessionPlayer& player)
{
    qnp::CGameUserDataV2 message;
    message.refresh = 0;
    message.uid = player.uid;
    message.jsonText = player.gameDataText;
    return message;
}

void SendOnlineList(CServerSession& newcomer, const std::vector<CServerSession*>& online)
{
    auto list = std::make_unique<qnp::CGameUserOnline>();
    const size_t total = online.size();
    for (size_t start = 0; start < total; start += qnp::CGameUserOnline::MAX_COUNT) {
        size_t count = std::min(total - start, qnp::CGameUserOnline::MAX_COUNT);
        list->option = static_cast<uint8_t>((start == 0 ? qnp::CGameUserOnline::OPTION_REPLACE : 0) |
                                            (start + count == total ? qnp::CGameUserOnline::OPTION_REFRESH : 0));
        list->count = static_cast<uint16_t>(count);
        for (size_t i = 0; i < count; ++i) {
            const SessionPlayer& player = online[start + i]->Player();
            list->uids[i] = player.uid;
            list->values[i] = player.rank;
            list->states[i] = player.status;
        }
        newcomer.Send(*list);
    }
}

// What a newcomer is told about player: its record (13052) and game data
// (13053). Framed once per settings variant and kept with the player's
// session, so each newcomer's burst is a copy of ready packages.
std::span<const uint8_t> LobbyFrames(CServerSession& online, const FrameSettings& settings)
{
    return online.PresenceFrames().For(settings, [&](const FrameSettings& variant, std::vector<uint8_t>& out) {
        const SessionPlayer& player = online.Player();
        return AppendPackage(out, GlobalData(player), variant) && AppendPackage(out, UserData(player), variant);
    });
}

}  // namespace

void CLobbyPresence::Join(CServerSession& newcomer)
{
    const SessionPlayer& player = newcomer.Player();
    std::vector<CServerSession*> others = m_Online;
    m_Online.push_back(&newcomer);

    // A send may write and fail, and the failed session then leaves m_Online:
    // the loops run over copies. A newcomer gone during its burst has left
    // again, and nobody is told of its arrival.
    const std::vector<CServerSession*> online = m_Online;
    for (CServerSession* known : online) {
        newcomer.SendPackage(LobbyFrames(*known, newcomer.Settings()));
        if (newcomer.IsClosed())
            return;
    }
    SendOnlineList(newcomer, online);
    if (newcomer.IsClosed())
        return;

    // Everyone else, as news: the newcomer's record, game data, status and
    // rank, then its arrival, as one block framed once per settings variant.
    auto status = std::make_unique<qnp::CGameSingleUserStatus>();
    status->count = 1;
    status->uids[0] = player.uid;
    status->states[0] = player.status;
    auto rank = std::make_unique<qnp::CGameSingleRanking>();
    rank->count = 1;
    rank->uids[0] = player.uid;
    rank->values[0] = player.rank;
    qnp::CGameUserEnter enter;
    enter.uid = player.uid;
    CPackageFrames arrival;
    auto frameArrival = [&](const FrameSettings& settings, std::vector<uint8_t>& out) {
        std::span<const uint8_t> lobby = LobbyFrames(newcomer, settings);
        out.assign(lobby.begin(), lobby.end());
        return !lobby.empty() && AppendPackage(out, *status, settings) && AppendPackage(out, *rank, settings) &&
               AppendPackage(out, enter, settings);
    };
    for (CServerSession* other : others)
        other->SendDeferred(arrival.For(other->Settings(), frameArrival));
}

void CLobbyPresence::Leave(CServerSession& session)
{
    auto found = std::find(m_Online.begin(), m_Online.end(), &session);
    if (found == m_Online.end())
        return;
    m_Online.erase(found);
    qnp::CGameUserLeave leave;
    leave.uid = session.Player().uid;
    Broadcast(leave, std::vector<CServerSession*>(m_Online));
}

CServerSession* CLobbyPresence::FindByUid(uint32_t uid) const
{
    for (CServerSession* online : m_Online)
        if (online->Player().uid == uid)
            return online;
    return nullptr;
}

void CLobbyPresence::Tell(const qnp::IProtocol& message)
{
    Broadcast(message, std::vector<CServerSession*>(m_Online));
}
