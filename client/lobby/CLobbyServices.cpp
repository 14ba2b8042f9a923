/*
 * Implements the lobby's service interface on the main window's widgets. Most calls forward to a
 * control of the right panel, to the model of one of the two user lists, or to a dialog that the
 * services hold. The wait-connect notice and the administrators' windows are made in the
 * constructor and freed in the destructor. The login dialog exists only while RunLoginDialogOf
 * runs; a raw pointer to it lets the caption, cancel and area calls reach it during its exec.
 * Links and page files reach the desktop's handler only after scheme, host or suffix checks, and a
 * control looked up by name that is missing is logged once per operation through NotShown.
 */
#include "client/lobby/CLobbyServices.h"

#include "client/lobby/CChatInput.h"
#include "client/lobby/CLobbyLists.h"
#include "client/lobby/CPagePanels.h"
#include "client/lobby/CPlayerActions.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/CUserListModel.h"
#include "client/lobby/RichText.h"
#include "client/lobby/TFormLoginDlg.h"
#include "client/lobby/TFormWaitConnectDlg.h"
#include "client/main/ScreenScale.h"
#include "client/lobby/CWebView.h"
#include "platform/core/messagebox.h"
#include "platform/core/qtstrings.h"
#include "qnp/log.h"
#include "util/paths.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace {

// What the forms read as the horizontal DPI: Qt scales high-DPI screens by
// itself, so the forms' own scaling must see 96 (scale 1.0).
constexpr int ScreenDpi = 96;

}  // namespace

CLobbyServices::CLobbyServices(QWidget& mainWindow, CRightPanel& panel, QTimer& quitTimer,
                               std::function<void()> closeMainWindow, std::function<void()> postCloseFrame,
                               std::function<void(int code)> placeWindow)
    : m_MainWindow(mainWindow),
      m_Panel(panel),
      m_QuitTimer(quitTimer),
      m_CloseMainWindow(std::move(closeMainWindow)),
      m_PlaceWindow(std::move(placeWindow))
{
    // The notice gets the close-frame callback here. It is made before the admin windows and, in
    // the destructor, freed after them.
    m_WaitConnectDlg = new TFormWaitConnectDlg(&m_MainWindow, std::move(postCloseFrame));
    // Until this has run, Edit answers null for RichEditMain, because that box is the command
    // window's log.
    CreateAdminWindows();
}

CLobbyServices::~CLobbyServices()
{
    // The parts built on the model go first, while the dialog pointers they
    // may clear still belong to a living object.
    m_ChatInput.reset();
    m_PagePanels.reset();
    m_PlayerActions.reset();
    m_Lists.reset();
    FreeAdminWindows();
    // The notice goes with the services: hiding it now must not close anything.
    if (m_WaitConnectDlg) {
        m_WaitConnectDlg->Tag = 0;
        delete m_WaitConnectDlg;
    }
}

int CLobbyServices::ShowMessageBox(unsigned type, unsigned timeout, const std::wstring& caption,
                                   const std::wstring& text)
{
    // The room dialog owns every box while it is open, else the main window.
    QWidget* owner = MessageBoxOwner();
    // A timeout of 0 gives a box that waits for the user. Any positive value goes through
    // MessageBoxTimeout with that timeout.
    if (timeout > 0)
        return MessageBoxTimeout(owner, text, caption, type, timeout);
    return MessageBox(owner, text, caption, type);
}

int CLobbyServices::ShowMessageBoxWhile(unsigned type, unsigned timeout, const std::wstring& caption,
                                        const std::wstring& text, const std::function<bool()>& keepOpen)
{
    // MessageBoxUntil takes a close condition, so keepOpen is negated: the box stays while
    // keepOpen answers true and closes on its first false.
    return MessageBoxUntil(MessageBoxOwner(), text, caption, type, timeout, [&keepOpen] { return !keepOpen(); });
}

