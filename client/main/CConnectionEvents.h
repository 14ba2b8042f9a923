#pragma once
// The connection-event family: what the main window does when one of its
// two connections reports itself ready or closed, the reconnection after a
// lost login, and the send path of the table's game messages.
//
//   ready, game connection     the version request with the program's version
//   ready, update connection   "_HTML_LOGIN" and "_JSON_GAME_AREA" (data),
//                              then "_SETUP_SINGLE_KAVREL" (information)
//   closed, the logged-in game connection
//                              the felt back under the table, WM_RECONNECT
//                              posted; but while a close waits for the
//                              server's answer to its quit request, the
//                              connection's end is that answer: the main
//                              window's close goes ahead instead
//   closed, the update connection
//                              the update check is over; nothing shown
//                              here (a setup download under way fails
//                              with it: CSelfUpdate says so in its box and
//                              the start-up login runs)
//   closed, the game connection before a login (or after the login was
//   cleared by a version refusal or "kick_socket")
//                              "服务器连接失败，请检查网络连接。" (or, when the
//                              server's certificate did not pass the check,
//                              CertificateFailedText), then the main
//                              window's close (deferred: nothing is freed
//                              under the connection's own notification)
//   WM_RECONNECT               one "重新连接服务器..." line per loss and the
//                              connect-attempt tick, a wait of about a second
//                              that stays responsive and stops when the window
//                              closes, then the connection connects again to
//                              its own host and port
//
// A failed attempt closes the connection again, which posts the next
// WM_RECONNECT; from 5 s after the first attempt the 10-ms timer shows the
// wait notice. No handler here frees a connection, and none keeps a
// connection across a box or a wait without checking it is still the one.
//
// UI thread only.

#include <cstdint>

#include "platform/core/clock.h"

class CClientData;
class CCloseQuery;
class IClientSocket;
class IConnectionHost;
class ILobbyServices;
class ISystemInfo;
class ITableServices;

namespace qnp {
class IProtocol;
}

class CConnectionEvents {
public:
    static constexpr int ReconnectWaitSteps = 20;
    static constexpr DWORD ReconnectWaitStepMs = 50;
    static constexpr uint32_t ReconnectLineColour = 0xBFBFBF;
    static constexpr const wchar_t* ConnectFailedText = L"服务器连接失败，请检查网络连接。";
    static constexpr const wchar_t* CertificateFailedText =
        L"服务器证书校验失败，无法建立安全连接。请检查证书设置（TlsCaFile）。";

    CConnectionEvents(CClientData& data, ITableServices& table, ILobbyServices& lobby, IClock& clock,
                      IConnectionHost& host, const ISystemInfo& system, const CCloseQuery& closeQuery);

    void OnSocketClosed(IClientSocket* connection);
    void OnSocketReady(IClientSocket* connection);
    void OnReconnect(IClientSocket* connection);
    // Offline (no login started): the local rules engine; online: the game
    // connection. The caller keeps the message.
    bool SendGameMsg(qnp::IProtocol* message);

private:
    CClientData& m_Data;
    ITableServices& m_Table;
    ILobbyServices& m_Lobby;
    IClock& m_Clock;
    IConnectionHost& m_Host;
    const ISystemInfo& m_System;
    const CCloseQuery& m_CloseQuery;
};

// A tick count as the connect-attempt start: 0 means "no attempt running",
// so a tick of 0 counts as 1.
uint32_t ConnectTickFrom(uint32_t tick);
