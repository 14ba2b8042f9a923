#pragma once
// TFormMainFrame: Kavrel's main window and the composition root of the
// client. It owns the model (player list, client data, key-value store), the
// drawing data, both connections, the packet switch and JSON dispatcher, and
// the table and lobby services, and wires them; it keeps what is really the
// window's own: its life cycle, its window messages and timers, and its
// panels (the table in panelLeft, the lobby column in panelRight).
//
// Life cycle, in order:
//   construction  the form's controls, then FormCreate: model, data folder,
//                 key-value store, placement, the table scene, the
//                 connections, the command line and the login file's
//                 placement
//   first show    caption with the version, chat panel height, the three
//                 window timers, the 10-ms tick counter at 1
//   first pixels  (or half a second after the first show, for a window that
//                 is shown but not exposed) StartAfterFirstPixels: the
//                 engine's work ahead, the frame pump, the update check, and
//                 the login when its 10-ms tick came first
//   close         the close query decides (a quit request while connected);
//                 once the close goes ahead the closing flag is set and the
//                 teardown runs from the top-level event loop, never inside a
//                 window message's handler or a nested modal loop, so nothing
//                 still on the stack is freed under it
//   teardown      timers killed, model cleared, pump told to stop,
//                 key-value store, update and game connection freed, scene
//                 destroyed, pump awaited, temporary files deleted, the
//                 lobby services let go of the model, client data, player
//                 list and drawing data freed; then the window closes
//
// The window's core handle (m_Handle) takes the message map: display
// change, timers, socket select and notify, local packets, reconnect,
// close-frame and frame messages. The connection events, the start-up login,
// the version and login replies and the quit commands are handler families
// of client_main (CConnectionEvents, CStartupLogin, CLoginHandlers,
// CQuitCommands) that the window makes and wires
// (TFormMainFrameConnections.cpp).
//
// A close that goes ahead while a modal dialog or box runs its loop rejects
// every open modal dialog, so the teardown is not held up by a dialog that
// nobody answers (a close by SIGTERM during the login dialog).
//
// UI thread only; the frame pump thread only posts to m_Handle.

#include "client/main/CJsonDispatcher.h"
#include "client/main/CPacketSwitch.h"
#include "client/main/FrameDemand.h"
#include "client/main/MainWindowTimers.h"
#include "client/main/ScreenScale.h"
#include "client/main/WindowPlacement.h"
#include "platform/core/clock.h"
#include "platform/core/win32.h"
#include "qnp/protocolbase.h"

#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CClientData;
class CCloseQuery;
class CConnectionEvents;
class CGameMessageHandlers;
class CHandResult;
class CTableCommands;
class CPlayStepCommands;
class CInvitationCommands;
class CMatchInfoPanel;
class CSettingsCommands;
class CPropCommands;
class CStandingCommands;
class CPageCommands;
class CMatchTaskCommands;
class CLoginHandlers;
class CQuitCommands;
class CChangePasswordReply;
class CChatHandlers;
class CLevelTables;
class CLobbyPresence;
class CSpeedTest;
class CFileDownloads;
class CReceivedFiles;
class CSavedGames;
class CSelfUpdate;
class IProgramLauncher;
class CStartupLogin;
class ISystemInfo;
class CFirstPixelsWatch;
class CFramePumpThread;
class CHgeData;
class CKeyValueDB;
class CPlayerList;
class CRightPanel;
class IClientSocket;
class ILobbyServices;
class ITableServices;
class QSplitter;

constexpr UINT WM_LOCAL_PACKET = WM_USER + 1103;
constexpr UINT WM_RECONNECT = WM_USER + 1104;
constexpr UINT WM_CLOSE_FRAME = WM_USER + 1105;
constexpr UINT WM_HGE_FRAME = WM_USER + 1199;

class TFormMainFrame;

// Adds the face names of the installed fonts, and the aliases that stand for
// installed faces, to faces.
void CollectFontFace(std::set<std::wstring>& faces);

// What the window is built with. The defaults are the program's; tests
// replace parts.
struct TFormMainFrameOptions {
    // The command line after the program name; only the first counts.
    std::vector<std::wstring> arguments;
    // Null: the system clock. Must outlive the window.
    IClock* clock = nullptr;
    // Makes a connection ("GameSocket", "UpdateSocket") owned by the window;
    // empty: the TLS client connection.
    std::function<std::unique_ptr<IClientSocket>(const std::wstring& name, HWND owner)> makeSocket;
    // The socket layer failed to start: no connection is made.
    bool socketStartupFails = false;
    // Empty: client_table's and client_lobby's services.
    std::function<std::unique_ptr<ITableServices>(TFormMainFrame&)> makeTable;
    std::function<std::unique_ptr<ILobbyServices>(TFormMainFrame&)> makeLobby;
    // Empty: the screen's available geometry.
    std::function<PlacementRect()> workArea;
    // 0: the screen's (96).
    int screenDpi = 0;
    // False: no frame pump (tests that drive frames themselves).
    bool startFramePump = true;
    // Empty: the running program's folder. Ends with a separator.
    std::wstring programFolder;
    // Empty: the running system's facts (CSystemInfo).
    std::function<std::unique_ptr<ISystemInfo>()> makeSystemInfo;
    // False: the second 10-ms tick starts no login, no replay and the first
    // show no update check (tests of the window itself).
    bool startupLogin = true;
    // Files from the servers: empty makeLauncher: the program's launcher
    // (CProgramLauncher); empty ownProgram: the running program, which a
    // saved game is replayed with.
    std::function<std::unique_ptr<IProgramLauncher>()> makeLauncher;
    std::wstring ownProgram;
};

