#include "client/kavrel/TFormMainFrame.h"

#include "client/lobby/CLobbyServices.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/CUserListModel.h"
#include "client/kavrel/CFirstPixelsWatch.h"
#include "client/kavrel/TFormMainFrameConnectionHost.h"
#include "client/main/CClientData.h"
#include "client/main/CConnectionEvents.h"
#include "client/main/CGameMessageHandlers.h"
#include "client/main/CHandResult.h"
#include "client/main/CTableCommands.h"
#include "client/main/CPlayStepCommands.h"
#include "client/main/CInvitationCommands.h"
#include "client/main/CStandingCommands.h"
#include "client/main/CPageCommands.h"
#include "client/main/CMatchTaskCommands.h"
#include "client/main/CMatchInfoPanel.h"
#include "client/main/CSettingsCommands.h"
#include "client/main/CPropCommands.h"
#include "client/main/CLoginHandlers.h"
#include "client/main/CQuitCommands.h"
#include "client/main/CFileDownloads.h"
#include "client/main/CReceivedFiles.h"
#include "client/main/CSavedGames.h"
#include "client/main/CSelfUpdate.h"
#include "client/main/IProgramLauncher.h"
#include "client/main/CChangePasswordReply.h"
#include "client/main/CChatHandlers.h"
#include "client/main/CLobbyPresence.h"
#include "client/main/CSpeedTest.h"
#include "client/main/LevelTables.h"
#include "client/main/PendingRoutes.h"
#include "client/main/CStartupLogin.h"
#include "client/main/ISystemInfo.h"
#include "client/main/CKeyValueDB.h"
#include "client/main/CPlayerList.h"
#include "client/main/CloseQuery.h"
#include "client/main/CommandLine.h"
#include "client/main/FramePumpThread.h"
#include "client/main/FrameThrottle.h"
#include "client/main/ILobbyServices.h"
#include "client/main/ITableServices.h"
#include "client/main/LoginFileAlign.h"
#include "client/main/ClientStateHelpers.h"
#include "client/table/CTableServices.h"
#include "platform/core/qtstrings.h"
#include "platform/hge/engineextras.h"
#include "platform/hge/enginewindow.h"
#include "platform/net/client_socket.h"
#include "platform/net/socket_notify.h"
#include "qnp/log.h"
#include "qnp/messages_crypt.h"
#include "scene/CHgeData.h"
#include "scene/FontFaces.h"
#include "util/files.h"
#include "util/numbers.h"
#include "util/paths.h"
#include "util/settings.h"
#include "util/version.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <cstdio>

namespace {

// Counts a window message (or work run as one) being handled: the depth tells
// the close whether a handler is still on the stack.
class CHandlerDepth {
public:
    explicit CHandlerDepth(int& depth) : m_Depth(depth) { ++m_Depth; }
    ~CHandlerDepth() { --m_Depth; }
    CHandlerDepth(const CHandlerDepth&) = delete;
    CHandlerDepth& operator=(const CHandlerDepth&) = delete;

private:
    int& m_Depth;
};

constexpr int ConnectionMode = 1;
constexpr int ConnectionMaxLength = 61440;
// How often a pending teardown looks whether the loop is back at its top.
constexpr int TeardownRetryMs = 10;
constexpr int TeardownPumpWaitMs = 10;
constexpr int ScaledChatFontPixels = 12;
constexpr int HintFontPoints = 12;
// How long the start waits for the window's first pixels: a window shown
// but not exposed starts its login after this all the same. A first expose
// normally comes within a fifth of it.
constexpr std::chrono::milliseconds FirstPixelsBound{500};

}  // namespace

