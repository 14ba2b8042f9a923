#pragma once
// The lobby's services on Qt Widgets, over the main window's right column.
//
// Built so far: the message box (owned by the main window; the room dialog
// takes over once it exists), opening http and https links in the desktop
// browser, appending to the chat boxes, the lobby list's caption, count and
// repaint, the match-information panel, the help button's caption, the quit
// timer, the screen DPI, the wait-connect notice and the login dialog. The
// dialogs, pages and lists of later work answer "not shown" (false, empty,
// cancelled) and log the call once.
//
// UI thread only.

#include "client/main/ILobbyServices.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

class CRightPanel;
class TFormLoginDlg;
class TFormWaitConnectDlg;
class QTextEdit;
class QTimer;
class QWidget;

class CLobbyServices final : public ILobbyServices {
public:
    // All three belong to the main window and outlive this object.
    // postCloseFrame posts WM_CLOSE_FRAME to the main window (the wait
    // notice's way to close it).
    CLobbyServices(QWidget& mainWindow, CRightPanel& panel, QTimer& quitTimer, std::function<void()> closeMainWindow,
                   std::function<void()> postCloseFrame = {});
    ~CLobbyServices() override;
    CLobbyServices(const CLobbyServices&) = delete;
    CLobbyServices& operator=(const CLobbyServices&) = delete;

    TFormWaitConnectDlg* GetWaitConnectDlg() const { return m_WaitConnectDlg; }
    // The open login dialog; null when none.
    TFormLoginDlg* GetLoginDlg() const { return m_LoginDlg; }

    int ShowMessageBox(unsigned type, unsigned timeout, const std::wstring& caption,
                       const std::wstring& text) override;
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

    // Table and room commands. The room dialog is not built yet: it is never
    // open, so its two operations do nothing.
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

private:
    QTextEdit* Edit(RichEdit box) const;
    // Logs, once per name, that an operation of later work was called.
    void NotBuilt(const char* operation) const;

    QWidget& m_MainWindow;
    CRightPanel& m_Panel;
    QTimer& m_QuitTimer;
    std::function<void()> m_CloseMainWindow;
    // Made and freed by the services; its Qt parent is the main window, which
    // outlives them.
    TFormWaitConnectDlg* m_WaitConnectDlg = nullptr;
    // Only while RunLoginDialog runs; owned by that call.
    TFormLoginDlg* m_LoginDlg = nullptr;
    mutable std::set<std::string> m_LoggedOperations;
};