class TFormMainFrame : public QMainWindow {
public:
    static constexpr int DesignClientWidth = 941;
    static constexpr int DesignClientHeight = 688;
    static constexpr int ListRowHeight = 17;

    explicit TFormMainFrame(TFormMainFrameOptions options = {});
    ~TFormMainFrame() override;
    TFormMainFrame(const TFormMainFrame&) = delete;
    TFormMainFrame& operator=(const TFormMainFrame&) = delete;

    // Asks the window to close; the close query decides.
    void Close();

    // Window helpers.
    void PlaceWindow(int code);
    void PlaceWindowByName(const std::string& keyword);
    // The screen's work area (the option's when given).
    PlacementRect WorkArea() const;
    bool ReadFullScreenSetting() const;
    void SetBrowserEmulation(const std::wstring& programFile);
    // The window has no border (the full-screen mode).
    bool IsFullScreen() const;
    int GetScreenDpi() const;
    bool IsDpiScaled() const { return m_ScreenScale.IsDpiScaled(); }

    // Components of the form.
    QSplitter* splitterLeftRight = nullptr;
    QWidget* panelLeft = nullptr;
    CRightPanel* panelRight = nullptr;
    QTimer* timerQuit = nullptr;

    // What the window holds, for the handler families it wires and the tests.
    HWND GetHandle() const { return m_Handle; }
    HWND GetPanelLeftHandle() const { return m_PanelLeftHandle; }
    CClientData* GetClientData() const { return m_ClientData.get(); }
    CPlayerList* GetPlayerList() const { return m_PlayerList.get(); }
    CHgeData* GetHgeData() const { return m_HgeData.get(); }
    CKeyValueDB* GetKeyValueDB() const { return m_KeyValueDB.get(); }
    ITableServices* GetTable() const { return m_Table.get(); }
    ILobbyServices* GetLobby() const { return m_Lobby.get(); }
    CPacketSwitch& GetPacketSwitch() { return m_PacketSwitch; }
    CJsonDispatcher& GetJsonDispatcher() { return m_JsonDispatcher; }
    CCloseQuery* GetCloseQuery() const { return m_CloseQuery.get(); }
    CStartupLogin* GetStartupLogin() const { return m_StartupLogin.get(); }
    IClientSocket* GetGameSocket() const { return m_GameSocket.get(); }
    IClientSocket* GetUpdateSocket() const { return m_UpdateSocket.get(); }
    // The send path of the table's game messages.
    bool SendGameMsg(qnp::IProtocol* message);
    bool IsClosing() const { return m_Closing; }
    // The teardown has run: nothing of the model is left.
    bool IsTornDown() const { return m_TornDown; }
    bool HasFramePump() const { return m_FramePump != nullptr; }
    // The window's message procedure (the message map).
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The start's order after the first show: what the first pixels do not
    // need waits for them (CFirstPixelsWatch, with its bound) and starts
    // here, from the event loop: the engine's pictures decoded ahead and its
    // audio output, the frame pump, the update check, and the login when its
    // 10 ms tick came first.
    void StartAfterFirstPixels();

private:
    class CTimerHost;
    class CConnectionHost;

    void CreateComponents();
    // The smallest size a resize by hand leaves: the design size, within a
    // smaller work area.
    QSize HandResizeMinimum() const;
    void SetRightPanelWidth(int width);
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormDestroy();
    void panelLeftResize();
    void DisplayChange();
    void OnFrameTick();
    // Something the table shows may have changed: frames are wanted again.
    void TouchScene();
    // Input on the engine window and user actions anywhere touch the scene.
    void WatchSceneChanges();
    void OnLocalPacket(const uint8_t* data, size_t length);
    void OnCloseFrame();
    void StartLogin();
    void CreateConnectionFamilies();
    // Lobby presence, levels, chat, password reply and speed test.
    void CreateLobbyFamilies();
    // Downloads, finished files, self-update and saved games.
    void CreateFileFamilies();
    // Settings, chat and administration; props and card analysis; the
    // match-information panel.
    void CreateServerCommandFamilies();
    void OnSocketSelect(WPARAM wParam, LPARAM lParam);
    void OnSocketNotify(WPARAM code, LPARAM lParam);
    void OnReconnect(LPARAM lParam);
    // The window's own connection that lParam names; null for any other.
    IClientSocket* ConnectionFromParam(LPARAM lParam) const;
    // Every visible modal dialog and box is rejected (the close went ahead).
    void RejectModalDialogs();
    void ApplyCommandLine(const std::wstring& dataFolder);
    void ScaleForm();
    // On a scaled screen, hints are drawn at 12 points times the scale.
    void AppShowHint();