// The timers' view of the window.
class TFormMainFrame::CTimerHost final : public IMainWindowTimerHost {
public:
    explicit CTimerHost(TFormMainFrame& form) : m_Form(form) {}
    bool IsClosing() const override { return m_Form.m_Closing; }
    void KillTimer(UINT_PTR id) override { ::KillTimer(m_Form.m_Handle, id); }
    void SetTimer(UINT_PTR id, UINT interval) override { ::SetTimer(m_Form.m_Handle, id, interval); }
    void StartLogin() override { m_Form.StartLogin(); }

private:
    TFormMainFrame& m_Form;
};

TFormMainFrame::TFormMainFrame(TFormMainFrameOptions options)
    : m_Options(std::move(options)),
      m_Clock(m_Options.clock ? *m_Options.clock : SystemClock()),
      m_ScreenScale(m_Options.screenDpi > 0 ? m_Options.screenDpi : GetScreenDpi())
{
    m_Handle = CreateWindowHandle([this](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
        return Dispatch(message, wParam, lParam);
    });
    m_PanelLeftHandle = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    m_TeardownTimer.setInterval(TeardownRetryMs);
    connect(&m_TeardownTimer, &QTimer::timeout, this, [this] { TryTeardown(); });
    CreateComponents();
    SetWindowWidget(m_PanelLeftHandle, panelLeft);
    FormCreate();
}

TFormMainFrame::~TFormMainFrame()
{
    // A window destroyed without its close still frees everything in order.
    if (!m_TornDown)
        Teardown();
    m_Lobby.reset();
    FormDestroy();
    SetWindowWidget(m_PanelLeftHandle, nullptr);
    DestroyWindow(m_PanelLeftHandle);
    DestroyWindow(m_Handle);
}

int TFormMainFrame::GetScreenDpi() const
{
    // Qt scales high-DPI screens itself; the forms must see 96 (scale 1.0)
    // so nothing is scaled twice.
    return DefaultScreenDpi;
}