bool CLobbyServices::OpenLink(const std::wstring& url)
{
    // StrictMode makes QUrl reject malformed text instead of repairing it, so isValid below fails
    // on such input.
    const QUrl link(ToQString(url), QUrl::StrictMode);
    const QString scheme = link.scheme().toLower();
    // Only absolute http or https URLs with a host pass. The scheme is lowercased, so an
    // upper-case HTTPS passes, while a file URL, a mail URL or a bare relative path returns false
    // without reaching the desktop.
    if (!link.isValid() || link.isRelative() || link.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    // The answer is openUrl's own, false when the desktop has no handler or opening fails.
    return QDesktopServices::openUrl(link);
}

QTextEdit* CLobbyServices::Edit(RichEdit box) const
{
    // Maps the interface's boxes to widgets: the panel's two chat boxes, and for RichEditMain the
    // command window's log, which is null when that window does not exist.
    switch (box) {
    case RichEdit::reChatLobby: return m_Panel.reChatLobby;
    case RichEdit::reChatTable: return m_Panel.reChatTable;
    case RichEdit::RichEditMain: return CommandWindowLog();
    }
    // Reached only for a value outside the enum's cases. Callers that use the widget, such as
    // ClearRichEdit and ShowRichEdit, check for null.
    return nullptr;
}

void CLobbyServices::AppendRichText(RichEdit box, uint32_t colour, const std::wstring& text, bool bold, bool italic,
                                    bool underline, bool linkMarkup)
{
    ::AppendRichText(Edit(box), colour, text, bold, italic, underline, linkMarkup);
}

bool CLobbyServices::IsRichEditVisible(RichEdit box) const
{
    // The command window's log shows while its window does.
    if (box == RichEdit::RichEditMain)
        return IsCmdWndVisible();
    const QTextEdit* edit = Edit(box);
    // isHidden is true only for a box hidden itself, so a chat box on a tab page that is not
    // current still counts as visible here.
    return edit && !edit->isHidden();
}

// The lobby list's model holds the rows. These calls only drive its count, captions and repaint.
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
    // m_Lists exists only once SetPageModel has been given the model; before that the call does
    // nothing.
    if (m_Lists)
        m_Lists->UpdatePlayerButtons();
}

int CLobbyServices::GetScreenDpi()
{
    return ScreenDpi;
}

void CLobbyServices::SetWaitConnectTag(int tag)
{
    // The tag is set whether or not the notice is showing, and it stays until changed again or
    // until the destructor sets it to 0.
    if (m_WaitConnectDlg)
        m_WaitConnectDlg->Tag = tag;
}

void CLobbyServices::ShowWaitConnectDlg()
{
    if (m_WaitConnectDlg && !m_WaitConnectDlg->isVisible())
        m_WaitConnectDlg->show();
}

void CLobbyServices::HideWaitConnectDlg()
{
    if (m_WaitConnectDlg && m_WaitConnectDlg->isVisible())
        m_WaitConnectDlg->hide();
}

bool CLobbyServices::IsWaitConnectDlgVisible() const
{
    return m_WaitConnectDlg && m_WaitConnectDlg->isVisible();
}

