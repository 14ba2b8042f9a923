// The lobby services of the small dialogs and the administrators' windows:
// the change-password and settings dialogs, the server-information and
// command windows, the full-screen switch and the balloon hints at the table
// positions.

#include "client/lobby/CLobbyServices.h"

#include "client/lobby/CBalloonHint.h"
#include "client/lobby/SeatHintAnchor.h"
#include "client/lobby/TFormChgPwdDlg.h"
#include "client/lobby/TFormCmdWnd.h"
#include "client/lobby/CRadioGroup.h"
#include "client/lobby/TFormSInfo.h"
#include "client/lobby/TFormUserSet.h"
#include "client/main/CClientData.h"
#include "platform/core/qtstrings.h"

#include <QCheckBox>
#include <QTextEdit>

#include <algorithm>
#include <memory>

namespace {

// Matches the four entries of m_SeatHints; GetSeatHint answers null for any position outside 0 to
// 3.
constexpr int SeatHintCount = 4;

}  // namespace

void CLobbyServices::CreateAdminWindows()
{
    // Both windows and the balloons have the main window as their Qt parent. Deleting them in
    // FreeAdminWindows also takes them out of its children, so they are not freed twice.
    m_SInfo = new TFormSInfo(&m_MainWindow);
    // The game connection is looked up at every send: the main window's
    // teardown takes it out of the client data before freeing it.
    m_CmdWnd = new TFormCmdWnd(&m_MainWindow, [this]() -> IClientSocket* {
        return m_PageModel.data ? m_PageModel.data->m_GameSocket : nullptr;
    });
    for (CBalloonHint*& hint : m_SeatHints)
        hint = new CBalloonHint(&m_MainWindow);
}

void CLobbyServices::FreeAdminWindows()
{
    for (CBalloonHint*& hint : m_SeatHints) {
        delete hint;
        hint = nullptr;
    }
    delete m_CmdWnd;  // ends a run of all lines without another send
    m_CmdWnd = nullptr;
    delete m_SInfo;
    m_SInfo = nullptr;
}

QTextEdit* CLobbyServices::CommandWindowLog() const
{
    // Null once FreeAdminWindows has run, which is why Edit can answer null for the command
    // window's log.
    return m_CmdWnd ? m_CmdWnd->RichEditMain : nullptr;
}

CBalloonHint* CLobbyServices::GetSeatHint(int position) const
{
    return position >= 0 && position < SeatHintCount ? m_SeatHints[position] : nullptr;
}

void CLobbyServices::SetSceneTextSize(std::function<int()> sceneTextSize)
{
    m_SceneTextSize = std::move(sceneTextSize);
}

void CLobbyServices::ShowSeatHint(int viewSeat, int milliseconds, const std::wstring& title,
                                  const std::wstring& body)
{
    CBalloonHint* hint = GetSeatHint(viewSeat);
    // Without a callback, the size is -1, so no balloon shows before SetSceneTextSize.
    const int textSize = m_SceneTextSize ? m_SceneTextSize() : -1;
    auto* panelLeft = m_MainWindow.findChild<QWidget*>(QStringLiteral("panelLeft"));
    // Three cases show nothing and leave the hint's text unchanged: a seat outside 0 to 3, a text
    // size below 0, or no control named panelLeft.
    if (!hint || textSize < 0 || !panelLeft)
        return;
    hint->SetTitle(ToQString(title));
    hint->SetDescription(ToQString(body));
    hint->SetHideAfter(milliseconds);
    // The anchor is in panelLeft's coordinates and is mapped to the screen before ShowHint. When
    // SeatHintAnchor gives no point, the balloon keeps its new text but is not shown.
    const std::optional<QPoint> anchor =
        SeatHintAnchor(viewSeat, panelLeft->width(), panelLeft->height(), textSize, title, body);
    if (anchor)
        hint->ShowHint(panelLeft->mapToGlobal(*anchor));
}

bool CLobbyServices::IsSInfoVisible() const
{
    return m_SInfo && m_SInfo->isVisible();
}

void CLobbyServices::SInfoSetInfo(const std::string& rawText, const Json::Value& document, int frameLength)
{
    if (m_SInfo)
        m_SInfo->SetInfo(rawText, document, static_cast<uint32_t>(frameLength));
}

bool CLobbyServices::IsCmdWndVisible() const
{
    return m_CmdWnd && m_CmdWnd->isVisible();
}

