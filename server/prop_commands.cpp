/*
 * Serves the single-game props and the energy and referrer-point exchanges. One CPropDesk is
 * shared by the routes for "daoju", "energy_buy" and "req_use_referrer_score" and by the table
 * hall's after-deal, after-rejoin and after-hand hooks. It checks each request, lets CPlayerValues
 * make the balance change and answers with JSON commands or a warning box. Prop buttons are sent
 * after each deal and rejoin, and are shown only to a person playing alone before the first play.
 * After a hand, each non-guest's task counters, best record and today's task are updated.
 */
#include "server/prop_commands.h"

#include <ctime>

#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "qnp/messages_lobby.h"
#include "server/account_store.h"
#include "rules/card_text.h"
#include "server/game_data_push.h"
#include "server/lobby_presence.h"
#include "server/log_summary.h"
#include "server/message_router.h"
#include "server/player_values.h"
#include "server/popup_desk.h"
#include "server/server_services.h"
#include "server/server_session.h"
#include "server/table_hall.h"
#include "server/table_hand.h"
#include "server/today_tasks.h"

namespace {

constexpr uint32_t BOX_STYLE = 0x30;  // MB_OK | MB_ICONEXCLAMATION
constexpr uint32_t BOX_TIMEOUT_MS = 5000;
// Converting referrer points costs 10000 of "re" and gives 100000 of "en".
constexpr int64_t REFERRER_ENERGY_COST = 10000;
constexpr int64_t REFERRER_ENERGY_GAIN = 100000;

void Send(CServerSession& session, const Json::Value& command)
{
    session.SendJson(qnp::WriteJson(command));
}

// The box closes itself after BOX_TIMEOUT_MS. No answer flag is set here.
void ShowBox(ServerServices& services, CServerSession& session, const std::string& title, const std::string& text)
{
    qnp::CPopupMsgBox box;
    box.title = title;
    box.text = text;
    box.style = BOX_STYLE;
    box.timeout = BOX_TIMEOUT_MS;
    services.popups->Ask(session, box);
}

// The person of a single game: alone at seat 0 of no table, with computers
// at the three other seats. Its own turn has no limit on either side, so
// its client may show the prop buttons where the own clock would be; at a
// table of a room the own clock counts the server's limit down.
bool PlaysAlone(const CTableHall::Table& table, int seat)
{
    // A room's table has an id of 0 or more, so only a negative id passes. Each other seat must
    // have no person and hold a computer with a level above 0.
    if (seat != 0 || table.id >= 0)
        return false;
    for (size_t other = 1; other < 4; ++other)
        if (table.people[other] || table.computerLevels[other] <= 0)
            return false;
    return true;
}

// The props are offered to a person who plays alone, in a running hand
// before the seat's first play (or pass).
bool PropsOffered(const CTableHall::Table& table, int seat)
{
    return PlaysAlone(table, seat) && table.hand && !table.hand->SeatHasPlayed(seat);
}

// The adversaries' highest card (seat 1 first on a tie) and its seat.
std::pair<int, CardCode> BestAdversaryCard(CTableHand& hand)
{
    // The strict comparison keeps the first card found on a tie, so seat 1 beats seat 3; seat 2,
    // the partner, is never searched. The seat stays -1 when both hands are empty.
    std::pair<int, CardCode> best{-1, kNoCard};
    for (int seat : {1, 3}) {
        CardCode cards[kHandSlots] = {};
        const int count = hand.Hand(seat, cards);
        for (int i = 0; i < count; ++i)
            if (best.first < 0 || CompareCards(cards[i], best.second) > 0)
                best = {seat, cards[i]};
    }
    return best;
}

class CPropDesk {
public:
    explicit CPropDesk(ServerServices& services) : m_Services(services) {}

