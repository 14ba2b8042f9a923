#pragma once
// The lobby's services on Qt Widgets, over the main window's right column.
//
// The message box (owned by the main window; the room dialog takes over once
// it exists), opening http and https links in the desktop browser, the chat
// boxes, the lobby list's caption, count and repaint, the match-information
// panel, the help button's caption, the quit timer, the screen DPI, the
// wait-connect notice, the login dialog, the page dialogs with their pages,
// the saved-game list and the account and administrators' windows. A control
// that is missing from the window answers "not shown" and logs the call once.
//
// UI thread only.

#include "client/main/ILobbyServices.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

class CClientData;
class CPlayerList;
class CRightPanel;
class TFormLoginDlg;
class TFormEnergyTransferDlg;
class TFormInviteDlg;
class TFormRoomDlg;
class TFormWaitInviteDlg;
class TFormSaveListDlg;
class TFormWebDlg;
class TFormWaitConnectDlg;
class CBalloonHint;
class CLobbyLists;
class CPlayerActions;
class TFormChgPwdDlg;
class TFormCmdWnd;
class TFormSInfo;
class CChatInput;
class CPagePanels;
class ITableServices;
class QTextEdit;
namespace qnp {
class CGameKavrelSaveList;
}
class QTimer;
class QWidget;

class CLobbyServices final : public ILobbyServices {
public:
    // All three belong to the main window and outlive this object.
    // postCloseFrame posts WM_CLOSE_FRAME to the main window (the wait
    // notice's way to close it). placeWindow places the main window by a
    // placement code (empty: the placement is not done).
    CLobbyServices(QWidget& mainWindow, CRightPanel& panel, QTimer& quitTimer, std::function<void()> closeMainWindow,
                   std::function<void()> postCloseFrame = {}, std::function<void(int code)> placeWindow = {});
    ~CLobbyServices() override;
    CLobbyServices(const CLobbyServices&) = delete;
    CLobbyServices& operator=(const CLobbyServices&) = delete;

    TFormWaitConnectDlg* GetWaitConnectDlg() const { return m_WaitConnectDlg; }
    // The open login dialog; null when none.
    TFormLoginDlg* GetLoginDlg() const { return m_LoginDlg; }

    // What the pages are built from (CLobbyServicesPages.cpp): the model
    // (the main window's; both outlive this object) and the start of a
    // second copy of the program on a saved-game file. Until it is given the
    // pages and the saved-game list show nothing.
    struct PageModel {
        CClientData* data = nullptr;
        CPlayerList* players = nullptr;
        std::function<bool(const std::wstring& path)> startReplay;
        // Page panels and account buttons: the table's account and market
        // commands (the main window's; outlives this object).
        ITableServices* table = nullptr;
    };
    void SetPageModel(PageModel model);
    // The page dialog and the saved-game list while they run; null otherwise.
    TFormWebDlg* GetWebDlg() const { return m_WebDlg; }
    TFormSaveListDlg* GetSaveListDlg() const { return m_SaveListDlg; }
    // The chat line and the chat boxes' switch; null until SetPageModel.
    CChatInput* GetChatInput() const { return m_ChatInput.get(); }
    // The player menu and the player buttons' actions; null until SetPageModel.
    CPlayerActions* GetPlayerActions() const { return m_PlayerActions.get(); }
    // Invitation, table-choice and energy dialogs while they run; null
    // otherwise.
    TFormInviteDlg* GetInviteDlg() const { return m_InviteDlg; }
    TFormWaitInviteDlg* GetWaitInviteDlg() const { return m_WaitInviteDlg; }
    TFormRoomDlg* GetRoomDlg() const { return m_RoomDlg; }
    TFormEnergyTransferDlg* GetEnergyTransferDlg() const { return m_EnergyTransferDlg; }
    // Small dialogs and the administrators' windows (CLobbyServicesAdmin.cpp):
    // the server-information and command windows, made with the services;
    // the change-password dialog while it runs (null otherwise). The balloon
    // hints read the table's text size from sceneTextSize, which answers
    // below 0 while the table's engine is not made (no balloon then).
    TFormSInfo* GetSInfo() const { return m_SInfo; }
    TFormCmdWnd* GetCmdWnd() const { return m_CmdWnd; }
    TFormChgPwdDlg* GetChgPwdDlg() const { return m_ChgPwdDlg; }
    CBalloonHint* GetSeatHint(int position) const;
    void SetSceneTextSize(std::function<int()> sceneTextSize);

