/*
 * Plays one hand on the rules engine from a seed, with all four seats played by the computer, and
 * keeps every play the engine broadcasts to all seats. The caller's step is called once after the
 * deal and again after each new play, with the table state and the plays so far; returning false
 * stops the hand at that point. SeededTableState uses this to stop after a given number of plays.
 */
#include "seeded_table_state.h"

#include <memory>

#include "qnp/protocol_ids.h"
#include "qnp/streams.h"
#include "rules/kavrel_logic.h"

namespace {

// Advances by a tenth of a second at each reading: every computer move is due.
class CSteppingClock : public IEngineClock {
public:
    uint64_t GetMilliseconds() override { return m_Now += 100; }

private:
    uint64_t m_Now = 0;
};

constexpr int COMPUTER_LEVEL = 3;
constexpr int MAX_TICKS = 100000;

}  // namespace

std::vector<SavedGamePlay> PlaySeededHand(uint32_t seed, const SeededPlayStep& afterPlay)
{
    CKavrelLogic engine(std::make_unique<CSteppingClock>(), std::make_unique<CRuntimeRandom>(seed));
    std::array<SeatRole, 4> roles;
    roles.fill(SeatRole{false, COMPUTER_LEVEL});
    engine.SetSeatRoles(roles);
    engine.SetComputerPacing(0, 0);
    std::vector<SavedGamePlay> plays;
    bool newPlay = false;
    engine.SetSeatPacketSink([&](int recipient, const uint8_t* data, size_t length) {
        // Only broadcasts of PID_PAI_OUTPAI count; the first two bytes hold the id, low byte
        // first, and the body follows.
        if (length < 2 || recipient != kAllSeats || (data[0] | data[1] << 8) != qnp::PID_PAI_OUTPAI)
            return;
        qnp::bistream body(data + 2, length - 2);
        qnp::CPaiOutPai play;
        play.read(body);
        SavedGamePlay kept;
        kept.seat = static_cast<uint8_t>(play.seat);
        kept.cards.assign(play.cards.begin(), play.cards.begin() + play.count);
        plays.push_back(std::move(kept));
        newPlay = true;
    });
    bool ended = false;
    engine.SetHandEndSink([&](const HandEndReport&) { ended = true; });
    engine.OnClientStart(qnp::CGameClientStart{});
    if (!afterPlay(TableStateOf(engine, plays), plays))
        return plays;
    // MAX_TICKS bounds the loop in case the hand never ends.
    for (int tick = 0; tick < MAX_TICKS && !ended; ++tick) {
        engine.OnTimer();
        if (newPlay) {
            newPlay = false;
            if (!afterPlay(TableStateOf(engine, plays), plays))
                break;
        }
    }
    return plays;
}

TableState SeededTableState(uint32_t seed, int plays)
{
    TableState state;
    PlaySeededHand(seed, [&](const TableState& now, const std::vector<SavedGamePlay>& sofar) {
        state = now;
        // Asking for 0 plays stops at the call after the deal. If the hand ends first, state is
        // the one after its last play.
        return static_cast<int>(sofar.size()) < plays;
    });
    return state;
}
