#pragma once
// The speed test: the server measures the connection with bursts of
// qnp::CTestSpeed frames (110). Every frame's size (as the connection frames
// it: CRC, prefix) adds to a byte total kept for the whole run. The last
// frame of a burst (index + 1 == count) is returned: kind and flag 0, the
// remaining count lowered by 1 (not below 0), index 0; it is kept in the
// client data and the one-shot TIMER_SPEEDTEST (1 ms) sends it, unless no
// burst remains. At most once a second the caption shows the progress:
// "st = %d,  ts = %I64d,  tc = %I64d" (remaining, byte total, tick count).
//
// UI thread only.

#include <cstdint>
#include <functional>

#include "platform/core/clock.h"
#include "platform/core/win32.h"

class CClientData;
class CPacketSwitch;
class IClientSocket;
class ILobbyServices;

namespace qnp {
class bistream;
}

class CSpeedTest {
public:
    static constexpr DWORD CaptionEveryMs = 1000;
    static constexpr UINT ReturnDelayMs = 1;

    // startTimer starts a window timer (id, interval in ms) of the main window.
    CSpeedTest(CClientData& data, ILobbyServices& lobby, IClock& clock,
               std::function<void(UINT_PTR id, UINT interval)> startTimer);

    // Registers 110.
    void RegisterWith(CPacketSwitch& packetSwitch);
    void OnTestSpeed(IClientSocket* connection, qnp::bistream& body);

    uint64_t GetByteTotal() const { return m_ByteTotal; }

private:
    CClientData& m_Data;
    ILobbyServices& m_Lobby;
    IClock& m_Clock;
    std::function<void(UINT_PTR, UINT)> m_StartTimer;
    uint64_t m_ByteTotal = 0;
    DWORD m_LastCaptionTick = 0;
};