void TFormMainFrame::FormCreate()
{
    m_Closing = false;
    m_PlayerList = std::make_unique<CPlayerList>();
    m_ClientData = m_Options.programFolder.empty()
                       ? std::make_unique<CClientData>(m_Clock)
                       : std::make_unique<CClientData>(m_Clock, m_Options.programFolder);
    m_HgeData = std::make_unique<CHgeData>();

    const std::wstring dataFolder = GetAppDataFolder();
    CreateFolders(NativePath(dataFolder + L"kavrelL"));
    // Temporary pages an earlier run left behind (killed before its close)
    // go now; this run's are listed as they are written.
    m_ClientData->m_TempFiles.KeepListIn(dataFolder + L"kavrelL/temppages");
    m_KeyValueDB = std::make_unique<CKeyValueDB>();
    m_KeyValueDB->Open(dataFolder + L"kavrelL/kvdb.json");
    m_ClientData->m_SoundOn = m_KeyValueDB->GetBool(CKeyValueDB::KEY_PLAY_SOUND, true);

    SetBrowserEmulation(GetModuleBaseName() + L".exe");
    WinSrand(static_cast<unsigned int>(m_Clock.Now()));

    PlaceWindow(0);
    panelRight->panelChat->setFixedHeight(ChatPanelHeight(height()));
    SetRightPanelWidth(CRightPanel::DefaultWidth);
    if (IsDpiScaled())
        ScaleForm();
    panelRight->reChatTable->hide();
    panelRight->listviewUserModel->SetLobbyRows(m_PlayerList.get(), m_ClientData->m_ImageFolder);
    panelRight->listviewTableUserModel->SetTableRows(m_PlayerList.get(), m_ClientData->m_ImageFolder);

    m_Lobby = m_Options.makeLobby ? m_Options.makeLobby(*this)
                                  : std::make_unique<CLobbyServices>(
                                        *this, *panelRight, *timerQuit, [this] { Close(); },
                                        [handle = m_Handle] { PostMessage(handle, WM_CLOSE_FRAME, 0, 0); },
                                        [this](int code) { PlaceWindow(code); });
    m_Table = m_Options.makeTable
                  ? m_Options.makeTable(*this)
                  : std::make_unique<CTableServices>(CTableContext{
                        *m_HgeData, *m_ClientData, *m_PlayerList, *m_Lobby, m_Clock,
                        CTableWindow{m_Handle, m_PanelLeftHandle, [this] { return IsFullScreen(); },
                                     [this](bool show) {
                                         // The splitter's bar goes with the right panel.
                                         panelRight->setVisible(show);
                                         splitterLeftRight->handle(1)->setVisible(show);
                                     },
                                     {}},
                        m_KeyValueDB.get()});
    m_TimerHost = std::make_unique<CTimerHost>(*this);
    m_Timers = std::make_unique<CMainWindowTimers>(*m_ClientData, *m_PlayerList, *m_Table, *m_Lobby, m_Clock,
                                                   *m_TimerHost);
    m_CloseQuery = std::make_unique<CCloseQuery>(*m_ClientData, *m_PlayerList, m_Clock);
    m_JsonDispatcher.RegisterWith(m_PacketSwitch);
    CreateConnectionFamilies();

    // Game messages (the deal, cards, plays).
    m_GameMessages = std::make_unique<CGameMessageHandlers>(*m_ClientData, *m_PlayerList, *m_Table);
    m_GameMessages->RegisterWith(m_PacketSwitch);
    // Hand result (the result box, the auto-start timer).
    m_HandResult = std::make_unique<CHandResult>(*m_ClientData, *m_PlayerList, *m_Table, *m_Lobby, *m_TimerHost);
    m_HandResult->RegisterWith(m_PacketSwitch);
    // Table and room commands.
    m_TableCommands = std::make_unique<CTableCommands>(*m_ClientData, *m_PlayerList, *m_Table, *m_Lobby);
    m_TableCommands->RegisterWith(m_JsonDispatcher);
    // Play steps and replay (the table set directly, a hand restored).
    m_PlayStepCommands = std::make_unique<CPlayStepCommands>(*m_ClientData, *m_PlayerList, *m_Table, *m_Lobby);
    m_PlayStepCommands->RegisterWith(m_JsonDispatcher);
    // Invitations.
    m_InvitationCommands = std::make_unique<CInvitationCommands>(*m_ClientData, *m_Lobby);
    m_InvitationCommands->RegisterWith(m_JsonDispatcher);
    CreateLobbyFamilies();
    CreateFileFamilies();
    CreateServerCommandFamilies();
    // Every family is registered: an id or command of the routing tables
    // left without a handler would get a pending entry (logged, dropped).
    RegisterPendingRoutes(m_PacketSwitch, m_JsonDispatcher);

    if (m_Table->CreateScene(L"") != 0)
        return;
    WatchSceneChanges();
    m_Table->ShowRightPanel(false);
    panelRight->panelMatchInfo->hide();

    if (!m_Options.socketStartupFails) {
        auto makeSocket = [this](const wchar_t* name) -> std::unique_ptr<IClientSocket> {
            if (m_Options.makeSocket)
                return m_Options.makeSocket(name, m_Handle);
            return std::make_unique<CClientSocket>(name, m_Handle, new qnp::CCryptV1, ConnectionMode,
                                                   ConnectionMaxLength, true, true, m_Clock);
        };
        m_GameSocket = makeSocket(L"GameSocket");
        m_ClientData->m_GameSocket = m_GameSocket.get();
        m_UpdateSocket = makeSocket(L"UpdateSocket");
        m_ClientData->m_UpdateSocket = m_UpdateSocket.get();
    }
    // The rules engine's messages arrive as the local-packet window message,
    // sent, so they are handled before the engine goes on.
    m_ClientData->m_LocalGame.SetPacketSink([this](const uint8_t* data, size_t length) {
        SendMessage(m_Handle, WM_LOCAL_PACKET, reinterpret_cast<WPARAM>(data), static_cast<LPARAM>(length));
    });

    if (ReadFullScreenSetting())
        PostMessage(m_Handle, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    if (!m_Options.arguments.empty())
        ApplyCommandLine(dataFolder);
    if (!m_ClientData->m_LoginFile.empty())
        PlaceWindowByName(ReadLoginFileAlign(m_ClientData->m_LoginFile));

    m_StartupComplete = true;
    AppShowHint();
}

void TFormMainFrame::AppShowHint()
{
    if (!IsDpiScaled())
        return;
    QFont hintFont = QToolTip::font();
    hintFont.setPointSize(m_ScreenScale.Scale(HintFontPoints));
    QToolTip::setFont(hintFont);
}

void TFormMainFrame::ApplyCommandLine(const std::wstring& dataFolder)
{
    const CommandLineFiles files =
        ResolveCommandLineArgument(m_Options.arguments.front(), dataFolder, m_ClientData->m_ProgramFolder);
    m_ClientData->m_ReplayFile = files.replayFile;
    m_ClientData->m_LoginFile = files.loginFile;
    if (!m_ClientData->IsReplayMode())
        return;
    m_HgeData->SetDesktopBGMsg(L"复盘", L"", L"", 0, 0);
    m_ClientData->m_Replay.Load(m_ClientData->m_ReplayFile);
    setWindowTitle(ToQString(L"Tessoran - " + FileNamePart(m_ClientData->m_ReplayFile)));
}

void TFormMainFrame::ScaleForm()
{
    resize(m_ScreenScale.Scale(width()), m_ScreenScale.Scale(height()));
    SetRightPanelWidth(m_ScreenScale.Scale(CRightPanel::DefaultWidth));
    // Every column scales, the first (the status icons) too.
    panelRight->ScaleListColumns(m_ScreenScale.GetScale());
    for (QTextEdit* box : {panelRight->reChatLobby, panelRight->reChatTable}) {
        QFont font = box->font();
        font.setPixelSize(ScaledChatFontPixels);
        box->setFont(font);
    }
    PlaceWindow(0);
}

void TFormMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    FormShow();
}