void CLobbyServices::SetQuitTimerEnabled(bool enabled)
{
    // QTimer::start restarts a running timer, so enabling it again postpones the timeout by a full
    // interval.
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

void CLobbyServices::CloseMainWindow()
{
    // An empty callback leaves the window open.
    if (m_CloseMainWindow)
        m_CloseMainWindow();
}

LoginDialogResult CLobbyServices::RunLoginDialog()
{
    return RunLoginDialogOf(false);
}

LoginDialogResult CLobbyServices::RunReloginDialog(bool relogin)
{
    return RunLoginDialogOf(relogin);
}

LoginDialogResult CLobbyServices::RunLoginDialogOf(bool relogin)
{
    LoginDialogResult result;
    // A second call while a login dialog runs returns the untouched default result at once.
    if (m_LoginDlg)
        return result;  // one at a time
    // Owned here until it has been read; the main window is only its parent
    // for placement and modality.
    std::unique_ptr<TFormLoginDlg> dialog = std::make_unique<TFormLoginDlg>(&m_MainWindow, relogin);
    // The login page's links go through OpenLink, so they get the same scheme and host checks.
    dialog->m_OpenLink = [this](const std::wstring& url) { return OpenLink(url); };
    // The login page's sized links open the page dialog, scaled like any.
    dialog->m_OpenWebDialog = [this](const std::wstring& url, int width, int height) {
        // The sizes pass through CScreenScale with the fixed DPI before RunWebDialog. The page
        // dialog's returned string is dropped.
        const CScreenScale scale(GetScreenDpi());
        RunWebDialog(WebContent::Url, url, scale.Scale(width), scale.Scale(height));
    };
    // The pointer is published before exec, whose nested event loop is where CancelLoginDialog,
    // the caption and the area calls reach the dialog. The flag is reset so that a cancel from an
    // earlier run does not carry over.
    m_LoginDlg = dialog.get();
    m_LoginDlgWithdrawn = false;
    const int modalResult = dialog->exec();
    // Cleared as soon as exec returns, so IsLoginDialogOpen answers false while the result is
    // read. The unique_ptr keeps the dialog alive until this call returns.
    m_LoginDlg = nullptr;
    result.m_Ok = modalResult == QDialog::Accepted;
    // Withdrawn is set only when the dialog ended without acceptance after CancelLoginDialog set
    // the flag; exchange clears the flag for the next run. A user's own Cancel gives Ok false with
    // Withdrawn false.
    result.m_Withdrawn = !result.m_Ok && std::exchange(m_LoginDlgWithdrawn, false);
    // The area, name, password and remember choice are read only on acceptance; otherwise they
    // keep their defaults.
    if (result.m_Ok) {
        result.m_AreaName = dialog->GetSelectedAreaName();
        result.m_UserName = dialog->GetUserName();
        result.m_Password = dialog->GetPassword();
        result.m_RememberPwd = dialog->IsRememberPwd();
    }
    return result;
}

bool CLobbyServices::IsLoginDialogOpen() const
{
    return m_LoginDlg != nullptr;
}

void CLobbyServices::SetLoginDialogCaption(const std::wstring& caption)
{
    if (m_LoginDlg)
        m_LoginDlg->setWindowTitle(ToQString(caption));
}

void CLobbyServices::CancelLoginDialog()
{
    if (!m_LoginDlg)
        return;
    // The flag is set before the click, so it is already in place for whatever the click starts,
    // including the end of exec in RunLoginDialogOf.
    m_LoginDlgWithdrawn = true;
    m_LoginDlg->ButtonCancel->click();
}

void CLobbyServices::LoginDialogLoadGameAreas()
{
    if (m_LoginDlg)
        m_LoginDlg->LoadGameAreas();
}

void CLobbyServices::LoginDialogRefreshAreaButtons()
{
    if (m_LoginDlg)
        m_LoginDlg->RefreshAreaButtons();
}

void CLobbyServices::LoginDialogShowLoginPage()
{
    if (m_LoginDlg)
        m_LoginDlg->ShowLoginPage();
}

void CLobbyServices::SetMainWindowCaption(const std::wstring& caption)
{
    // Plain text: a server's caption is never read as markup.
    m_MainWindow.setWindowTitle(ToQString(caption));
}

// The tabs keep a space either side of their captions, as the panel's first
// captions do.
void CLobbyServices::SetRoomTabCaption(const std::wstring& caption)
{
    m_Panel.pagectrlMain->setTabText(m_Panel.pagectrlMain->indexOf(m_Panel.tabsheetRoom),
                                     ToQString(L" " + caption + L" "));
}

void CLobbyServices::SetTableTabCaption(const std::wstring& caption)
{
    m_Panel.pagectrlMain->setTabText(m_Panel.pagectrlMain->indexOf(m_Panel.tabsheetTable),
                                     ToQString(L" " + caption + L" "));
}

void CLobbyServices::ShowTableTab(bool show)
{
    // setTabVisible hides only the tab; the page stays in the tab widget and its index does not
    // change.
    m_Panel.pagectrlMain->setTabVisible(m_Panel.pagectrlMain->indexOf(m_Panel.tabsheetTable), show);
}

void CLobbyServices::SetActivePage(LobbyPage page)
{
    // Any value other than Room selects the table page.
    m_Panel.pagectrlMain->setCurrentWidget(page == LobbyPage::Room ? m_Panel.tabsheetRoom : m_Panel.tabsheetTable);
}

void CLobbyServices::ClearRichEdit(RichEdit box)
{
    // Edit's null for an unknown box makes this call, and ShowRichEdit below, do nothing.
    if (QTextEdit* edit = Edit(box))
        edit->clear();
}

void CLobbyServices::ShowRichEdit(RichEdit box, bool show)
{
    if (QTextEdit* edit = Edit(box))
        edit->setVisible(show);
}

void CLobbyServices::RefreshTableUserList()
{
    m_Panel.listviewTableUserModel->Refresh();
}

// Files from the servers.
void CLobbyServices::NavigateAdBrowser(const std::wstring& file)
{
    // The server's page as downloaded: local pages of the data folder only.
    m_Panel.cwbAD->SetAllowedFolder(GetAppDataFolder() + L"kavrelL/");
    // The allowed folder is set on every call, before Navigate, so each page is loaded under that
    // folder.
    m_Panel.cwbAD->Navigate(file);
}

bool CLobbyServices::OpenPageFile(const std::wstring& file)
{
    const QFileInfo info(ToQString(file));
    const QString suffix = info.suffix().toLower();
    // Only an existing regular file with an htm or html suffix, in any case, passes: a folder or a
    // text file returns false.
    if (!info.isFile() || (suffix != QLatin1String("htm") && suffix != QLatin1String("html")))
        return false;
    // The absolute path is taken, so a relative name resolves against the process's current
    // directory at the time of this call.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

// Settings and today's tasks.
void CLobbyServices::SetTransferEnergyCaption(const std::wstring& caption)
{
    // Looked up by object name among all the main window's descendants. When it is missing, the
    // caption is dropped and the miss is logged once.
    auto* button = m_MainWindow.findChild<QAbstractButton*>(QStringLiteral("sbTransferEnergy"));
    if (!button) {
        NotShown("SetTransferEnergyCaption");
        return;
    }
    button->setText(ToQString(caption));
}

void CLobbyServices::NavigateMatchInfoBrowser(const std::wstring& file)
{
    // The browser is found again by its object name, so it is made only on the first call. The
    // allowed folder is also set only then.
    auto* browser = m_Panel.panelMatchInfo->findChild<CWebView*>(QStringLiteral("cwbMatchInfo"));
    if (!browser) {
        browser = new CWebView(m_Panel.panelMatchInfo);
        browser->setObjectName(QStringLiteral("cwbMatchInfo"));
        browser->SetAllowedFolder(GetAppDataFolder() + L"kavrelL/");
        // Placed by hand, its border outside the panel (panelMatchInfoResize).
        if (m_PagePanels)
            m_PagePanels->AttachMatchInfo(*browser);
        else
            CPagePanels::panelMatchInfoResize(*m_Panel.panelMatchInfo, *browser);
        // A child made after its parent is already shown stays hidden until shown itself.
        browser->show();
    }
    browser->Navigate(file);
}

void CLobbyServices::NotShown(const char* operation) const
{
    // insert's second is true only the first time a name is added, so each operation is logged
    // once per services object. The set is mutable so that const callers can log.
    if (m_LoggedOperations.insert(operation).second)
        Log(6, "Lobby: %s found no control; nothing shown", std::string(operation));
}

// Play steps.
void CLobbyServices::PlaceMainWindow(int code)
{
    // An empty placement callback leaves the window where it is.
    if (m_PlaceWindow)
        m_PlaceWindow(code);
}

// Page, link and server-notice commands.
int CLobbyServices::GetMainWindowWidth() const
{
    // The widget's width excludes the window frame; the same holds for the height below.
    return m_MainWindow.width();
}

int CLobbyServices::GetMainWindowHeight() const
{
    return m_MainWindow.height();
}