    int ShowMessageBox(unsigned type, unsigned timeout, const std::wstring& caption,
                       const std::wstring& text) override;
    int ShowMessageBoxWhile(unsigned type, unsigned timeout, const std::wstring& caption, const std::wstring& text,
                            const std::function<bool()>& keepOpen) override;
    bool OpenLink(const std::wstring& url) override;

    void AppendRichText(RichEdit box, uint32_t colour, const std::wstring& text, bool bold, bool italic,
                        bool underline, bool linkMarkup) override;
    bool IsRichEditVisible(RichEdit box) const override;
    void SetUserListCount(int count) override;
    void SetUserListCaption(int column, const std::wstring& caption) override;
    void RefreshUserList() override;
    void SetTableUserListCount(int count) override;
    void UpdatePlayerButtons() override;
    void ShowSeatHint(int viewSeat, int milliseconds, const std::wstring& title, const std::wstring& body) override;

    int GetScreenDpi() override;
    void SetWaitConnectTag(int tag) override;
    void ShowWaitConnectDlg() override;
    void HideWaitConnectDlg() override;
    bool IsWaitConnectDlgVisible() const override;
    bool IsSInfoVisible() const override;
    void SInfoSetInfo(const std::string& rawText, const Json::Value& document, int frameLength) override;
    bool IsCmdWndVisible() const override;
    void CmdWndSetUid(uint32_t uid) override;
    void CmdWndOnCmdComplete(const Json::Value& document) override;
    void CmdWndOnLuaResult(const Json::Value& document) override;
    void SetQuitTimerEnabled(bool enabled) override;
    void ShowMatchInfoPanel(bool show) override;
    void SetHelpCaption(const std::wstring& caption) override;
    void ToggleFullScreen() override;
    void CloseMainWindow() override;

    LoginDialogResult RunLoginDialog() override;
    bool IsLoginDialogOpen() const override;
    void SetLoginDialogCaption(const std::wstring& caption) override;
    void CancelLoginDialog() override;
    void LoginDialogLoadGameAreas() override;
    void LoginDialogRefreshAreaButtons() override;
    void LoginDialogShowLoginPage() override;

    std::wstring RunWebDialog(WebContent kind, const std::wstring& content, int width, int height) override;
    bool IsWebDialogOpen() const override;
    void ShowRankingLists(const std::string& rankingJson) override;
    void ShowUserDetails(const Json::Value& details) override;
    void ShowSaveList(uint32_t uid) override;
    void ShowSaveListJson(uint32_t uid) override;
    bool IsSaveListDialogOpen() const override;
    void ShowRoomDlg() override;
    bool IsRoomDialogOpen() const override;
    InviteDialogResult RunInviteDialog(const std::wstring& caption, int seconds) override;
    bool IsInviteDialogOpen() const override;
    WaitInviteResult RunWaitInviteDialog(int hasTarget) override;
    bool IsWaitInviteDialogOpen() const override;
    void CloseWaitInviteDialog() override;
    bool IsChangePasswordDialogOpen() const override;
    bool IsEnergyTransferDialogOpen() const override;

    // Lobby presence and speed test.
    void SetMainWindowCaption(const std::wstring& caption) override;