    // The checks run in this order: a guest, no single game, then no running hand or a seat that
    // already played. Each refusal answers with a failed result and a box. A func other than the
    // two props is ignored without any answer.
    void Use(CServerSession& session, const Json::Value& command)
    {
        const std::string func = qnp::JsonString(command, "func");
        if (func != PROP_REDEAL && func != PROP_SWAP)
            return;
        const SessionPlayer& player = session.Player();
        if (player.guest)
            return Refuse(session, func, "游客没有道具。");
        int seat = -1;
        CTableHall::Table* table = m_Services.tables->SeatedTable(session.Id(), &seat);
        if (!table || !PlaysAlone(*table, seat))
            return Refuse(session, func, "道具只能在单人游戏中使用。");
        if (!table->hand || !table->hand->Running() || table->hand->SeatHasPlayed(seat))
            return Refuse(session, func, "道具只能在出第一手牌之前使用。");
        if (func == PROP_REDEAL)
            return Redeal(session, *table, player.uid);
        Swap(session, *table, player.uid, qnp::JsonString(command, "data"));
    }

    void Buy(CServerSession& session, const Json::Value& command)
    {
        const SessionPlayer& player = session.Player();
        const std::string link = qnp::JsonString(command, "link");
        const GameSettings& settings = m_Services.gameSettings;
        const MarketItem* item = nullptr;
        for (const MarketItem& offered : settings.market)
            if (offered.link == link) {
                item = &offered;
                break;
            }
        // An unknown link or a guest gets no answer at all.
        if (!item || player.guest)
            return;
        // BuyProps moves the energy and the props together. Done pushes both the game data and the
        // prop counts, since both changed.
        switch (m_Services.values->BuyProps(player.uid, item->prop, item->amount, item->energy)) {
        case CPlayerValues::Purchase::Done:
            LogSummarised(6, "props bought", session.PeerAddress(), "%u bought %s for %lld", player.uid, item->link,
                          static_cast<long long>(item->energy));
            PushGameData(m_Services, player.uid);
            PushPropCounts(m_Services, player.uid);
            return;
        case CPlayerValues::Purchase::NotEnough:
            return ShowBox(m_Services, session, settings.marketTitle,
                           m_Services.values->Setting("energyname", "内力") + "不足，无法购买。");
        case CPlayerValues::Purchase::Failed:
            return ShowBox(m_Services, session, settings.marketTitle, "购买未能完成，请稍后再试。");
        }
    }

    void ConvertReferrer(CServerSession& session, const Json::Value& command)
    {
        const SessionPlayer& player = session.Player();
        const std::string conversion = qnp::JsonString(command, "convidx");
        if (player.guest)
            return;
        // These three conversions get a refusing box; any other code except ENERGY10W is ignored.
        if (conversion == "Y100" || conversion == "Y1000" || conversion == "Y5000")
            return ShowBox(m_Services, session, "推荐分兑换", "本服务器不提供此项兑换。");
        if (conversion != "ENERGY10W")
            return;
        const auto done = m_Services.values->ExchangeBalance(player.uid, "re", REFERRER_ENERGY_COST, "en",
                                                             REFERRER_ENERGY_GAIN);
        // Failed sends nothing, and only Done pushes the new balances.
        if (done == CPlayerValues::Purchase::NotEnough)
            return ShowBox(m_Services, session, "推荐分兑换", "您没有足够的推荐分。");
        if (done == CPlayerValues::Purchase::Done)
            PushGameData(m_Services, player.uid);
    }

    void AfterDeal(CTableHall::Table& table)
    {
        // Every seated person with a live session gets btn_show, with both props false unless
        // PropsOffered holds, so the buttons are also hidden wherever props don't apply.
        for (size_t seat = 0; seat < 4; ++seat) {
            const auto& person = table.people[seat];
            if (!person)
                continue;
            CServerSession* session = m_Services.findSession(person->sessionId);
            if (!session)
                continue;
            OfferButtons(*session, table, static_cast<int>(seat));
        }
    }