    // The teardown waits for the top-level loop: no window message being
    // handled and no nested modal loop running.
    bool IsAtTopLevel() const;
    void ScheduleTeardown();
    void TryTeardown();
    void Teardown();

    TFormMainFrameOptions m_Options;
    IClock& m_Clock;
    CScreenScale m_ScreenScale;
    HWND m_Handle = nullptr;           // the window's core handle
    HWND m_PanelLeftHandle = nullptr;  // hosts the engine window

    // Own members, in the order the forms keep them.
    std::unique_ptr<CFramePumpThread> m_FramePump;
    CFrameDemand m_FrameDemand{WM_HGE_FRAME};
    // The engine window's procedure before WatchSceneChanges put its own in front.
    WindowProcedure m_SceneProcedure;
    std::unique_ptr<CPlayerList> m_PlayerList;
    std::unique_ptr<CClientData> m_ClientData;
    std::unique_ptr<CHgeData> m_HgeData;
    std::unique_ptr<CKeyValueDB> m_KeyValueDB;
    bool m_Closing = false;

    std::unique_ptr<IClientSocket> m_GameSocket;
    std::unique_ptr<IClientSocket> m_UpdateSocket;
    CPacketSwitch m_PacketSwitch;
    CJsonDispatcher m_JsonDispatcher;
    std::unique_ptr<ILobbyServices> m_Lobby;
    std::unique_ptr<ITableServices> m_Table;
    std::unique_ptr<CTimerHost> m_TimerHost;
    std::unique_ptr<CMainWindowTimers> m_Timers;
    std::unique_ptr<CCloseQuery> m_CloseQuery;
    std::unique_ptr<ISystemInfo> m_SystemInfo;
    std::unique_ptr<CConnectionHost> m_ConnectionHost;
    std::unique_ptr<CConnectionEvents> m_ConnectionEvents;
    std::unique_ptr<CStartupLogin> m_StartupLogin;
    std::unique_ptr<CLoginHandlers> m_LoginHandlers;
    std::unique_ptr<CQuitCommands> m_QuitCommands;
    std::unique_ptr<CGameMessageHandlers> m_GameMessages;
    std::unique_ptr<CHandResult> m_HandResult;
    std::unique_ptr<CTableCommands> m_TableCommands;
    // Play steps and replay; invitations (beside the quit commands).
    std::unique_ptr<CPlayStepCommands> m_PlayStepCommands;
    std::unique_ptr<CInvitationCommands> m_InvitationCommands;
    // Lobby life.
    std::unique_ptr<CLobbyPresence> m_LobbyPresence;
    std::unique_ptr<CLevelTables> m_LevelTables;
    std::unique_ptr<CChatHandlers> m_ChatHandlers;
    std::unique_ptr<CChangePasswordReply> m_ChangePasswordReply;
    std::unique_ptr<CSpeedTest> m_SpeedTest;
    // Files from the servers.
    std::unique_ptr<IProgramLauncher> m_Launcher;
    std::unique_ptr<CSelfUpdate> m_SelfUpdate;
    std::unique_ptr<CReceivedFiles> m_ReceivedFiles;
    std::unique_ptr<CFileDownloads> m_FileDownloads;
    std::unique_ptr<CSavedGames> m_SavedGames;
    // Settings, chat and administration; props; the match-information panel.
    std::unique_ptr<CMatchInfoPanel> m_MatchInfoPanel;
    std::unique_ptr<CSettingsCommands> m_SettingsCommands;
    std::unique_ptr<CPropCommands> m_PropCommands;
    // Ranking and records; pages, links and server notices; matches, tasks,
    // placement and timing.
    std::unique_ptr<CStandingCommands> m_StandingCommands;
    std::unique_ptr<CPageCommands> m_PageCommands;
    std::unique_ptr<CMatchTaskCommands> m_MatchTaskCommands;

    bool m_StartupComplete = false;  // FormCreate got past the scene
    // Where the start stands after the first show: waiting for the first
    // pixels, waiting for them with the login due (its 10 ms tick came
    // first), or StartAfterFirstPixels has run.
    enum class StartStage { BeforePixels, LoginDue, Started };
    StartStage m_StartStage = StartStage::BeforePixels;
    std::unique_ptr<CFirstPixelsWatch> m_FirstPixels;  // made by the first show
    int m_HandlerDepth = 0;  // window messages being handled, nested
    QTimer m_TeardownTimer;  // retries the pending teardown
    bool m_TeardownRunning = false;
    bool m_TornDown = false;
};
