/*
 * Runs the speed test for one session. StartSpeedTest sets the session's count of bursts left from
 * the options and sends the first burst. Each CTestSpeed the client returns is logged with the
 * burst's size in bytes and the time since that burst began. While the lowered count is still
 * above zero, the return also starts the next burst. The count and the burst's start time are kept
 * on the session.
 */
#include "server/speed_test.h"

#include <memory>

#include "qnp/log.h"
#include "qnp/messages_login.h"
#include "server/event_loop.h"
#include "server/log_summary.h"
#include "server/message_router.h"
#include "server/server_options.h"
#include "server/server_session.h"

namespace {

// One frame object is reused for the whole burst, and only its index changes between sends. The
// start time is set here, so the time logged in OnTestSpeed runs from this burst's first frame to
// the client's reply.
void SendBurst(CServerSession& session, const CServerOptions& options)
{
    auto frame = std::make_unique<qnp::CTestSpeed>();
    frame->kind = 0;
    frame->flag = 1;
    frame->stamp = static_cast<uint64_t>(CEventLoop::NowMs());
    frame->remaining = session.m_SpeedBurstsLeft;
    frame->count = static_cast<uint32_t>(options.speedTestFrames);
    frame->length = options.speedTestPayload;
    session.m_SpeedBurstStartMs = CEventLoop::NowMs();
    for (uint32_t index = 0; index < frame->count; ++index) {
        frame->index = index;
        session.Send(*frame);
    }
}

// The frame is read only to consume the body, and none of its fields are used. A reply that comes
// before any test or after the last burst is ignored.
void OnTestSpeed(CServerSession& session, qnp::bistream& body, const CServerOptions& options)
{
    auto frame = std::make_unique<qnp::CTestSpeed>();
    frame->read(body);
    if (session.m_SpeedBurstsLeft <= 0)
        return;
    qnp::CTestSpeed sent;
    sent.length = options.speedTestPayload;
    // The size is worked out from a fresh frame with the configured payload and this session's crc
    // and length settings, e.g. 1040 bytes a frame × 10 frames = 10400.
    uint32_t bytes = sent.GetFrameSize(session.Settings().crc, !session.Settings().varLength) *
                     static_cast<uint32_t>(options.speedTestFrames);
    LogSummarised(6, "speed test", session.PeerAddress(), "speed test %s: %u bytes, round trip %lld ms",
                  session.PeerAddress(), bytes,
                  static_cast<long long>(CEventLoop::NowMs() - session.m_SpeedBurstStartMs));
    // The count is lowered before the test. With 3 bursts, replies 1 and 2 start bursts 2 and 3,
    // and reply 3 brings the count to 0 and ends the test.
    if (--session.m_SpeedBurstsLeft > 0)
        SendBurst(session, options);
}

}  // namespace

void RegisterSpeedTest(CMessageRouter& router, const CServerOptions& options)
{
    router.On(qnp::PID_TEST_SPEED,
              [&options](CServerSession& session, qnp::bistream& body) { OnTestSpeed(session, body, options); });
}

void StartSpeedTest(CServerSession& session, const CServerOptions& options)
{
    // A count of zero or less means there is no speed test.
    if (options.speedTestBursts <= 0)
        return;
    session.m_SpeedBurstsLeft = options.speedTestBursts;
    SendBurst(session, options);
}
