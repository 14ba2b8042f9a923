/*
 * Runs one hand by relaying between the event loop, the owner and the engine. The constructor
 * routes the engine's output through OnEngineMessage and only records the hand's end. Start begins
 * the deal and a repeating Tick. Play, SeatToComputer, Tick and OnTurnLimit each end in AfterStep,
 * which either schedules the end callback or re-arms the turn limit. m_PlayCount counts relayed
 * plays; together with m_ArmedSeat it decides whether a turn timer is new or still running, and it
 * lets a stale timer recognise itself.
 */
#include "server/table_hand.h"

#include "qnp/log.h"
#include "qnp/protocol_ids.h"
#include "qnp/streams.h"
#include "rules/engine_clock.h"
#include "server/event_loop.h"
#include "server/log_summary.h"

namespace {

// The client's automatic pass when its own countdown ran out.
constexpr int16_t CLIENT_AUTOMATIC_PASS = -9;

}  // namespace

// With the default settings: three time-outs in a row give 6000 even on the first play; otherwise
// the first play gets 60000 and every later play 30000.
int64_t TurnLimitMs(const TableHandSettings& settings, bool firstPlayOfHand, int timeoutsInARow)
{
    // As the client's countdown counts: the short limit wins over the first one.
    if (timeoutsInARow >= settings.timeoutsBeforeShort)
        return settings.shortTurnMs;
    return firstPlayOfHand ? settings.firstTurnMs : settings.turnMs;
}

CTableHand::CTableHand(CEventLoop& loop, const TableHandSettings& settings, const std::array<SeatRole, 4>& roles,
                       DealSource deal, SeatSink sink, EndSink ended)
    : m_Loop(loop), m_Settings(settings), m_Roles(roles), m_Sink(std::move(sink)), m_OnEnded(std::move(ended))
{
    m_Engine = std::make_unique<CKavrelLogic>(std::make_unique<CSystemEngineClock>(), std::move(deal.random));
    m_Engine->SetDealShuffle(std::move(deal.shuffle));
    m_Engine->SetSeatRoles(roles);
    m_Engine->SetComputerPacing(settings.computerMoveDelayTenths, settings.computerDealDelayTenths);
    m_Engine->SetSeatPacketSink(
        [this](int recipient, const uint8_t* data, size_t length) { OnEngineMessage(recipient, data, length); });
    // Only recorded here; the owner hears of the end from AfterStep's zero-delay timer, outside
    // the engine's call stack.
    m_Engine->SetHandEndSink([this](const HandEndReport& report) {
        m_Report = report;
        m_Ended = true;
    });
    m_Engine->SetErrorSink([](const std::string& caption, const std::string& text) {
        Log(3, "table engine: %s: %s", caption, text);
    });
}

CTableHand::~CTableHand()
{
    // Each timer's callback captures this, so all three are cancelled before the hand goes.
    m_Loop.CancelTimer(m_TurnTimer);
    m_Loop.CancelTimer(m_TickTimer);
    m_Loop.CancelTimer(m_EndTimer);
}

void CTableHand::Start(int firstSeat)
{
    m_Engine->SetFirstSeat(firstSeat);
    qnp::CGameClientStart start;
    m_Engine->OnClientStart(start);
    // The copy is bounded by both sizes, so a deck longer than the record's slots is cut short.
    const std::vector<CardCode>& deck = m_Engine->GetDeck();
    for (size_t i = 0; i < deck.size() && i < m_Record.deal.cards.size(); ++i)
        m_Record.deal.cards[i] = deck[i];
    m_TickTimer = m_Loop.AddTimer(m_Settings.tickMs, [this] { Tick(); });
    AfterStep();
}

void CTableHand::Play(int seat, const qnp::CPaiOutPai& received)
{
    if (m_Ended || seat < 0 || seat > 3)
        return;
    qnp::CPaiOutPai play = received;
    // The seat comes from the session, not the client's field; nextSeat is cleared so the engine
    // picks the next seat itself.
    play.seat = static_cast<int16_t>(seat);
    const bool automaticPass = received.nextSeat == CLIENT_AUTOMATIC_PASS;
    if (automaticPass)
        play.count = 0;
    play.nextSeat = -1;
    // Only an accepted play touches the count: an automatic pass adds one time-out, and any other
    // play resets it to 0.
    if (m_Engine->OnSeatPlay(seat, play)) {
        int& timeouts = m_TimeoutsInARow[static_cast<size_t>(seat)];
        timeouts = automaticPass ? timeouts + 1 : 0;
    }
    AfterStep();
}

void CTableHand::SeatToComputer(int seat, int level)
{
    if (seat < 0 || seat > 3)
        return;
    m_Roles[static_cast<size_t>(seat)] = SeatRole{false, level};
    m_Engine->SetSeatRoles(m_Roles);
    AfterStep();
}

