/*
 * Answers the lobby's calls from a test script. Most operations only record a line, and queries
 * read script members. The message box and the web, relogin, password and settings dialogs first
 * run the one-shot m_DuringModal hook, then answer from a queue or a fixed member. The hook lets a
 * test change state as if events arrived while the dialog's nested loop ran. Only the wait-connect
 * flag follows its show and hide calls; the other open and visible flags change only when the test
 * sets them.
 */
#include "tests/client/support/CRecordingLobbyServices.h"

int CRecordingLobbyServices::ShowMessageBox(unsigned type, unsigned timeout, const std::wstring& caption,
                                            const std::wstring& text)
{
    // Recording comes before the hook, so any line the hook causes here follows this one.
    Record("ShowMessageBox", type, timeout, caption, text);
    // The hook runs before the queue is read, so it may queue the very answer this box returns.
    RunDuringModal();
    // Queued answers go first, one per call. With the queue {2} and the default 1, the first box
    // returns 2 and every later one returns 1.
    if (m_MessageBoxAnswers.empty())
        return m_DefaultMessageBoxAnswer;
    int answer = m_MessageBoxAnswers.front();
    m_MessageBoxAnswers.pop_front();
    return answer;
}

bool CRecordingLobbyServices::OpenLink(const std::wstring& url)
{
    Record("OpenLink", url);
    return url.rfind(L"http://", 0) == 0 || url.rfind(L"https://", 0) == 0;
}

void CRecordingLobbyServices::AppendRichText(RichEdit box, uint32_t colour, const std::wstring& text,
                                             bool bold, bool italic, bool underline, bool linkMarkup)
{
    Record("AppendRichText", box, colour, text, bold, italic, underline, linkMarkup);
}

bool CRecordingLobbyServices::IsRichEditVisible(RichEdit box) const
{
    // Membership in the script set; by default only the lobby chat box counts as visible.
    return m_VisibleRichEdits.count(box) != 0;
}

void CRecordingLobbyServices::SetUserListCount(int count)
{
    Record("SetUserListCount", count);
}

void CRecordingLobbyServices::SetUserListCaption(int column, const std::wstring& caption)
{
    Record("SetUserListCaption", column, caption);
}

void CRecordingLobbyServices::RefreshUserList()
{
    Record("RefreshUserList");
}

void CRecordingLobbyServices::SetTableUserListCount(int count)
{
    Record("SetTableUserListCount", count);
}

void CRecordingLobbyServices::UpdatePlayerButtons()
{
    Record("UpdatePlayerButtons");
}

void CRecordingLobbyServices::ShowSeatHint(int viewSeat, int milliseconds, const std::wstring& title,
                                           const std::wstring& body)
{
    Record("ShowSeatHint", viewSeat, milliseconds, title, body);
}

int CRecordingLobbyServices::GetScreenDpi()
{
    // Not recorded; 96 unless the script sets another value.
    return m_ScreenDpi;
}

void CRecordingLobbyServices::SetWaitConnectTag(int tag)
{
    Record("SetWaitConnectTag", tag);
}

void CRecordingLobbyServices::ShowWaitConnectDlg()
{
    Record("ShowWaitConnectDlg");
    // Keeps the flag in step, so IsWaitConnectDlgVisible sees the dialog as shown until the hide
    // call.
    m_WaitConnectVisible = true;
}

void CRecordingLobbyServices::HideWaitConnectDlg()
{
    Record("HideWaitConnectDlg");
    m_WaitConnectVisible = false;
}

bool CRecordingLobbyServices::IsWaitConnectDlgVisible() const
{
    return m_WaitConnectVisible;
}

bool CRecordingLobbyServices::IsSInfoVisible() const
{
    return m_SInfoVisible;
}

void CRecordingLobbyServices::SInfoSetInfo(const std::string& rawText, const Json::Value& document, int frameLength)
{
    // Both the raw text and the parsed document are recorded, so a test can check either.
    Record("SInfoSetInfo", rawText, document, frameLength);
}

bool CRecordingLobbyServices::IsCmdWndVisible() const
{
    return m_CmdWndVisible;
}

void CRecordingLobbyServices::CmdWndSetUid(uint32_t uid)
{
    Record("CmdWndSetUid", uid);
}

void CRecordingLobbyServices::CmdWndOnCmdComplete(const Json::Value& document)
{
    Record("CmdWndOnCmdComplete", document);
}

void CRecordingLobbyServices::CmdWndOnLuaResult(const Json::Value& document)
{
    Record("CmdWndOnLuaResult", document);
}

void CRecordingLobbyServices::SetQuitTimerEnabled(bool enabled)
{
    Record("SetQuitTimerEnabled", enabled);
}

void CRecordingLobbyServices::ShowMatchInfoPanel(bool show)
{
    Record("ShowMatchInfoPanel", show);
}

