#pragma once
// The main window's clock: what each of its window timers does on a tick.
// The window owns the timers (SetTimer on its handle) and hands every
// WM_TIMER to OnTimer; everything a tick does goes through the model, the
// two service interfaces, the clock and the small host interface below, so
// the steps run without a window.
//
//   id     name              interval  started by
//   1101   TIMER_TURN        1000 ms   the table's SetTurn
//   1104   TIMER_PREV_TRICK  3000 ms   the table's previous-trick view
//   1122   TIMER_DEAL        1 ms      the table's animated deal
//   1169   TIMER_TICK100     100 ms    the first show
//   1173   TIMER_TICK10      10 ms     the first show
//   1174   TIMER_SINFO       1000 ms   the first show
//   17733  TIMER_SPEEDTEST   1 ms      the speed test, one-shot
//   17743  TIMER_AUTOSTART   2000..3999 ms, the hand result, one-shot
// Intervals below 10 ms tick every 10 ms (the core's minimum), which gives
// the deal its pace.
//
// The 10-ms clock at rest: once the login (or the replay) has started and no
// connection attempt is running, nothing it does needs ten milliseconds (the
// keep-alive is due about once a second, the wait notice only during a
// connection attempt), so it ticks every 100 ms and counts ten steps a tick;
// a connection attempt brings the 10-ms pace back at its next tick. The
// counter then stays a count of 10-ms steps, and the keep-alive check runs
// whenever it passes a multiple of a hundred.
//
// Guards: no tick does anything while the window closes; while the game
// connection is missing only TIMER_TICK10 runs (its login step then reports
// the failed network start).
//
// UI thread only.

#include "platform/core/clock.h"
#include "platform/core/win32.h"

class CClientData;
class CPlayerList;
class ILobbyServices;
class ITableServices;

constexpr UINT_PTR TIMER_TURN = 1101;
constexpr UINT_PTR TIMER_PREV_TRICK = 1104;
constexpr UINT_PTR TIMER_DEAL = 1122;
constexpr UINT_PTR TIMER_TICK100 = 1169;
constexpr UINT_PTR TIMER_TICK10 = 1173;
constexpr UINT_PTR TIMER_SINFO = 1174;
constexpr UINT_PTR TIMER_SPEEDTEST = 17733;
constexpr UINT_PTR TIMER_AUTOSTART = 17743;

constexpr UINT TIMER_TICK100_INTERVAL = 100;
constexpr UINT TIMER_TICK10_INTERVAL = 10;
constexpr UINT TIMER_SINFO_INTERVAL = 1000;

// A reconnection that has run longer than this brings up the wait notice.
constexpr DWORD WaitConnectNoticeAfterMs = 5000;
// The keep-alive check runs on every hundredth 10-ms tick.
constexpr uint32_t KeepAliveEveryTicks = 100;
// 10-ms steps per tick of TIMER_TICK10 at rest.
constexpr uint32_t RestingTick10Steps = 10;

// What a tick needs of the window itself.
class IMainWindowTimerHost {
public:
    virtual ~IMainWindowTimerHost() = default;
    virtual bool IsClosing() const = 0;
    virtual void KillTimer(UINT_PTR id) = 0;
    // Starts (or restarts) a window timer of the main window.
    virtual void SetTimer(UINT_PTR id, UINT interval) = 0;
    // The start-up login (or the replay), on the second 10-ms tick.
    virtual void StartLogin() = 0;
};

class CMainWindowTimers {
public:
    CMainWindowTimers(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby,
                      IClock& clock, IMainWindowTimerHost& host);

    void OnTimer(UINT_PTR id);

private:
    void OnTick10();
    void OnTick100();
    void OnServerInfo();
    void OnTurn();
    void OnPreviousTrick();
    void OnDeal();
    void OnSpeedTest();
    void OnAutoStart();
    void PlaySound(const wchar_t* sound);

    CClientData& m_Data;
    CPlayerList& m_Players;
    ITableServices& m_Table;
    ILobbyServices& m_Lobby;
    IClock& m_Clock;
    IMainWindowTimerHost& m_Host;
    // 10-ms steps each TIMER_TICK10 tick counts: 1, or RestingTick10Steps.
    uint32_t m_Tick10Steps = 1;
};