void TFormMainFrame::FormShow()
{
    if (!m_StartupComplete || !m_ClientData)
        return;
    if (m_ClientData->m_Tick10 == 0) {
        // The application's title is its name ("Tessoran", set at start); no
        // display name is set, so no window gets it appended to its caption.
        VersionBytes version;
        GetModuleVersion(version);
        setWindowTitle(QStringLiteral("Tessoran v") + QString::fromStdString(FormatVersion(version, 3)));
        panelRight->panelChat->setFixedHeight(ChatPanelHeight(height()));
        panelRight->SetListRowHeight(ListRowHeight);
        SetTimer(m_Handle, TIMER_TICK100, TIMER_TICK100_INTERVAL);
        SetTimer(m_Handle, TIMER_TICK10, TIMER_TICK10_INTERVAL);
        SetTimer(m_Handle, TIMER_SINFO, TIMER_SINFO_INTERVAL);
        m_ClientData->m_Tick10 = 1;
        // The panel got its size while the window was still hidden, when a
        // resize leaves the scene alone: fit the scene to it now.
        panelLeftResize();
        // The rest of the start comes after the window's first pixels.
        m_FirstPixels = std::make_unique<CFirstPixelsWatch>(windowHandle(), FirstPixelsBound,
                                                            [this] { StartAfterFirstPixels(); });
    }
    if (m_HgeData->m_InstalledFaces.empty())
        CollectFontFace(m_HgeData->m_InstalledFaces);
}

void TFormMainFrame::Close()
{
    close();
}

void TFormMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_TornDown) {
        event->accept();
        return;
    }
    event->ignore();
    if (m_Closing || !FormCloseQuery())
        return;
    if (IsAtTopLevel()) {
        Teardown();
        event->accept();
        return;
    }
    ScheduleTeardown();
    // The loops of open dialogs and boxes end, so the teardown can run.
    RejectModalDialogs();
}

