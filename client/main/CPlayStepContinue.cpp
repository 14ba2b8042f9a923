// "kavrel_continue": the table of a hand in progress, as the server sends it
// to a player who comes back to a running hand (after a dropped connection)
// or starts watching one.
//
//   {"proto":"kavrel_continue","masteruid":u32,"tableidx":int,"play":bool,
//    "pl":[ items, applied in order; unknown "proto"s are skipped ]}
//   "alt"                         {"v"}: the AI level reduction
//   "dds_zero_round"              {"value"}
//   "kavrelsingleadditionalinfo"  {"level","score","challengeself",
//                                 "challengeadversary","prevpai":[card text
//                                 per table seat]}; the previous tricks only
//                                 while the hand is playing
//   "outpai"                      {"sit","pai"}: a seat's just-played cards
//   "sendpai"                     {"sit","nextsit","status","pai"}: status 5:
//                                 "pai" is the play history (numbers, seat <<
//                                 6 | card); otherwise a seat's hand as card
//                                 text, and status 1 gives the turn to
//                                 "nextsit" (-1: nobody)
//
// The played and previous-trick rows are sorted high to low; the hand goes
// to the table's SortHand. The masteruid 50 (or any uid up to 100) shows the
// own uid at the bottom seat while m_MasterUid keeps the value.

#include "client/main/CPlayStepCommands.h"

#include "client/main/CGameData.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "client/main/CommandFields.h"
#include "client/main/ITableServices.h"
#include "qnp/json_helpers.h"
#include "rules/card_codes.h"

#include <json/value.h>

#include <cstdint>

namespace {

constexpr int Seats = CClientData::SEATS;
constexpr int GamePlaying = 2;
constexpr int HistoryStatus = 5;
constexpr int TurnStatus = 1;

bool IsSeat(int seat)
{
    return seat >= 0 && seat < Seats;
}

void SortDescending(CClientData::CardRow& row)
{
    SortCards(row.data(), static_cast<int>(row.size()), true);
}

}  // namespace

void CPlayStepCommands::OnKavrelContinue(const Json::Value& command)
{
    // A watched uid of the wrong kind or outside 32 bits reads as missing
    // (the own player), never as another player.
    const uint32_t ownUid = m_Players.m_Self->m_Uid;
    uint32_t master = CommandUnsigned(command, "masteruid").value_or(0);
    if (master == ownUid)
        master = 0;
    m_Players.m_MasterUid = master;
    m_Players.m_SeatUid[0] = master > CPlayerList::WatchedUidAbove ? master : ownUid;
    m_Players.m_TableIndex = ReadInt(command, "tableidx");
    m_Data.m_GameState = qnp::JsonBool(command, "play") ? GamePlaying : 0;
    for (int seat = 0; seat < Seats; ++seat) {
        m_Data.m_Hands[seat].fill(0);
        m_Data.m_Played[seat].fill(0);
        m_Data.m_PrevPlayed[seat].fill(0);
    }
    m_Data.m_PlayHistory.clear();

    for (const Json::Value& item : qnp::JsonArray(command, "pl")) {
        const std::string proto = qnp::JsonString(item, "proto");
        if (proto == "alt") {
            m_Data.m_LevelOffset = ReadInt(item, "v");
            m_Table.UpdatePlayerInfo();
        } else if (proto == "dds_zero_round") {
            m_Data.m_ZeroRound = ReadInt(item, "value");
        } else if (proto == "kavrelsingleadditionalinfo") {
            ContinueAdditionalInfo(item);
        } else if (proto == "outpai") {
            ContinueOutPai(item);
        } else if (proto == "sendpai") {
            ContinueSendPai(item);
        }
    }

    RestoreHeldPropButtons();
    m_Data.m_MidGameJoin = false;
    m_Table.UpdateButtons();
}

// The props of a hand are offered until the own seat plays in it: coming
// back into the hand that was under way at the reset, with the own cards
// as they were (so nothing of them was played), brings back the buttons
// that hand offered.
void CPlayStepCommands::RestoreHeldPropButtons()
{
    const CClientData::HeldPropButtons held = m_Data.m_HeldPropButtons;
    m_Data.m_HeldPropButtons = {};
    if (!held.redeal && !held.swapCard)
        return;
    if (m_Data.m_GameState != GamePlaying || m_Players.m_MasterUid != 0)
        return;
    CClientData::CardRow before = held.hand;
    CClientData::CardRow now = m_Data.m_Hands[0];
    SortDescending(before);
    SortDescending(now);
    if (before != now || CountCards(now.data(), static_cast<int>(now.size())) == 0)
        return;
    if (held.redeal)
        m_Table.SetButtonSwitch(ITableServices::ButtonSwitch::Redeal, true);
    if (held.swapCard)
        m_Table.SetButtonSwitch(ITableServices::ButtonSwitch::SwapCard, true);
}

void CPlayStepCommands::ContinueAdditionalInfo(const Json::Value& item)
{
    CGameData& own = m_Players.m_Self->m_GameData;
    own.SetItem(GDI_DW, qnp::JsonInt64(item, "level", 0));
    own.SetItem(GDI_JF, qnp::JsonInt64(item, "score", 0));
    own.SetItem(GDI_CHALLENGE_SELF, qnp::JsonInt64(item, "challengeself", 0));
    own.SetItem(GDI_CHALLENGE_ADVERSARY, qnp::JsonInt64(item, "challengeadversary", 0));
    if (m_Data.m_GameState != GamePlaying)
        return;
    const Json::Value& previous = qnp::JsonArray(item, "prevpai");
    for (Json::ArrayIndex i = 0; i < previous.size() && i < static_cast<Json::ArrayIndex>(Seats); ++i) {
        const Json::Value& text = previous[i];
        if (!text.isString() || text.asString().size() > CClientData::SEAT_CARDS)
            continue;
        CClientData::CardRow& row = m_Data.m_PrevPlayed[m_Players.SeatToView(static_cast<int>(i))];
        ReplaceRow(text.asString(), row);
        SortDescending(row);
    }
}

void CPlayStepCommands::ContinueOutPai(const Json::Value& item)
{
    const int seat = ReadInt(item, "sit");
    const std::string text = qnp::JsonString(item, "pai");
    if (!IsSeat(seat) || text.size() > CClientData::SEAT_CARDS)
        return;
    CClientData::CardRow& row = m_Data.m_Played[m_Players.SeatToView(seat)];
    ReplaceRow(text, row);
    SortDescending(row);
}

void CPlayStepCommands::ContinueSendPai(const Json::Value& item)
{
    const int status = ReadInt(item, "status");
    if (status == HistoryStatus) {
        for (const Json::Value& entry : qnp::JsonArray(item, "pai")) {
            if (qnp::JsonIsInteger(entry))
                m_Data.m_PlayHistory.push_back(static_cast<uint8_t>(entry.asInt64() & 0xFF));
        }
        return;
    }
    const int seat = ReadInt(item, "sit");
    const std::string text = qnp::JsonString(item, "pai");
    if (IsSeat(seat) && text.size() <= CClientData::SEAT_CARDS) {
        const int view = m_Players.SeatToView(seat);
        ReplaceRow(text, m_Data.m_Hands[view]);
        m_Table.SortHand(view, true);
    }
    if (status == TurnStatus) {
        // The next seat modulo 4 with its sign kept: -1 stays -1, no turn.
        const int next = m_Players.SeatToView(ReadInt(item, "nextsit")) % Seats;
        m_Table.SetTurn(next);
    }
}
