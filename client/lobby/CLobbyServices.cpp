#include "client/lobby/CLobbyServices.h"

#include "client/lobby/CRightPanel.h"
#include "client/lobby/CUserListModel.h"
#include "client/lobby/RichText.h"
#include "platform/core/messagebox.h"
#include "platform/core/qtstrings.h"
#include "qnp/log.h"

#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

namespace {

// What the forms read as the horizontal DPI: Qt scales high-DPI screens by
// itself, so the forms' own scaling must see 96 (scale 1.0).
constexpr int ScreenDpi = 96;

}  // namespace

CLobbyServices::CLobbyServices(QWidget& mainWindow, CRightPanel& panel, QTimer& quitTimer,
                               std::function<void()> closeMainWindow)
    : m_MainWindow(mainWindow), m_Panel(panel), m_QuitTimer(quitTimer), m_CloseMainWindow(std::move(closeMainWindow))
{
}

int CLobbyServices::ShowMessageBox(unsigned type, unsigned timeout, const std::wstring& caption,
                                   const std::wstring& text)
{
    // The room dialog owns every box while it is open; until it exists the
    // main window does.
    QWidget* owner = &m_MainWindow;
    if (timeout > 0)
        return MessageBoxTimeout(owner, text, caption, type, timeout);
    return MessageBox(owner, text, caption, type);
}

bool CLobbyServices::OpenLink(const std::wstring&)
{
    NotBuilt("OpenLink");
    return false;
}

QTextEdit* CLobbyServices::Edit(RichEdit box) const
{
    switch (box) {
    case RichEdit::reChatLobby: return m_Panel.reChatLobby;
    case RichEdit::reChatTable: return m_Panel.reChatTable;
    case RichEdit::RichEditMain: return nullptr;  // the command window comes later
    }
    return nullptr;
}

void CLobbyServices::AppendRichText(RichEdit box, uint32_t colour, const std::wstring& text, bool bold, bool italic,
                                    bool underline, bool linkMarkup)
{
    ::AppendRichText(Edit(box), colour, text, bold, italic, underline, linkMarkup);
}

bool CLobbyServices::IsRichEditVisible(RichEdit box) const
{
    const QTextEdit* edit = Edit(box);
    return edit && !edit->isHidden();
}

void CLobbyServices::SetUserListCount(int count)
{
    m_Panel.listviewUserModel->SetRowCount(count);
}

void CLobbyServices::SetUserListCaption(int column, const std::wstring& caption)
{
    m_Panel.listviewUserModel->SetCaption(column, ToQString(caption));
}

void CLobbyServices::RefreshUserList()
{
    m_Panel.listviewUserModel->Refresh();
}

void CLobbyServices::SetTableUserListCount(int count)
{
    m_Panel.listviewTableUserModel->SetRowCount(count);
}

void CLobbyServices::UpdatePlayerButtons()
{
    NotBuilt("UpdatePlayerButtons");
}

void CLobbyServices::ShowSeatHint(int, int, const std::wstring&, const std::wstring&)
{
    NotBuilt("ShowSeatHint");
}

int CLobbyServices::GetScreenDpi()
{
    return ScreenDpi;
}

void CLobbyServices::SetWaitConnectTag(int)
{
    NotBuilt("SetWaitConnectTag");
}

void CLobbyServices::ShowWaitConnectDlg()
{
    NotBuilt("ShowWaitConnectDlg");
}

void CLobbyServices::HideWaitConnectDlg()
{
    NotBuilt("HideWaitConnectDlg");
}

bool CLobbyServices::IsWaitConnectDlgVisible() const
{
    return false;
}

bool CLobbyServices::IsSInfoVisible() const
{
    return false;
}

void CLobbyServices::SInfoSetInfo(const std::string&, const Json::Value&, int)
{
    NotBuilt("SInfoSetInfo");
}

bool CLobbyServices::IsCmdWndVisible() const
{
    return false;
}

