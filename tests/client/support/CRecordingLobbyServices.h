#pragma once
// The lobby, pages and dialogs as a script: every operation is recorded as a
// line (CallRecorder.h); message boxes and dialogs answer from queues and
// script members (a message box without a queued answer gives
// m_DefaultMessageBoxAnswer, IDOK unless set); the "is open" and "is
// visible" queries read script flags. OpenLink reports true only for an http
// or https link, as the real one does.

#include <deque>
#include <functional>
#include <set>
#include <string>

#include "client/main/ILobbyServices.h"
#include "tests/client/support/CallRecorder.h"

class CRecordingLobbyServices : public ILobbyServices, public CCallRecorder {
public:
    int ShowMessageBox(unsigned type, unsigned timeout, const std::wstring& caption, const std::wstring& text) override;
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
    // Table and room commands.
    void SetRoomTabCaption(const std::wstring& caption) override;
    void SetTableTabCaption(const std::wstring& caption) override;
    void ShowTableTab(bool show) override;
    // Records "Room" or "Table".
    void SetActivePage(LobbyPage page) override;
    void ClearRichEdit(RichEdit box) override;
    void ShowRichEdit(RichEdit box, bool show) override;
    void RefreshTableUserList() override;
    void CloseRoomDialog() override;
    void UpdateRoomTables(const Json::Value& list) override;
    // Files from the servers. OpenPageFile reports true only for a ".htm" or
    // ".html" name, as the real one does for an existing file.
    void NavigateAdBrowser(const std::wstring& file) override;
    bool OpenPageFile(const std::wstring& file) override;
    // Settings and today's tasks.
    void SetTransferEnergyCaption(const std::wstring& caption) override;
    void NavigateMatchInfoBrowser(const std::wstring& file) override;
    // Play steps.
    void PlaceMainWindow(int code) override;
    // Page, link and server-notice commands: the script's size.
    int GetMainWindowWidth() const override;
    int GetMainWindowHeight() const override;
    // Page dialog and pages.
    void ShowLevelList() override;
    void ShowMatchList() override;
    // Account, settings, page, market and prop commands: the dialogs answer
    // from the script (the queued answers first, then the default ones).
    LoginDialogResult RunReloginDialog(bool relogin) override;
    ChangePasswordDialogResult RunChangePasswordDialog(const std::wstring& userName) override;
    UserSettingsDialogResult RunUserSettingsDialog(const UserSettingsValues& values) override;
    void ShowCmdWnd() override;
    void ExchangeEnergy() override;
    bool IsControlKeyDown() const override;

    // Script.
    std::deque<int> m_MessageBoxAnswers;
    int m_DefaultMessageBoxAnswer = 1;  // IDOK
    std::set<RichEdit> m_VisibleRichEdits{RichEdit::reChatLobby};
    int m_ScreenDpi = 96;
    bool m_WaitConnectVisible = false;
    bool m_SInfoVisible = false;
    bool m_CmdWndVisible = false;
    std::deque<LoginDialogResult> m_LoginAnswers;  // none left: cancelled
    bool m_LoginDialogOpen = false;
    std::wstring m_WebDialogResult;
    bool m_WebDialogOpen = false;
    bool m_SaveListDialogOpen = false;
    bool m_RoomDialogOpen = false;
    InviteDialogResult m_InviteAnswer;
    bool m_InviteDialogOpen = false;
    WaitInviteResult m_WaitInviteAnswer = WaitInviteResult::Cancel;
    bool m_WaitInviteDialogOpen = false;
    bool m_ChangePasswordDialogOpen = false;
    bool m_EnergyTransferDialogOpen = false;
    int m_MainWindowWidth = 1024;
    int m_MainWindowHeight = 768;
    // Account, settings, page, market and prop commands. RunWebDialog takes
    // the queued results first, then m_WebDialogResult. m_DuringModal runs
    // once inside the next message box or dialog (what the nested loop may
    // change meanwhile), before it answers.
    std::deque<std::wstring> m_WebDialogResults;
    ChangePasswordDialogResult m_ChangePasswordAnswer;
    UserSettingsDialogResult m_UserSettingsAnswer;  // m_Ok false: cancelled
    bool m_ControlKeyDown = false;
    std::function<void()> m_DuringModal;

private:
    void RunDuringModal();
};
