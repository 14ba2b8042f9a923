/*
 * Builds fast server settings and JSON commands for table tests, and drives one seated client's
 * turns through a hand. MarkHandStart records package counts that PlayTurnsUntilTheResult then
 * uses as a baseline, so only plays, results and card lists arriving after the mark count. Each
 * turn sends a pass first. A card list of kind 1 that arrives after the pass counts as a refusal,
 * and the hand it carries gives the lead.
 */
#include "table_play_support.h"

#include <algorithm>
#include <cstdint>

#include "net_test_support.h"
#include "qnp/messages_game.h"
#include "qnp/messages_lobby.h"
#include "rules/card_codes.h"
#include "server_fixture.h"

CServerOptions QuickTableOptions(int64_t turnMs, uint64_t dealSeed)
{
    CServerOptions options = TestServerOptions();
    options.tablesPerRoom = 4;
    // Zero computer delays and a 2 ms tick let computer seats move on almost every loop pass, and
    // the first, normal and short turns all get the same limit.
    options.computerMoveDelayTenths = 0;
    options.computerDealDelayTenths = 0;
    options.tableTickMs = 2;
    options.dealSeed = dealSeed;
    options.turnTimeFirstMs = turnMs;
    options.turnTimeMs = turnMs;
    options.turnTimeShortMs = turnMs;
    return options;
}

Json::Value Command(const char* proto)
{
    Json::Value command(Json::objectValue);
    command["proto"] = proto;
    return command;
}

Json::Value SitCommand(int table, int seat)
{
    Json::Value command = Command("sitclk");
    command["id"] = table;
    command["sit"] = seat;
    return command;
}

HandMark MarkHandStart(const CLobbyTestClient& person)
{
    // The counts go in HandMark's field order: plays, results, card lists.
    return {person.CountPackages(qnp::PID_PAI_OUTPAI), person.CountPackages(qnp::PID_GAME_KAVREL_RESULT),
            person.CountPackages(qnp::PID_PAI_SENDPAI)};
}

std::vector<qnp::CPaiOutPai> PlayTurnsUntilTheResult(CLobbyTestClient& bo, int seat, int firstSeat, HandMark from)
{
    std::vector<qnp::CPaiOutPai> leads;
    size_t acted = SIZE_MAX;  // the relayed play count bo last acted at
    int refusalsSeen = from.cardLists;
    // If no play has been relayed since the mark, the hand's first seat is on turn; otherwise the
    // last relayed play names the next seat.
    auto turn = [&] {
        const int plays = bo.CountPackages(qnp::PID_PAI_OUTPAI);
        if (plays == from.plays)
            return firstSeat;
        qnp::CPaiOutPai last;
        bo.ReadPackage(qnp::PID_PAI_OUTPAI, last, plays - 1);
        return static_cast<int>(last.nextSeat);
    };
    const auto ended = [&] { return bo.CountPackages(qnp::PID_GAME_KAVREL_RESULT) > from.results; };
    while (!ended()) {
        const bool ready = PumpUntil([&] {
            // Acting again needs a play count different from the one last acted at, so the same
            // turn is not answered twice; the SIZE_MAX start lets the first turn through.
            return ended() || (turn() == seat && static_cast<size_t>(bo.CountPackages(qnp::PID_PAI_OUTPAI)) != acted);
        });
        // A pump that gives up ends the loop, and the leads sent so far are returned.
        if (!ready || ended())
            break;
        acted = static_cast<size_t>(bo.CountPackages(qnp::PID_PAI_OUTPAI));
        // The client's automatic pass (next seat -9) is a pass like any other.
        qnp::CPaiOutPai pass;
        pass.seat = static_cast<int16_t>(seat);
        pass.nextSeat = -9;
        bo.Send(pass);
        // Waits for either a new card list, which may be a refusal, or a relayed play showing the
        // pass went through.
        PumpUntil([&] {
            return bo.CountPackages(qnp::PID_PAI_SENDPAI) > refusalsSeen ||
                   static_cast<size_t>(bo.CountPackages(qnp::PID_PAI_OUTPAI)) != acted;
        });
        const int sendPai = bo.CountPackages(qnp::PID_PAI_SENDPAI);
        qnp::CPaiSendPai refusal;
        bool refused = false;
        // Every new card list is read here so refusalsSeen stays current; refusal ends up holding
        // the last one read.
        for (; refusalsSeen < sendPai; ++refusalsSeen) {
            bo.ReadPackage(qnp::PID_PAI_SENDPAI, refusal, refusalsSeen);
            refused = refused || refusal.kind == 1;
        }
        if (!refused)
            continue;
        std::vector<uint8_t> hand(refusal.cards.begin(), refusal.cards.begin() + refusal.count);
        std::sort(hand.begin(), hand.end(), [](uint8_t a, uint8_t b) { return CompareCards(a, b) < 0; });
        qnp::CPaiOutPai lead;
        lead.seat = static_cast<int16_t>(seat);
        lead.nextSeat = -1;
        lead.count = 1;
        lead.cards[0] = hand[0];
        // Looks through the sorted hand for two neighbouring cards of one rank but different
        // codes; for example, codes x < y of one rank become cards {y, x}.
        for (size_t i = 0; i + 1 < hand.size(); ++i) {
            if (IsSameRank(hand[i], hand[i + 1]) && hand[i] != hand[i + 1]) {
                lead.count = 2;
                lead.cards[0] = std::max(hand[i], hand[i + 1]);
                lead.cards[1] = std::min(hand[i], hand[i + 1]);
                break;
            }
        }
        bo.Send(lead);
        leads.push_back(lead);
    }
    return leads;
}
