#pragma once
// The version and login family: the server's answers on the game connection
// after the version request, the login request, and what a successful login
// sets up.
//
//   11     CCryptChange       the connection's CRC, compression and cipher
//                             options (modes 0-4; others change only CRC and
//                             compression), then the login request
//   11002  CRespLobbyVersion  own version below the minimum: the login no
//                             longer counts, the connection closes without a
//                             notification, "游戏客户端版本已更新，请稍候重新启动游戏！",
//                             and the window closes; equal or above: the
//                             login request
//   11004  CRespLobbyLogin    result 0: the login state, the client-state
//                             reset, the own player and its record, the steps
//                             after the login (remembered account, panels,
//                             welcome), the logged-in connection, the wait
//                             notice hidden with its tag 0, "cltinfo", the
//                             advertisement page request, "loginflymsg";
//                             any other result: the connection closed without a
//                             notification, no login recorded, the wait notice
//                             gone, the refusal's text, and the login asked
//                             again (ILoginRestart)
//
// The login request (11003): kind 2, or 3 for a guest; the account and
// password in UTF-8; the machine id without "-", "{" and "}" when that
// leaves at most 50 bytes (else empty); the OS version number (0 when
// unknown). The login texts are checked to fit before the login starts
// (CStartupLogin), so they are never cut here.
//
// Boxes run nested loops: after each, the model is read again and no
// connection is kept across it. Passwords are never logged.
//
// UI thread only.

#include <cstdint>
#include <string>

#include "platform/core/clock.h"
#include "qnp/records.h"

class CClientData;
class CPacketSwitch;
class CPlayerList;
class IClientSocket;
class IConnectionHost;
class ILobbyServices;
class ILoginRestart;
class ISystemInfo;
class ITableServices;

namespace qnp {
class bistream;
class CReqLobbyLogin;
}

// The text a refused login shows for result (result 1 carries its own text).
std::wstring LoginRefusalText(int result, const std::string& serverText);
// The machine id as the login request carries it.
std::string LoginMachineId(const std::wstring& guid);

class CLoginHandlers {
public:
    static constexpr uint32_t WelcomeColour = 0x007F00;

    CLoginHandlers(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby,
                   IClock& clock, IConnectionHost& host, const ISystemInfo& system, ILoginRestart& restart);

    // Registers 11, 11002 and 11004.
    void RegisterWith(CPacketSwitch& packetSwitch);

    void OnRespLobbyVersion(IClientSocket* connection, qnp::bistream& body);
    void OnCryptChange(IClientSocket* connection, qnp::bistream& body);
    void OnRespLobbyLogin(IClientSocket* connection, qnp::bistream& body);
    void SendLobbyLogin(IClientSocket* connection);
    void AfterLobbyLogin(bool midGameJoin);
    // The request SendLobbyLogin sends.
    void BuildLobbyLogin(qnp::CReqLobbyLogin& request) const;

private:
    void LoginSucceeded(IClientSocket* connection, uint32_t uid, const qnp::UserRecord& user, bool midGameJoin);
    void LoginRefused(IClientSocket* connection, int result, const std::string& serverText);
    void SendClientInfo(IClientSocket* connection);
    void ShowWelcome();

    CClientData& m_Data;
    CPlayerList& m_Players;
    ITableServices& m_Table;
    ILobbyServices& m_Lobby;
    IClock& m_Clock;
    IConnectionHost& m_Host;
    const ISystemInfo& m_System;
    ILoginRestart& m_Restart;
};