bool TFormMainFrame::FormCloseQuery()
{
    if (m_CloseQuery && !m_CloseQuery->CanClose())
        return false;
    m_Closing = true;
    if (m_ClientData)
        m_ClientData->m_LoginSocket = nullptr;
    return true;
}

bool TFormMainFrame::IsAtTopLevel() const
{
    return m_HandlerDepth == 0 && QThread::currentThread()->loopLevel() <= 1;
}

void TFormMainFrame::ScheduleTeardown()
{
    if (!m_TeardownTimer.isActive())
        m_TeardownTimer.start();
}

void TFormMainFrame::TryTeardown()
{
    if (m_TornDown) {
        m_TeardownTimer.stop();
        return;
    }
    if (!IsAtTopLevel() || m_TeardownRunning)
        return;
    m_TeardownTimer.stop();
    Teardown();
    close();
}

void TFormMainFrame::Teardown()
{
    if (m_TornDown || m_TeardownRunning)
        return;
    m_TeardownRunning = true;
    // 1. Nothing acts any more; no connection counts as logged in.
    m_Closing = true;
    if (m_ClientData)
        m_ClientData->m_LoginSocket = nullptr;
    // 2. The window timers.
    KillTimer(m_Handle, TIMER_SINFO);
    KillTimer(m_Handle, TIMER_TICK10);
    KillTimer(m_Handle, TIMER_TICK100);
    // 3. The model.
    if (m_ClientData)
        m_ClientData->Reset();
    if (m_PlayerList)
        m_PlayerList->Clear();
    // 4. The store forgets its values in memory; its file keeps the last save.
    if (m_KeyValueDB)
        m_KeyValueDB->Clear();
    // 5. The frame pump is told to stop.
    if (m_FramePump)
        m_FramePump->RequestStop();
    // 6. The store.
    m_KeyValueDB.reset();
    // 7. The update connection, then the game connection.
    if (m_ClientData) {
        m_ClientData->m_UpdateSocket = nullptr;
        m_ClientData->m_GameSocket = nullptr;
    }
    m_UpdateSocket.reset();
    m_GameSocket.reset();
    // 8. The scene.
    if (m_Table)
        m_Table->DestroyScene();
    // 9. The pump's last posts are still handled (and find no scene).
    if (m_FramePump) {
        while (m_FramePump->GetStopFlag() != CFramePumpThread::Stopped) {
            ProcessMessages();
            Sleep(TeardownPumpWaitMs);
        }
        m_FramePump->Join();
        m_FramePump.reset();
    }
    // 10. The temporary files.
    if (m_ClientData)
        m_ClientData->m_TempFiles.DeleteAll();
    // 11. What refers to the model goes first, then the model: client data,
    // player list, drawing data. The lobby's services stay until the window
    // is destroyed (its start-up forms live that long): they let go of the
    // model, the table and the launcher here.
    if (auto* lobby = dynamic_cast<CLobbyServices*>(m_Lobby.get()))
        lobby->SetPageModel({});
    m_Timers.reset();
    m_TimerHost.reset();
    m_QuitCommands.reset();
    m_LobbyPresence.reset();
    m_LevelTables.reset();
    m_ChatHandlers.reset();
    m_ChangePasswordReply.reset();
    m_SpeedTest.reset();
    m_SavedGames.reset();
    m_FileDownloads.reset();
    m_ReceivedFiles.reset();
    m_SelfUpdate.reset();
    m_Launcher.reset();
    m_LoginHandlers.reset();
    m_StartupLogin.reset();
    m_ConnectionEvents.reset();
    m_ConnectionHost.reset();
    m_CloseQuery.reset();
    m_Table.reset();
    m_ClientData.reset();
    if (panelRight) {
        panelRight->listviewUserModel->SetLobbyRows(nullptr, L"");
        panelRight->listviewTableUserModel->SetTableRows(nullptr, L"");
    }
    m_PlayerList.reset();
    m_HgeData.reset();
    m_TornDown = true;
    m_TeardownRunning = false;
}

