#pragma once
// The start-up login family: what the instance does on the second tick of
// the 10-ms timer (replay a saved game, log in from the JSON login file, or
// ask with the login dialog), the choice of the game server from the
// game-area list, and the update connection started at the first show.
//
// StartLogin     no game connection: "网络初始化失败!" and the close; else
//                the client-state reset; then, unless a self-update is
//                running, the replay or the login
// StartReplay    the engine window's focus, the reset, "复盘" on the table
//                again (the reset cleared it), the replay from its start
// Login          with a usable login file (LoginFile.h) that has not been
//                refused yet: a wait that stays responsive until the update
//                check is over (ended at once by the window's close), then
//                the account of the file; otherwise the login dialog, until
//                it gives texts the login request can carry, or is cancelled
//                (the window closes unless a self-update runs)
//                Then: online, the account and area into the client data
//                ("Anonymous": a guest, with no account), the server from the
//                area list (a guest: its anonymous server; the file's "ip" and
//                "port" win), and the game connection closed without a
//                notification and connected again. The connect-attempt tick
//                is left alone: only a reconnection after a lost login
//                stamps it (CConnectionEvents), so no login brings the wait
//                notice.
// LoginAfterCancelledUpdate
//                a self-update that was cancelled or failed (the busy flag
//                cleared again) stopped the start-up login or cancelled its
//                dialog: once the start-up login has had its turn, and while
//                none was started or runs, the login runs again (login file
//                or dialog). A dialog that the update withdrew asks again when
//                it returns after the update's end, whether or not this ran
//                before it returned.
// ConnectUpdate  the update check starts: the update connection connects to
//                the list's update server. It is over when that connection
//                ends (CConnectionEvents).
//
// UI thread only. Login runs nested loops (the dialog, the wait) and checks
// the closing flag after each.

#include <string>

#include "client/main/ILoginRestart.h"
#include "platform/core/clock.h"

class CClientData;
class CGameArea;
class CPlayerList;
class IConnectionHost;
class ILobbyServices;
class ITableServices;

// The caption of the guest area.
constexpr const wchar_t* GuestAreaName = L"Anonymous";
// One step of the wait for the update check.
constexpr DWORD UpdateWaitStepMs = 10;

// The game-area list the client uses (GetGameAreasPath's choice, with the
// client data's program folder).
void LoadGameAreaList(const CClientData& data, CGameArea& areas);

class CStartupLogin final : public ILoginRestart {
public:
    CStartupLogin(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby,
                  IConnectionHost& host);

    void StartLogin();
    void StartReplay();
    void Login();
    void ConnectUpdate();
    void LoginAgainAfterRefusal() override;
    void LoginAfterCancelledUpdate();

private:
    struct Account {
        std::wstring m_AreaName;
        std::wstring m_UserName;
        std::wstring m_Password;
        bool m_RememberPwd = false;
        std::string m_Host;  // empty: the area's
        int m_Port = 0;      // 0: the area's
    };

    // True when the file's account was taken (and the connection started).
    bool LoginFromFile();
    void LoginWithDialog();
    void Connect(const Account& account);

    CClientData& m_Data;
    CPlayerList& m_Players;
    ITableServices& m_Table;
    ILobbyServices& m_Lobby;
    IConnectionHost& m_Host;
    bool m_FileRefused = false;
    bool m_Started = false;       // StartLogin has run
    int m_LoginsRunning = 0;      // Login calls on the stack (dialog or wait)
};