void CRecordingLobbyServices::SetHelpCaption(const std::wstring& caption)
{
    Record("SetHelpCaption", caption);
}

void CRecordingLobbyServices::ToggleFullScreen()
{
    Record("ToggleFullScreen");
}

void CRecordingLobbyServices::CloseMainWindow()
{
    Record("CloseMainWindow");
}

LoginDialogResult CRecordingLobbyServices::RunLoginDialog()
{
    // Unlike the relogin dialog, this one does not run the m_DuringModal hook.
    Record("RunLoginDialog");
    // An empty queue gives a value-initialized result.
    if (m_LoginAnswers.empty())
        return {};
    LoginDialogResult answer = m_LoginAnswers.front();
    m_LoginAnswers.pop_front();
    return answer;
}

bool CRecordingLobbyServices::IsLoginDialogOpen() const
{
    return m_LoginDialogOpen;
}

void CRecordingLobbyServices::SetLoginDialogCaption(const std::wstring& caption)
{
    Record("SetLoginDialogCaption", caption);
}

void CRecordingLobbyServices::CancelLoginDialog()
{
    Record("CancelLoginDialog");
}

void CRecordingLobbyServices::LoginDialogLoadGameAreas()
{
    Record("LoginDialogLoadGameAreas");
}

void CRecordingLobbyServices::LoginDialogRefreshAreaButtons()
{
    Record("LoginDialogRefreshAreaButtons");
}

void CRecordingLobbyServices::LoginDialogShowLoginPage()
{
    Record("LoginDialogShowLoginPage");
}

std::wstring CRecordingLobbyServices::RunWebDialog(WebContent kind, const std::wstring& content, int width, int height)
{
    Record("RunWebDialog", static_cast<int>(kind), content, width, height);
    // As with the message box, the hook runs first and may still queue the result this call takes.
    RunDuringModal();
    // A queued result is used once. With none left, every call returns m_WebDialogResult, an empty
    // string unless set.
    if (!m_WebDialogResults.empty()) {
        std::wstring result = m_WebDialogResults.front();
        m_WebDialogResults.pop_front();
        return result;
    }
    return m_WebDialogResult;
}

bool CRecordingLobbyServices::IsWebDialogOpen() const
{
    return m_WebDialogOpen;
}

void CRecordingLobbyServices::ShowRankingLists(const std::string& rankingJson)
{
    Record("ShowRankingLists", rankingJson);
}

void CRecordingLobbyServices::ShowUserDetails(const Json::Value& details)
{
    Record("ShowUserDetails", details);
}

void CRecordingLobbyServices::ShowSaveList(uint32_t uid)
{
    Record("ShowSaveList", uid);
}

void CRecordingLobbyServices::ShowSaveListJson(uint32_t uid)
{
    Record("ShowSaveListJson", uid);
}

bool CRecordingLobbyServices::IsSaveListDialogOpen() const
{
    return m_SaveListDialogOpen;
}

void CRecordingLobbyServices::ShowRoomDlg()
{
    Record("ShowRoomDlg");
}

bool CRecordingLobbyServices::IsRoomDialogOpen() const
{
    return m_RoomDialogOpen;
}

InviteDialogResult CRecordingLobbyServices::RunInviteDialog(const std::wstring& caption, int seconds)
{
    Record("RunInviteDialog", caption, seconds);
    // Does not run the m_DuringModal hook and returns the same scripted answer on every call.
    return m_InviteAnswer;
}

bool CRecordingLobbyServices::IsInviteDialogOpen() const
{
    return m_InviteDialogOpen;
}

WaitInviteResult CRecordingLobbyServices::RunWaitInviteDialog(int hasTarget)
{
    Record("RunWaitInviteDialog", hasTarget);
    // Like the invite dialog, there is no hook, and every call returns m_WaitInviteAnswer, Cancel
    // unless set.
    return m_WaitInviteAnswer;
}

bool CRecordingLobbyServices::IsWaitInviteDialogOpen() const
{
    return m_WaitInviteDialogOpen;
}

void CRecordingLobbyServices::CloseWaitInviteDialog()
{
    Record("CloseWaitInviteDialog");
}

bool CRecordingLobbyServices::IsChangePasswordDialogOpen() const
{
    return m_ChangePasswordDialogOpen;
}

bool CRecordingLobbyServices::IsEnergyTransferDialogOpen() const
{
    return m_EnergyTransferDialogOpen;
}

// Lobby presence and speed test.
void CRecordingLobbyServices::SetMainWindowCaption(const std::wstring& caption)
{
    Record("SetMainWindowCaption", caption);
}

// Table and room commands.
void CRecordingLobbyServices::SetRoomTabCaption(const std::wstring& caption)
{
    Record("SetRoomTabCaption", caption);
}