void CLobbyServices::CmdWndSetUid(uint32_t uid)
{
    if (m_CmdWnd)
        m_CmdWnd->SetUid(uid);
}

void CLobbyServices::CmdWndOnCmdComplete(const Json::Value& document)
{
    if (m_CmdWnd)
        m_CmdWnd->OnCmdComplete(document);
}

void CLobbyServices::CmdWndOnLuaResult(const Json::Value& document)
{
    if (m_CmdWnd)
        m_CmdWnd->OnLuaResult(document);
}

void CLobbyServices::ShowCmdWnd()
{
    if (!m_CmdWnd)
        return;
    // Show, raise and activate bring the window to the front with focus, whether it was hidden or
    // behind others.
    m_CmdWnd->show();
    m_CmdWnd->raise();
    m_CmdWnd->activateWindow();
}

void CLobbyServices::ToggleFullScreen()
{
    // Frameless is what the main window reads as full screen.
    if (!m_MainWindow.windowFlags().testFlag(Qt::FramelessWindowHint)) {
        // The bordered window's maximized state and frameless geometry are saved before the
        // switch, because full screen replaces both.
        m_SavedMaximized = m_MainWindow.isMaximized();
        const QRect bounds = m_MainWindow.geometry();
        m_SavedBounds[0] = bounds.x();
        m_SavedBounds[1] = bounds.y();
        m_SavedBounds[2] = bounds.width();
        m_SavedBounds[3] = bounds.height();
        // Changing a window flag hides a shown window; showFullScreen shows it again. The same
        // happens on the way back, where showMaximized or showNormal shows it.
        m_MainWindow.setWindowFlag(Qt::FramelessWindowHint, true);
        // The window system places a full-screen window on its monitor itself.
        m_MainWindow.showFullScreen();
        return;
    }
    m_MainWindow.setWindowFlag(Qt::FramelessWindowHint, false);
    // A maximized window is restored as maximized without its saved bounds. Otherwise showNormal
    // runs first and the saved rectangle (for example 100, 50, 1024, 768) is set afterwards, so
    // the restore cannot override it.
    if (m_SavedMaximized) {
        m_MainWindow.showMaximized();
        return;
    }
    m_MainWindow.showNormal();
    m_MainWindow.setGeometry(m_SavedBounds[0], m_SavedBounds[1], m_SavedBounds[2], m_SavedBounds[3]);
}

bool CLobbyServices::IsChangePasswordDialogOpen() const
{
    return m_ChgPwdDlg != nullptr;
}

ChangePasswordDialogResult CLobbyServices::RunChangePasswordDialog(const std::wstring& userName)
{
    ChangePasswordDialogResult result;
    // Works like the login dialog: one at a time, the pointer only while exec runs, and the
    // passwords read only on acceptance.
    if (m_ChgPwdDlg)
        return result;  // one at a time
    auto dialog = std::make_unique<TFormChgPwdDlg>(&m_MainWindow, userName);
    m_ChgPwdDlg = dialog.get();
    const int modalResult = dialog->exec();
    m_ChgPwdDlg = nullptr;
    result.m_Ok = modalResult == QDialog::Accepted;
    if (result.m_Ok) {
        result.m_OldPassword = dialog->GetOldPassword();
        result.m_NewPassword = dialog->GetNewPassword();
    }
    return result;
}

UserSettingsDialogResult CLobbyServices::RunUserSettingsDialog(const UserSettingsValues& values)
{
    UserSettingsDialogResult result;
    // No member records this dialog; it lives only in this call. Its controls are loaded from the
    // given values and read back only on acceptance, so a rejected dialog leaves m_Values at its
    // defaults.
    auto dialog = std::make_unique<TFormUserSet>(&m_MainWindow);
    dialog->rgAdversaryLevel->SetItemIndex(values.m_AdversaryLevel);
    dialog->rgLobbyLookon->SetItemIndex(values.m_LobbyLook);
    dialog->rgTableLookon->SetItemIndex(values.m_TableLook);
    dialog->cbSound->setChecked(values.m_Sound);
    result.m_Ok = dialog->exec() == QDialog::Accepted;
    if (result.m_Ok) {
        result.m_Values.m_AdversaryLevel = dialog->rgAdversaryLevel->GetItemIndex();
        result.m_Values.m_LobbyLook = dialog->rgLobbyLookon->GetItemIndex();
        result.m_Values.m_TableLook = dialog->rgTableLookon->GetItemIndex();
        result.m_Values.m_Sound = dialog->cbSound->isChecked();
    }
    return result;
}