    // The person that took seat and its partner, when one sits there.
    void TellPartners(CTableHall::Table& table, int seat)
    {
        const auto& person = table.people[static_cast<size_t>(seat)];
        const auto& partner = table.people[static_cast<size_t>((seat + 2) % 4)];
        // Nothing is sent unless both the seat and its partner seat are taken; each person then
        // gets the other's info.
        if (!person || !partner)
            return;
        if (CServerSession* session = m_Services.findSession(person->sessionId))
            Send(*session, PartnerInfo(*partner));
        if (CServerSession* session = m_Services.findSession(partner->sessionId))
            Send(*session, PartnerInfo(*person));
    }

    // A restarted client knows nothing of the hand's props: they are offered
    // again where the seat still may use them.
    void AfterRejoin(CTableHall::Table& table, int seat)
    {
        const auto& person = table.people[static_cast<size_t>(seat)];
        if (CServerSession* session = person ? m_Services.findSession(person->sessionId) : nullptr)
            OfferButtons(*session, table, seat);
    }

    void AfterHand(CTableHall::Table& table, const HandEndReport& report)
    {
        // One timestamp serves every seat's record.
        const std::string now = DateTimeText(std::time(nullptr));
        for (size_t seat = 0; seat < 4; ++seat) {
            const auto& person = table.people[seat];
            if (!person || person->guest)
                continue;
            // A hand with resultKind 0 counts as played but won by nobody. OfferBest gets the
            // seat's current dw and jf and keeps them only when they beat the stored record.
            CountHandForTasks(m_Services, person->uid, report.resultKind != 0 && report.SeatWon(static_cast<int>(seat)));
            m_Services.values->OfferBest(person->uid, BestRecord{person->data.Get("dw"), person->data.Get("jf"), now});
            if (CServerSession* session = m_Services.findSession(person->sessionId))
                SendTodayTask(m_Services, *session);
        }
    }

private:
    void OfferButtons(CServerSession& session, const CTableHall::Table& table, int seat)
    {
        const bool offered = PropsOffered(table, seat);
        Json::Value buttons(Json::objectValue);
        buttons["proto"] = "btn_show";
        buttons["redeal"] = offered;
        buttons["swappai"] = offered;
        Send(session, buttons);
    }

    void Answer(CServerSession& session, Json::Value result)
    {
        result["proto"] = "daoju_result";
        Send(session, result);
        // Prop counts follow every result, failed ones too, so the client's counts match the
        // store.
        if (!session.Player().guest)
            PushPropCounts(m_Services, session.Player().uid);
    }

    void Refuse(CServerSession& session, const std::string& func, const std::string& why)
    {
        Json::Value result(Json::objectValue);
        result["flag"] = "fail";
        result["func"] = func;
        result["msg"] = why;
        Answer(session, result);
        // The client acts on "ok" only; the box tells the player why nothing happened.
        ShowBox(m_Services, session, func == PROP_REDEAL ? "重新发牌" : "换牌", why);
    }

    void Redeal(CServerSession& session, CTableHall::Table& table, uint32_t uid)
    {
        // The prop is taken before the hand is dropped; without a prop, the hand stays.
        if (!m_Services.values->UseProp(uid, PROP_REDEAL))
            return Refuse(session, PROP_REDEAL, "您没有重新发牌道具。");
        m_Services.tables->DropHand(table);
        Json::Value result(Json::objectValue);
        result["flag"] = "ok";
        result["func"] = PROP_REDEAL;
        Answer(session, result);
    }