void TFormMainFrame::FormDestroy()
{
    // The socket layer needs no clean-up on this platform.
}

bool TFormMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == panelLeft && event->type() == QEvent::Resize)
        panelLeftResize();
    return QMainWindow::eventFilter(watched, event);
}

void TFormMainFrame::StartAfterFirstPixels()
{
    // Until the first pixels are on the screen (or the watch's bound has
    // passed: a window shown but not exposed) the window's one thread does
    // nothing but the first picture. What waited for them starts here, from
    // the event loop, in this order.
    if (m_TornDown || m_Closing || !m_ClientData)
        return;
    const bool loginDue = m_StartStage == StartStage::LoginDue;
    m_StartStage = StartStage::Started;
    // 1. The engine: pictures decoded ahead, the audio output.
    if (m_HgeData && m_HgeData->m_Engine)
        System_SetOnScreen(m_HgeData->m_Engine);
    // 2. The frame pump, whose thread would have shared the processor.
    if (m_Options.startFramePump && !m_FramePump) {
        m_FramePump = std::make_unique<CFramePumpThread>(m_Handle, WM_HGE_FRAME);
        m_FramePump->Start();
    }
    // 3. The update check (it leads to the login dialog).
    if (!m_ClientData->IsReplayMode() && m_StartupLogin && m_Options.startupLogin)
        m_StartupLogin->ConnectUpdate();
    // 4. The login, when the 10 ms tick that starts it came first; from the
    // loop as well, since a dialog may run its own.
    if (loginDue) {
        QTimer::singleShot(0, this, [this]() {
            // The update check may have closed the window meanwhile (a
            // setup it started): as on the 10 ms tick, nothing then.
            if (m_TornDown || m_Closing || !m_ClientData)
                return;
            // Run as the tick's handler would: a close during the login's
            // waits tears the window down only once the login has returned.
            const CHandlerDepth depth(m_HandlerDepth);
            StartLogin();
        });
    }
}

void TFormMainFrame::panelLeftResize()
{
    TouchScene();
    if (m_ClientData && m_ClientData->m_Tick10 != 0 && m_Table)
        m_Table->ResizeScene();
}

void TFormMainFrame::DisplayChange()
{
    if (m_ClientData && m_ClientData->m_Tick10 != 0 && m_Table)
        m_Table->ResizeScene();
}

LRESULT TFormMainFrame::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    const CHandlerDepth depth(m_HandlerDepth);

    if (m_FrameDemand.IsChange(message, wParam, m_ClientData ? m_ClientData->m_Tick10 : 0))
        TouchScene();
    switch (message) {
    case WM_DISPLAYCHANGE:
        DisplayChange();
        return 0;
    case WM_TIMER:
        if (m_Timers && m_ClientData)
            m_Timers->OnTimer(static_cast<UINT_PTR>(wParam));
        return 0;
    case WM_LOCAL_PACKET:
        OnLocalPacket(reinterpret_cast<const uint8_t*>(wParam), static_cast<size_t>(lParam));
        return 0;
    case WM_CLOSE_FRAME:
        OnCloseFrame();
        return 0;
    case WM_HGE_FRAME:
        OnFrameTick();
        return 0;
    case WM_SYSCOMMAND:
        if (wParam == SC_MAXIMIZE)
            setWindowState(windowState() | Qt::WindowMaximized);
        else if (wParam == SC_MINIMIZE)
            showMinimized();
        return 0;
    case WM_SOCKET_SELECT:
        OnSocketSelect(wParam, lParam);
        return 0;
    case WM_SOCKET_NOTIFY:
        OnSocketNotify(wParam, lParam);
        return 0;
    case WM_RECONNECT:
        OnReconnect(lParam);
        return 0;
    default:
        return 0;
    }
}