    // Table and room commands. The room dialog's two operations
    // (CLobbyServicesDialogs.cpp) do nothing while it is closed.
    void SetRoomTabCaption(const std::wstring& caption) override;
    void SetTableTabCaption(const std::wstring& caption) override;
    void ShowTableTab(bool show) override;
    void SetActivePage(LobbyPage page) override;
    void ClearRichEdit(RichEdit box) override;
    void ShowRichEdit(RichEdit box, bool show) override;
    void RefreshTableUserList() override;
    void CloseRoomDialog() override;
    void UpdateRoomTables(const Json::Value& list) override;
    // Files from the servers.
    void NavigateAdBrowser(const std::wstring& file) override;
    bool OpenPageFile(const std::wstring& file) override;
    // Settings and today's tasks. The match-information browser is made in
    // panelMatchInfo on first use; it loads pages of the data folder only.
    void SetTransferEnergyCaption(const std::wstring& caption) override;
    void NavigateMatchInfoBrowser(const std::wstring& file) override;
    // Play steps.
    void PlaceMainWindow(int code) override;
    // Page, link and server-notice commands.
    int GetMainWindowWidth() const override;
    int GetMainWindowHeight() const override;
    // Page dialog and pages (CLobbyServicesPages.cpp).
    void ShowLevelList() override;
    void ShowMatchList() override;
    // Account, settings and market commands (CLobbyServicesAccount.cpp): the
    // login dialog again; the change-password and settings dialogs and the
    // command window in CLobbyServicesAdmin.cpp; the energy exchange in
    // CLobbyServicesDialogs.cpp.
    LoginDialogResult RunReloginDialog(bool relogin) override;
    ChangePasswordDialogResult RunChangePasswordDialog(const std::wstring& userName) override;
    UserSettingsDialogResult RunUserSettingsDialog(const UserSettingsValues& values) override;
    void ShowCmdWnd() override;
    void ExchangeEnergy() override;
    bool IsControlKeyDown() const override;

private:
    // Runs the saved-game list on the binary list or the JSON text.
    void RunSaveListDialog(const qnp::CGameKavrelSaveList* list, const std::string* json);
    QTextEdit* Edit(RichEdit box) const;
    // The room dialog while it runs, else the main window.
    QWidget* MessageBoxOwner() const;
    // JSON text to the game connection, looked up at each call; nothing
    // without one.
    void SendToGame(const Json::Value& message) const;
    // Logs, once per name, that an operation found no control to act on.
    void NotShown(const char* operation) const;

    QWidget& m_MainWindow;
    CRightPanel& m_Panel;
    QTimer& m_QuitTimer;
    std::function<void()> m_CloseMainWindow;
    std::function<void(int code)> m_PlaceWindow;
    // Made and freed by the services; its Qt parent is the main window, which
    // outlives them.
    TFormWaitConnectDlg* m_WaitConnectDlg = nullptr;
    // The login dialog, as at start or (relogin) from the table's button.
    LoginDialogResult RunLoginDialogOf(bool relogin);
    // Only while RunLoginDialog runs; owned by that call.
    TFormLoginDlg* m_LoginDlg = nullptr;
    bool m_LoginDlgWithdrawn = false;  // CancelLoginDialog closed the open one
    mutable std::set<std::string> m_LoggedOperations;
    // Page dialog and pages. Each dialog is owned by the call that runs it.
    PageModel m_PageModel;
    std::unique_ptr<CChatInput> m_ChatInput;
    // The page panels' links and the account buttons; null until the model
    // and the table are given.
    std::unique_ptr<CPagePanels> m_PagePanels;
    // The user lists' clicks and the player buttons' state; null until
    // SetPageModel is given the model.
    std::unique_ptr<CLobbyLists> m_Lists;
    // The player menu and the player buttons' actions; null until
    // SetPageModel is given the model.
    std::unique_ptr<CPlayerActions> m_PlayerActions;
    TFormWebDlg* m_WebDlg = nullptr;
    TFormSaveListDlg* m_SaveListDlg = nullptr;
    // Invitation, table-choice and energy dialogs (CLobbyServicesDialogs.cpp),
    // each owned by the call that runs it.
    TFormInviteDlg* m_InviteDlg = nullptr;
    TFormWaitInviteDlg* m_WaitInviteDlg = nullptr;
    TFormRoomDlg* m_RoomDlg = nullptr;
    TFormEnergyTransferDlg* m_EnergyTransferDlg = nullptr;
    // Small dialogs and the administrators' windows. The two windows and the
    // balloons are made and freed by the services (Qt parent: the main
    // window); the change-password dialog is owned by the call that runs it.
    void CreateAdminWindows();
    QTextEdit* CommandWindowLog() const;
    void FreeAdminWindows();
    TFormSInfo* m_SInfo = nullptr;
    TFormCmdWnd* m_CmdWnd = nullptr;
    TFormChgPwdDlg* m_ChgPwdDlg = nullptr;
    CBalloonHint* m_SeatHints[4] = {};
    std::function<int()> m_SceneTextSize;
    // The bordered window's state, kept while the window is full screen.
    bool m_SavedMaximized = false;
    int m_SavedBounds[4] = {};  // left, top, width, height
};