void CRecordingLobbyServices::SetTableTabCaption(const std::wstring& caption)
{
    Record("SetTableTabCaption", caption);
}

void CRecordingLobbyServices::ShowTableTab(bool show)
{
    Record("ShowTableTab", show);
}

void CRecordingLobbyServices::SetActivePage(LobbyPage page)
{
    // Any page other than Room is recorded as "Table".
    Record("SetActivePage", page == LobbyPage::Room ? "Room" : "Table");
}

void CRecordingLobbyServices::ClearRichEdit(RichEdit box)
{
    Record("ClearRichEdit", box);
}

void CRecordingLobbyServices::ShowRichEdit(RichEdit box, bool show)
{
    Record("ShowRichEdit", box, show);
}

void CRecordingLobbyServices::RefreshTableUserList()
{
    Record("RefreshTableUserList");
}

void CRecordingLobbyServices::CloseRoomDialog()
{
    Record("CloseRoomDialog");
}

void CRecordingLobbyServices::UpdateRoomTables(const Json::Value& list)
{
    Record("UpdateRoomTables", list);
}

// Files from the servers.
void CRecordingLobbyServices::NavigateAdBrowser(const std::wstring& file)
{
    Record("NavigateAdBrowser", file);
}

bool CRecordingLobbyServices::OpenPageFile(const std::wstring& file)
{
    Record("OpenPageFile", file);
    // Checks the length first so compare never gets a start past the end; a name shorter than the
    // suffix simply fails.
    auto endsWith = [&](const std::wstring& suffix) {
        return file.size() >= suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    // Case-sensitive: "page.htm" and "page.html" give true, "page.HTM" gives false.
    return endsWith(L".htm") || endsWith(L".html");
}

// Settings and today's tasks.
void CRecordingLobbyServices::SetTransferEnergyCaption(const std::wstring& caption)
{
    Record("SetTransferEnergyCaption", caption);
}

void CRecordingLobbyServices::NavigateMatchInfoBrowser(const std::wstring& file)
{
    Record("NavigateMatchInfoBrowser", file);
}

// Play steps.
void CRecordingLobbyServices::PlaceMainWindow(int code)
{
    Record("PlaceMainWindow", code);
}

// Page, link and server-notice commands.
int CRecordingLobbyServices::GetMainWindowWidth() const
{
    // The script's size, 1024 by 768 unless set.
    return m_MainWindowWidth;
}

int CRecordingLobbyServices::GetMainWindowHeight() const
{
    return m_MainWindowHeight;
}

// Page dialog and pages.
void CRecordingLobbyServices::ShowLevelList()
{
    Record("ShowLevelList");
}

void CRecordingLobbyServices::ShowMatchList()
{
    Record("ShowMatchList");
}

void CRecordingLobbyServices::RunDuringModal()
{
    // With no hook armed, modal calls answer at once.
    if (!m_DuringModal)
        return;
    // Moves the hook into a local and clears the member before calling it, so it runs once. The
    // hook may then arm a new m_DuringModal or open another dialog without running itself again or
    // being destroyed while it runs. The explicit nullptr is needed because a moved-from
    // std::function is left in an unspecified state.
    const std::function<void()> step = std::move(m_DuringModal);
    m_DuringModal = nullptr;
    step();
}

LoginDialogResult CRecordingLobbyServices::RunReloginDialog(bool relogin)
{
    Record("RunReloginDialog", relogin);
    // The hook runs before the queue is read, so it can still queue the answer this call returns.
    RunDuringModal();
    // Shares m_LoginAnswers with RunLoginDialog, so a test queues answers for both in the order
    // the calls happen.
    if (m_LoginAnswers.empty())
        return {};
    LoginDialogResult answer = m_LoginAnswers.front();
    m_LoginAnswers.pop_front();
    return answer;
}

ChangePasswordDialogResult CRecordingLobbyServices::RunChangePasswordDialog(const std::wstring& userName)
{
    Record("RunChangePasswordDialog", userName);
    // Runs the hook, then returns the one scripted answer on every call.
    RunDuringModal();
    return m_ChangePasswordAnswer;
}

UserSettingsDialogResult CRecordingLobbyServices::RunUserSettingsDialog(const UserSettingsValues& values)
{
    // Only these four fields of the values are recorded.
    Record("RunUserSettingsDialog", values.m_AdversaryLevel, values.m_LobbyLook, values.m_TableLook,
           values.m_Sound);
    RunDuringModal();
    return m_UserSettingsAnswer;
}

void CRecordingLobbyServices::ShowCmdWnd()
{
    Record("ShowCmdWnd");
}

void CRecordingLobbyServices::ExchangeEnergy()
{
    Record("ExchangeEnergy");
}

bool CRecordingLobbyServices::IsControlKeyDown() const
{
    // Reads the script flag; nothing here changes it.
    return m_ControlKeyDown;
}
