/*
 * Hosts a web view in a dialog. Each show loads Html if it is set, otherwise Url, and each resize
 * keeps the browser covering the client area. Every navigation goes through ClassifyWebDialogLink.
 * Close links store Result and reject the dialog, nested links open another modal dialog of this
 * type, desktop links go to the m_OpenLink callback, and ignored links are logged. Only plain
 * navigations let the browser proceed.
 */
#include "client/lobby/TFormWebDlg.h"

#include "client/lobby/CWebView.h"
#include "client/lobby/WebDialogLinks.h"
#include "client/main/PageText.h"
#include "platform/core/qtstrings.h"
#include "qnp/log.h"
#include "util/paths.h"
#include "util/textconv.h"

#include <QFileInfo>
#include <QPushButton>

#include <memory>

TFormWebDlg::TFormWebDlg(QWidget* owner, int dpi, std::function<bool(const std::wstring&)> openLink)
    : QDialog(owner), m_Dpi(dpi), m_OpenLink(std::move(openLink))
{
    setObjectName("FormWebDlg");
    setWindowTitle(QStringLiteral("FormWebDlg"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont formFont(QStringLiteral("新宋体"));
    formFont.setPixelSize(12);
    setFont(formFont);
    resize(DesignClientWidth, DesignClientHeight);

    cwbMain = new CWebView(this);
    cwbMain->setObjectName("cwbMain");
    cwbMain->SetBeforeNavigate([this](const std::wstring& url, bool& cancel) { cwbMainBeforeNavigate2(url, cancel); });
    cwbMain->SetTitleChange([this](const std::wstring& title) { cwbMainTitleChange(title); });

    btCancel = new QPushButton(this);
    btCancel->setObjectName("btCancel");
    btCancel->setAutoDefault(false);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormWebDlg::~TFormWebDlg() = default;

// Unlike a once-only first show, this runs on every show, so each show reloads the page and clears
// Result.
void TFormWebDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFormWebDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void TFormWebDlg::FormShow()
{
    // Placed 1 by 1 outside the client area, the cancel button is hidden but still rejects the
    // dialog when clicked from code.
    btCancel->setGeometry(-2, -2, 1, 1);
    // Clearing Result at each show keeps a previous run's result from leaking into this one.
    Result.clear();
    FormResize();
    // Html takes precedence over Url; with both empty, nothing is loaded.
    if (!Html.empty()) {
        LoadHtmlIntoBrowser(*cwbMain, Html);
    } else if (!Url.empty()) {
        std::wstring address = Url;
        // A non-empty web address means Url is already a web link, so it is opened as given, with
        // no folder limit.
        if (!cwbMain->WebAddress(Url).empty()) {
            cwbMain->Navigate(address);
            return;
        }
        // A local page (its path as the program spells it, '\' and any
        // case) may lead to the pages beside it, and only to them.
        const QFileInfo page(QString::fromStdString(ResolveAssetPath(WideToUtf8(Url))));
        if (page.isAbsolute()) {
            address = FromQString(page.absoluteFilePath());
            cwbMain->SetAllowedFolder(FromQString(page.absolutePath()) + L"/");
        }
        cwbMain->Navigate(address);
    }
}

void TFormWebDlg::FormResize()
{
    // The browser's own border lies outside the client area.
    cwbMain->setGeometry(-2, -2, width() + 4, height() + 4);
}

void TFormWebDlg::cwbMainTitleChange(const std::wstring& text)
{
    setWindowTitle(ToQString(text));
}

void TFormWebDlg::cwbMainBeforeNavigate2(const std::wstring& url, bool& cancel)
{
    const WebDialogLink link =
        ClassifyWebDialogLink(url, cwbMain->IsNewWindowLink(url), !cwbMain->WebAddress(url).empty(),
                              !cwbMain->AllowedLocalPath(url).empty(), m_Dpi);
    // The browser is stopped for every action except Navigate.
    cancel = link.m_Action != WebDialogLinkAction::Navigate;
    switch (link.m_Action) {
    case WebDialogLinkAction::Close:
        Result = link.m_Result;
        reject();
        return;
    case WebDialogLinkAction::NestedDialog: OpenNestedDialog(link.m_Url, link.m_Width, link.m_Height); return;
    case WebDialogLinkAction::DesktopBrowser:
        // The outside browser receives the link in its web-address form.
        if (m_OpenLink)
            m_OpenLink(cwbMain->WebAddress(url));
        return;
    case WebDialogLinkAction::Navigate: return;
    // Ignored links are logged in the form AddressForLog gives.
    case WebDialogLinkAction::Ignore: Log(6, "Page dialog: the link %s is ignored", WideToUtf8(AddressForLog(url))); return;
    }
}

void TFormWebDlg::OpenNestedDialog(const std::wstring& url, int width, int height)
{
    // Owned here for its modal run; its Qt parent is this dialog.
    auto nested = std::make_unique<TFormWebDlg>(this, m_Dpi, m_OpenLink);
    nested->Url = url;
    nested->resize(width, height);
    // exec() blocks until the nested dialog closes, then the unique_ptr destroys it.
    nested->exec();
}

// Returns false without loading while the browser is busy; otherwise it blanks the browser first
// and returns what LoadHtml reports.
bool LoadHtmlIntoBrowser(CWebView& browser, const std::wstring& text)
{
    if (browser.IsBusy())
        return false;
    NavigateBlankAndWait(browser);
    return browser.LoadHtml(text);
}

void NavigateBlankAndWait(CWebView& browser)
{
    // Loads an empty document; LoadHtml's result is dropped here.
    browser.LoadHtml(L"");
}