void CLobbyServices::CmdWndSetUid(uint32_t)
{
    NotBuilt("CmdWndSetUid");
}

void CLobbyServices::CmdWndOnCmdComplete(const Json::Value&)
{
    NotBuilt("CmdWndOnCmdComplete");
}

void CLobbyServices::CmdWndOnLuaResult(const Json::Value&)
{
    NotBuilt("CmdWndOnLuaResult");
}

void CLobbyServices::SetQuitTimerEnabled(bool enabled)
{
    if (enabled)
        m_QuitTimer.start();
    else
        m_QuitTimer.stop();
}

void CLobbyServices::ShowMatchInfoPanel(bool show)
{
    m_Panel.panelMatchInfo->setVisible(show);
}

void CLobbyServices::SetHelpCaption(const std::wstring& caption)
{
    m_Panel.sbHelp->setText(ToQString(caption));
}

void CLobbyServices::ToggleFullScreen()
{
    NotBuilt("ToggleFullScreen");
}

void CLobbyServices::CloseMainWindow()
{
    if (m_CloseMainWindow)
        m_CloseMainWindow();
}

LoginDialogResult CLobbyServices::RunLoginDialog()
{
    NotBuilt("RunLoginDialog");
    return {};
}

bool CLobbyServices::IsLoginDialogOpen() const
{
    return false;
}

void CLobbyServices::SetLoginDialogCaption(const std::wstring&)
{
    NotBuilt("SetLoginDialogCaption");
}

void CLobbyServices::CancelLoginDialog()
{
    NotBuilt("CancelLoginDialog");
}

void CLobbyServices::LoginDialogLoadGameAreas()
{
    NotBuilt("LoginDialogLoadGameAreas");
}

void CLobbyServices::LoginDialogRefreshAreaButtons()
{
    NotBuilt("LoginDialogRefreshAreaButtons");
}

void CLobbyServices::LoginDialogShowLoginPage()
{
    NotBuilt("LoginDialogShowLoginPage");
}

std::wstring CLobbyServices::RunWebDialog(WebContent, const std::wstring&, int, int)
{
    NotBuilt("RunWebDialog");
    return {};
}

bool CLobbyServices::IsWebDialogOpen() const
{
    return false;
}

void CLobbyServices::ShowRankingLists(const std::string&)
{
    NotBuilt("ShowRankingLists");
}

void CLobbyServices::ShowUserDetails(const Json::Value&)
{
    NotBuilt("ShowUserDetails");
}

void CLobbyServices::ShowSaveList(uint32_t)
{
    NotBuilt("ShowSaveList");
}

void CLobbyServices::ShowSaveListJson(uint32_t)
{
    NotBuilt("ShowSaveListJson");
}

bool CLobbyServices::IsSaveListDialogOpen() const
{
    return false;
}

void CLobbyServices::ShowRoomDlg()
{
    NotBuilt("ShowRoomDlg");
}

bool CLobbyServices::IsRoomDialogOpen() const
{
    return false;
}

InviteDialogResult CLobbyServices::RunInviteDialog(const std::wstring&, int)
{
    NotBuilt("RunInviteDialog");
    return {};
}

bool CLobbyServices::IsInviteDialogOpen() const
{
    return false;
}

WaitInviteResult CLobbyServices::RunWaitInviteDialog(int)
{
    NotBuilt("RunWaitInviteDialog");
    return WaitInviteResult::Cancel;
}

bool CLobbyServices::IsWaitInviteDialogOpen() const
{
    return false;
}

void CLobbyServices::CloseWaitInviteDialog()
{
    NotBuilt("CloseWaitInviteDialog");
}

bool CLobbyServices::IsChangePasswordDialogOpen() const
{
    return false;
}

bool CLobbyServices::IsEnergyTransferDialogOpen() const
{
    return false;
}

void CLobbyServices::NotBuilt(const char* operation) const
{
    if (m_LoggedOperations.insert(operation).second)
        Log(6, "Lobby: %s is not available yet; nothing shown", std::string(operation));
}
