/*
 * Drives a loaded replay record over the live table: restarting deals the record's cards, stepping
 * applies the recorded plays one by one, and seeking replays from the deal. Every step goes
 * through the table services' ApplyPlay as a server play, and plays with cards also go to the four
 * replay computer players so they follow the game. Seeking runs under SilentReplay, which keeps
 * the client data's seeking flag set until the seek ends. The result text comes from parsing the
 * record's raw JSON at the last step.
 */
#include "client/table/CTableReplay.h"

#include "client/main/CClientData.h"
#include "client/table/CTableServices.h"
#include "client/table/GameStates.h"
#include "qnp/json_helpers.h"
#include "util/textconv.h"

#include <json/value.h>

namespace {

constexpr int Seats = CClientData::SEATS;
constexpr int SeatCards = CClientData::SEAT_CARDS;

// The silent-replay flag set for the lifetime of the guard.
class SilentReplay {
public:
    explicit SilentReplay(CClientData& data) : m_Data(data) { m_Data.m_ReplaySeeking = true; }
    ~SilentReplay() { m_Data.m_ReplaySeeking = false; }
    SilentReplay(const SilentReplay&) = delete;
    SilentReplay& operator=(const SilentReplay&) = delete;

private:
    CClientData& m_Data;
};

}  // namespace

CTableReplay::CTableReplay(CTableContext& context, CTableServices& table) : m_Context(context), m_Table(table) {}

void CTableReplay::ReplayRestart()
{
    CClientData& data = m_Context.clientData;
    CFPData& replay = data.m_Replay;
    for (int seat = 0; seat < Seats; ++seat) {
        for (int slot = 0; slot < SeatCards; ++slot) {
            // The deal is dealt round the table: seat 1, slot 2 takes card 9.
            data.m_Hands[seat][slot] = replay.m_Deal.cards[static_cast<size_t>(4 * slot + seat)];
            data.m_Played[seat][slot] = 0;
            data.m_PrevPlayed[seat][slot] = 0;
        }
    }
    for (int seat = 0; seat < Seats; ++seat) {
        // The computer players get the hands as dealt, before SortHand reorders them below.
        data.m_ReplayAI[seat].SetHand(data.m_Hands[seat].data(), SeatCards);
        data.m_ReplayAI[seat].SetLevel(replay.m_SeatLevels[seat]);
    }
    for (int seat = 0; seat < Seats; ++seat)
        m_Table.SortHand(seat, true);
    // An empty record is recognised by a zero first card, so nothing is started.
    const bool emptyRecord = replay.m_Deal.cards[0] == 0;
    data.m_GameState = emptyRecord ? GameIdle : GamePlaying;
    data.m_PlaysThisHand = 0;
    // Position 0 with no play applied is the state that ReplayStepBack counts forward from.
    replay.m_ReplayPosition = 0;
    // A first seat outside 0..3 (a record without plays) gives no turn.
    m_Table.SetTurn(replay.m_Deal.firstSeat);
    data.m_PendingPlay.nextSeat = 0;
    m_Table.SetDesktopBGMsg(L"", L"", L"", 0, 0);
    m_Table.UpdateButtons();
}

void CTableReplay::ReplayStep()
{
    CClientData& data = m_Context.clientData;
    CFPData& replay = data.m_Replay;
    const auto plays = static_cast<int64_t>(replay.m_Plays.size());
    // A position outside the record, including a negative one, makes a step do nothing.
    if (replay.m_ReplayPosition < 0 || replay.m_ReplayPosition >= plays)
        return;
    const qnp::CPaiOutPai& play = replay.m_Plays[static_cast<size_t>(replay.m_ReplayPosition)];
    m_Table.ApplyPlay(play, true);
    // A pass (no cards) is applied to the table but not given to the computer players.
    if (play.count > 0) {
        for (CCardAI& player : data.m_ReplayAI)
            player.AddPlay(play);
    }
    ++replay.m_ReplayPosition;
    // Only the step that reaches the end shows the result, so a step at the end does nothing more.
    if (replay.m_ReplayPosition == plays)
        m_Table.SetDesktopBGMsg(Utf8ToWide(ResultText()), L"", ResultFace, static_cast<int>(ResultColour), 0);
    m_Table.UpdateButtons();
}

void CTableReplay::ReplayStepBack()
{
    CClientData& data = m_Context.clientData;
    // Stepping back from position 5 restarts, then steps silently through plays 0 to 3 and stops
    // at position 4; at position 0 nothing happens.
    const int64_t target = data.m_Replay.m_ReplayPosition - 1;
    if (target < 0)
        return;
    ReplayRestart();
    SilentReplay silent(data);
    while (data.m_Replay.m_ReplayPosition < target)
        ReplayStep();
}

void CTableReplay::ReplayToEnd()
{
    CClientData& data = m_Context.clientData;
    SilentReplay silent(data);
    const int64_t plays = static_cast<int64_t>(data.m_Replay.m_Plays.size());
    // A negative position ends the loop at once, as ReplayStep would do nothing there.
    while (data.m_Replay.m_ReplayPosition >= 0 && data.m_Replay.m_ReplayPosition < plays)
        ReplayStep();
}

std::string CTableReplay::ResultText() const
{
    const CFPData& replay = m_Context.clientData.m_Replay;
    Json::Value document;
    qnp::ParseJson(replay.m_RawText, document);
    std::string text = qnp::JsonString(document, "strtype");
    // Only a .qns record adds the result after a blank; other kinds show the type alone.
    if (replay.m_Kind == CFPData::KIND_QNS)
        text += " " + qnp::JsonString(document, "strresult");
    return text;
}
