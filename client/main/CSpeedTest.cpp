/*
 * Counts and returns the server's speed-test bursts. Each 110 frame is read and its size, as
 * framed on the wire, is added to a running total. Only the last frame of a burst is rewritten and
 * stored, for the main window's timer to send back.
 */
#include "client/main/CSpeedTest.h"

#include "client/main/CClientData.h"
#include "client/main/CPacketSwitch.h"
#include "client/main/ILobbyServices.h"
#include "client/main/MainWindowTimers.h"
#include "platform/net/IClientSocket.h"
#include "qnp/messages_login.h"
#include "util/format.h"

#include <memory>

CSpeedTest::CSpeedTest(CClientData& data, ILobbyServices& lobby, IClock& clock,
                       std::function<void(UINT_PTR id, UINT interval)> startTimer)
    : m_Data(data), m_Lobby(lobby), m_Clock(clock), m_StartTimer(std::move(startTimer))
{
}

void CSpeedTest::RegisterWith(CPacketSwitch& packetSwitch)
{
    packetSwitch.Register(qnp::PID_TEST_SPEED,
                          [this](IClientSocket* connection, qnp::bistream& body) { OnTestSpeed(connection, body); });
}

void CSpeedTest::OnTestSpeed(IClientSocket* connection, qnp::bistream& body)
{
    auto frame = std::make_unique<qnp::CTestSpeed>();
    frame->read(body);
    // Without a connection the size is counted as with no CRC and a fixed prefix.
    const bool crcOn = connection ? connection->IsCRC() : false;
    const bool fixedPrefix = connection ? !connection->IsVarLength() : true;
    m_ByteTotal += frame->GetFrameSize(crcOn, fixedPrefix);
    // The index is widened before adding 1, so the sum cannot wrap to 0 and falsely match a count.
    if (static_cast<uint64_t>(frame->index) + 1 != frame->count)
        return;

    frame->kind = 0;
    frame->flag = 0;
    if (frame->remaining > 0)
        --frame->remaining;
    frame->index = 0;

    const DWORD now = m_Clock.GetTickCount();
    // Unsigned DWORD subtraction keeps the one-second check correct across a tick-count wrap.
    if (now - m_LastCaptionTick >= CaptionEveryMs) {
        const auto remaining = static_cast<int32_t>(frame->remaining);  // its low 32 bits
        m_Lobby.SetMainWindowCaption(FormatStringW(L"st = %d,  ts = %I64d,  tc = %I64d", remaining,
                                                   static_cast<int64_t>(m_ByteTotal), static_cast<int64_t>(now)));
        m_LastCaptionTick = now;
    }
    // For example, a remaining count of 1 is lowered to 0 above, so nothing is stored or sent back
    // and the run ends.
    if (frame->remaining > 0) {
        m_Data.m_TestSpeed = *frame;
        if (m_StartTimer)
            m_StartTimer(TIMER_SPEEDTEST, ReturnDelayMs);
    }
}