    void Swap(CServerSession& session, CTableHall::Table& table, uint32_t uid, const std::string& data)
    {
        // Use has already checked that a running hand exists and that the seat is 0, so seat 0's
        // cards are the person's.
        CTableHand& hand = *table.hand;
        // Only the first character of data names the card. An empty string, a card above kBigJoker
        // or a card not held is refused.
        const CardCode given = data.empty() ? kNoCard : CardFromChar(data[0]);
        CardCode held[kHandSlots] = {};
        const int count = hand.Hand(0, held);
        bool holds = false;
        for (int i = 0; i < count && given != kNoCard; ++i)
            holds = holds || held[i] == given;
        if (given == kNoCard || given > kBigJoker || !holds)
            return Refuse(session, PROP_SWAP, "请选择一张自己的牌。");
        // The card received is the adversaries' highest, not one the player picks.
        const auto [otherSeat, taken] = BestAdversaryCard(hand);
        if (otherSeat < 0)
            return Refuse(session, PROP_SWAP, "现在不能换牌。");
        // The prop is taken only after the card checks pass, so a refused card costs nothing.
        const std::optional<std::string> used = m_Services.values->UseProp(uid, PROP_SWAP);
        if (!used)
            return Refuse(session, PROP_SWAP, "您没有换牌道具。");
        if (!hand.ExchangeCards(0, given, otherSeat, taken)) {
            // When the exchange fails, one prop goes back to the same count UseProp took it from,
            // gift or bought.
            m_Services.values->AddProps(uid, *used, 1);
            return Refuse(session, PROP_SWAP, "现在不能换牌。");
        }
        Json::Value result(Json::objectValue);
        result["flag"] = "ok";
        result["func"] = PROP_SWAP;
        // data and newdata carry the card given and the card received, each as its one-character
        // code.
        result["data"] = std::string(1, CardToChar(given));
        result["newdata"] = std::string(1, CardToChar(taken));
        Answer(session, result);
    }

    Json::Value PartnerInfo(const CTableHall::Person& partner)
    {
        Json::Value info(Json::objectValue);
        info["proto"] = "partner_base_info";
        info["username"] = partner.name;
        for (const char* code : {"dw", "jf"})
            info[code] = static_cast<Json::Int64>(partner.data.Get(code));
        // Guests are ranked 0. Win, lose, draw and escape come from the game-data items wi, lo, dr
        // and es.
        info["ranking"] = partner.guest ? 0u : m_Services.accounts.Rank(partner.uid);
        info["win"] = static_cast<Json::Int64>(partner.data.Get("wi"));
        info["lose"] = static_cast<Json::Int64>(partner.data.Get("lo"));
        info["draw"] = static_cast<Json::Int64>(partner.data.Get("dr"));
        info["escape"] = static_cast<Json::Int64>(partner.data.Get("es"));
        return info;
    }

    ServerServices& m_Services;
};

}  // namespace

void RegisterPropCommands(CMessageRouter& router, ServerServices& services)
{
    // Lives as long as the routes and hooks that use it: the server's life.
    auto desk = std::make_shared<CPropDesk>(services);
    router.OnJson("daoju", [desk](CServerSession& session, const Json::Value& command) { desk->Use(session, command); });
    router.OnJson("energy_buy",
                  [desk](CServerSession& session, const Json::Value& command) { desk->Buy(session, command); });
    router.OnJson("req_use_referrer_score", [desk](CServerSession& session, const Json::Value& command) {
        desk->ConvertReferrer(session, command);
    });
    services.tables->afterDeal.push_back([desk](CTableHall::Table& table) { desk->AfterDeal(table); });

    services.tables->afterRejoin.push_back(
        [desk](CTableHall::Table& table, int seat) { desk->AfterRejoin(table, seat); });
    services.tables->afterHandEnd.push_back(
        [desk](CTableHall::Table& table, const HandEndReport& report) { desk->AfterHand(table, report); });
}

void TellPartners(ServerServices& services, const CServerSession& session)
{
    int seat = -1;
    // services.tables may be null, and then nothing is sent. A temporary desk is enough, since
    // TellPartners uses only services.
    if (CTableHall::Table* table = services.tables ? services.tables->SeatedTable(session.Id(), &seat) : nullptr)
        CPropDesk(services).TellPartners(*table, seat);
}
