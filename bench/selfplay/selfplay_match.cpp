/*
 * Plays one seeded hand through the rules engine on a clock that the loop itself moves on, and
 * reads the engine's outgoing packets to learn who played and how the hand ended. Each OnTimer
 * call is timed, but it is recorded only if a play packet came out during it. A hand still going
 * after kMaxTurns comes back unfinished, scored 0.5.
 */
#include "selfplay_match.h"

#include "rules/kavrel_logic.h"

#include "qnp/messages_game.h"
#include "qnp/streams.h"

#include <chrono>
#include <cstring>
#include <memory>

namespace {

// Engine time that the harness moves on by hand, so no move waits.
class CSteppedClock : public IEngineClock {
public:
    explicit CSteppedClock(const uint64_t* now) : m_Now(now) {}
    uint64_t GetMilliseconds() override { return *m_Now; }

private:
    const uint64_t* m_Now;  // owned by PlayHand
};

// Past the first move's deadline and every later delay.
constexpr uint64_t kStepMilliseconds = 5000;
// Far more turns than a hand can take (at most 107 plays and their passes).
constexpr int kMaxTurns = 2000;

}  // namespace

HandOutcome PlayHand(uint32_t seed, int evenSideLevel, int oddSideLevel, std::vector<MoveTiming>& timings) {
    uint64_t now = 1000;
    CKavrelLogic logic(std::make_unique<CSteppedClock>(&now), std::make_unique<CRuntimeRandom>(seed));
    HandOutcome outcome;
    int lastSeat = -1;
    // Each packet starts with its two-byte id; the body follows it.
    logic.SetPacketSink([&](const uint8_t* data, size_t length) {
        uint16_t id = 0;
        std::memcpy(&id, data, 2);
        qnp::bistream stream(data + 2, length - 2);
        if (id == qnp::CPaiOutPai::ID) {
            qnp::CPaiOutPai play;
            play.read(stream);
            lastSeat = play.seat;
        } else if (id == qnp::CGameKavrelResult::ID) {
            qnp::CGameKavrelResult result;
            result.read(stream);
            outcome.finished = true;
            outcome.multiplier = result.resultKind;
            // A result kind of 0 is a draw and scores 0.5 whatever won says.
            outcome.evenSideScore = result.resultKind == 0 ? 0.5 : result.won != 0 ? 1.0 : 0.0;
        }
    });
    logic.SetAILevels(oddSideLevel, evenSideLevel, false);
    logic.SetAutoPlaySeat0(true);
    qnp::CGameClientStart start;
    logic.OnClientStart(start);

    for (int turn = 0; turn < kMaxTurns && logic.IsPlaying(); ++turn) {
        // Stepping the clock before each call puts every pending delay behind it, so each call can
        // act.
        now += kStepMilliseconds;
        // Reset so that a call that sent no play is not timed as a move.
        lastSeat = -1;
        const auto begin = std::chrono::steady_clock::now();
        logic.OnTimer();
        const auto end = std::chrono::steady_clock::now();
        if (lastSeat >= 0) {
            const double micro = std::chrono::duration<double, std::micro>(end - begin).count();
            // Seats 0 and 2 play at the even side's strength.
            timings.push_back(MoveTiming{lastSeat % 2 == 0 ? evenSideLevel : oddSideLevel, micro});
        }
    }
    return outcome;
}