void TFormMainFrame::OnLocalPacket(const uint8_t* data, size_t length)
{
    if (m_Closing || !m_ClientData)
        return;
    m_PacketSwitch.HandlePacket(nullptr, data, length);
}

void TFormMainFrame::OnCloseFrame()
{
    Close();
}

void TFormMainFrame::OnFrameTick()
{
    if (m_FramePump)
        m_FramePump->FrameMessageTaken();
    if (!m_HgeData || !m_HgeData->m_Engine || !m_HgeData->m_Root)
        return;
    if (m_FrameDemand.IsWanted(m_Clock.GetTickCount())) {
        HGE* engine = m_HgeData->m_Engine;
        RunThrottledFrame(m_Clock, m_HgeData->m_LastFrameTime, [this, engine] {
            m_FrameDemand.FrameStarting();
            engine->System_Start();
            m_FrameDemand.FrameDone(m_Table ? m_Table->NextSceneChangeIn() : std::nullopt, m_Clock.GetTickCount());
        });
    }
    // The pump sleeps until the next frame may run and would show something
    // new: at the usual pace while the table moves, until the time of its
    // next change when only something slow changes, and for good at rest.
    if (m_FramePump) {
        const uint32_t now = m_Clock.GetTickCount();
        m_FramePump->Follow(NextFrame(now, m_HgeData->m_LastFrameTime, m_FrameDemand.WantedIn(now)));
    }
}

void TFormMainFrame::StartLogin()
{
    // The 10 ms tick that starts the login came before the first pixels:
    // StartAfterFirstPixels runs it.
    if (m_StartStage == StartStage::BeforePixels) {
        m_StartStage = StartStage::LoginDue;
        return;
    }
    if (m_StartupLogin && m_Options.startupLogin)
        m_StartupLogin->StartLogin();
}

PlacementRect TFormMainFrame::WorkArea() const
{
    if (m_Options.workArea)
        return m_Options.workArea();
    PlacementRect area;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        area = {available.left(), available.top(), available.width(), available.height()};
    }
    return area;
}

void TFormMainFrame::PlaceWindow(int code)
{
    const PlacementRect area = WorkArea();
    const WindowPlacement placement = PlaceWindowInWorkArea(code, area);
    if (!placement.maximized)
        setWindowState(windowState() & ~Qt::WindowMaximized);
    if (placement.bounds) {
        const PlacementRect& bounds = *placement.bounds;
        // The bounds are the outer frame's; the client area is what is left.
        const int frameWidth = frameGeometry().width() - width();
        const int frameHeight = frameGeometry().height() - height();
        const QSize client(std::max(1, bounds.width - frameWidth), std::max(1, bounds.height - frameHeight));
        // The rectangle is taken as computed, also when it is smaller than
        // what a resize by hand leaves (a quarter of a small screen, so that
        // several clients tile): the minimum gives way to it.
        setMinimumSize(HandResizeMinimum().boundedTo(client));
        resize(client);
        move(bounds.left, bounds.top);
    }
    if (placement.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TFormMainFrame::PlaceWindowByName(const std::string& keyword)
{
    if (const std::optional<int> code = PlacementCodeFromName(keyword))
        PlaceWindow(*code);
}

bool TFormMainFrame::ReadFullScreenSetting() const
{
    // Read only: nothing in the program writes it. A value that is no integer
    // reads as 0.
    const std::optional<std::string> value = ReadSetting("FullScreen");
    return value && IsIntegerText(*value) && ParseLeadingInt32(*value) != 0;
}

bool TFormMainFrame::IsFullScreen() const
{
    return windowFlags().testFlag(Qt::FramelessWindowHint);
}

void CollectFontFace(std::set<std::wstring>& faces)
{
    const std::set<std::wstring> installed = InstalledFontFaces();
    faces.insert(installed.begin(), installed.end());
}

void TFormMainFrame::SetBrowserEmulation(const std::wstring&)
{
    // The embedded pages use our own viewer: there is no browser control
    // whose emulation level could be set.
}