void CTableHand::OnEngineMessage(int recipient, const uint8_t* data, size_t length)
{
    if (length < 2)
        return;
    // The id is read low byte first from the first two bytes.
    const uint16_t id = static_cast<uint16_t>(data[0] | data[1] << 8);
    // Each person is told its own start option by the table.
    if (id == qnp::PID_GAME_CLIENT_START)
        return;
    try {
        qnp::bistream body(data + 2, length - 2);
        if (id == qnp::PID_GAME_KAVREL_STARTPAI) {
            qnp::CGameKavrelStartPai deal;
            deal.read(body);
            m_Record.deal.firstSeat = deal.firstSeat;
            m_Record.deal.faceUp = deal.faceUp;
            m_Record.deal.faceUpIndex = deal.faceUpIndex;
        } else if (id == qnp::PID_PAI_OUTPAI && recipient == kAllSeats) {
            qnp::CPaiOutPai play;
            play.read(body);
            SavedGamePlay kept;
            kept.seat = static_cast<uint8_t>(play.seat);
            kept.cards.assign(play.cards.begin(), play.cards.begin() + play.count);
            m_Record.plays.push_back(std::move(kept));
            ++m_PlayCount;
        }
    } catch (...) {
        // An unreadable message is still forwarded below; only the record misses it.
        Log(3, "table engine sent an unreadable message %u", unsigned{id});
    }
    m_Sink(recipient, data, length);
}

void CTableHand::AfterStep()
{
    if (m_Ended) {
        m_Loop.CancelTimer(m_TurnTimer);
        m_Loop.CancelTimer(m_TickTimer);
        // AfterStep can run again after the end, so the zero check keeps the end callback from
        // being scheduled twice.
        if (m_EndTimer == 0)
            m_EndTimer = m_Loop.AddTimer(0, [this] {
                // The owner may destroy this hand: the sink and the report
                // are copied out first.
                EndSink ended = m_OnEnded;
                const HandEndReport report = m_Report;
                ended(report);
            });
        return;
    }
    ArmTurnLimit();
}

void CTableHand::ArmTurnLimit()
{
    const int seat = m_Engine->GetTurn();
    // Tick calls AfterStep every tickMs; without this check the same turn's timer would be
    // restarted on each tick and would never run out.
    if (seat == m_ArmedSeat && m_PlayCount == m_ArmedPlayCount)
        return;
    m_Loop.CancelTimer(m_TurnTimer);
    m_TurnTimer = 0;
    m_ArmedSeat = seat;
    m_ArmedPlayCount = m_PlayCount;
    // A play count of 0 selects the first-play limit.
    StartTurnTimer(seat, TurnLimitMs(m_Settings, m_PlayCount == 0, m_TimeoutsInARow[static_cast<size_t>(seat)]));
}

void CTableHand::RestartTurnFor(int seat)
{
    if (m_Ended || seat < 0 || seat > 3)
        return;
    m_TimeoutsInARow[static_cast<size_t>(seat)] = 0;
    if (m_Engine->GetTurn() != seat)
        return;
    m_Loop.CancelTimer(m_TurnTimer);
    m_TurnTimer = 0;
    m_ArmedSeat = seat;
    m_ArmedPlayCount = m_PlayCount;
    // The limit is the first play's, with no time-outs, matching what the client counts after a
    // snapshot.
    StartTurnTimer(seat, TurnLimitMs(m_Settings, true, 0));
}

void CTableHand::StartTurnTimer(int seat, int64_t limitMs)
{
    // Computer seats, and hands without person limits, get no timer, and m_TurnTimer stays 0.
    if (seat < 0 || seat > 3 || !m_Engine->IsPerson(seat) || !m_Settings.personTurnLimits)
        return;
    const uint64_t playCount = m_PlayCount;
    // playCount is captured so that a timer outliving its turn can tell it is stale.
    m_TurnTimer = m_Loop.AddTimer(limitMs, [this, seat, playCount] { OnTurnLimit(seat, playCount); });
}

void CTableHand::OnTurnLimit(int seat, uint64_t playCount)
{
    m_TurnTimer = 0;
    if (m_Ended || m_PlayCount != playCount || m_Engine->GetTurn() != seat)
        return;
    ++m_TimeoutsInARow[static_cast<size_t>(seat)];
    // Players who let their turns run out at many tables are one origin.
    LogSummarised(6, "turn limit ran out", "the tables", "turn limit of seat %d ran out", seat);
    // Clearing the armed seat makes the next AfterStep arm a fresh limit, even if the turn and the
    // play count look unchanged.
    m_ArmedSeat = -1;
    m_Engine->PlayTimeOut(seat);
    AfterStep();
}

void CTableHand::Tick()
{
    m_TickTimer = 0;
    m_Engine->OnTimer();
    if (!m_Ended)
        m_TickTimer = m_Loop.AddTimer(m_Settings.tickMs, [this] { Tick(); });
    AfterStep();
}
