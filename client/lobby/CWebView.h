#pragma once
// The embedded browser of the lobby's panels and dialogs, on QTextBrowser.
//
// Before anything navigates, the owner's BeforeNavigate sees the link's raw
// text, exactly as the page spells it (case and non-ASCII kept:
// "iwhttp800x600://...", "qnclose:加入", "qndlg700x550:page.html"), and may
// cancel it. What is not cancelled navigates when it is
//   - a local page inside the allowed folder (a plain path, a file: URL, or
//     a link relative to the page shown): shown as HTML whatever its
//     extension;
//   - an http or https address: fetched with Qt Network (at most 4 MB) and
//     shown as HTML; links relative to it resolve against it.
// Anything else is not loaded here. Pages are shown as QTextBrowser renders
// HTML: no scripts run; images and style sheets load only from inside the
// allowed folder. After each page the owner's TitleChange sees its title.
// Whether a link carried target="_blank" is kept per page (IsNewWindowLink).
//
// LoadHtml writes an HTML text into the view (the page then has no address:
// relative links lead nowhere); it refuses while the view is busy with an
// earlier load. Loads are synchronous, so the busy flag is only ever seen by
// a load started from inside another.
//
// Widgets belong to their Qt parents. UI thread only.

#include <QTextBrowser>

#include <functional>
#include <set>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

class CWebView : public QTextBrowser {
public:
    // url: the raw link text; set cancel to keep the view where it is.
    using BeforeNavigate = std::function<void(const std::wstring& url, bool& cancel)>;
    using TitleChange = std::function<void(const std::wstring& title)>;

    static constexpr qint64 PageLimit = 4 * 1024 * 1024;

    explicit CWebView(QWidget* parent);
    ~CWebView() override;

    void SetBeforeNavigate(BeforeNavigate handler) { m_BeforeNavigate = std::move(handler); }
    void SetTitleChange(TitleChange handler) { m_TitleChange = std::move(handler); }
    // Pages and their resources load only from inside folder (a path ending
    // in '/'); empty: nothing local loads.
    void SetAllowedFolder(const std::wstring& folder) { m_AllowedFolder = folder; }
    // Asks BeforeNavigate, then shows the page when it is a local file in
    // the allowed folder, or starts fetching an http/https page. False when
    // cancelled or not loaded.
    bool Navigate(const std::wstring& url);
    // Writes text as the page; false (nothing changed) while busy.
    bool LoadHtml(const std::wstring& text);
    bool IsBusy() const { return m_Busy; }
    // The local file or web address shown; empty when none.
    std::wstring GetLocation() const { return m_Location; }
    // The local path of url when it names a file inside the allowed folder.
    std::wstring AllowedLocalPath(const std::wstring& url) const;
    // The absolute http/https address of url (relative links resolve against
    // a web page shown); empty otherwise.
    std::wstring WebAddress(const std::wstring& url) const;
    // The page shown has a link to url with target="_blank".
    bool IsNewWindowLink(const std::wstring& url) const { return m_NewWindowLinks.count(url) != 0; }
    std::wstring GetTitle() const;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void OnAnchorClicked(const QUrl& url);
    bool Load(const std::wstring& path);
    void Fetch(const std::wstring& address);
    void OnFetched(QNetworkReply* reply, const std::wstring& address);
    // Shows text (HTML) and reports its title.
    void ShowPage(const QString& text);

    BeforeNavigate m_BeforeNavigate;
    TitleChange m_TitleChange;
    std::wstring m_AllowedFolder;
    std::wstring m_Location;
    bool m_LocationIsWeb = false;
    bool m_Busy = false;
    QString m_PressedAnchor;  // the raw href under the last press
    std::set<std::wstring> m_NewWindowLinks;
    QNetworkAccessManager* m_Network = nullptr;  // made on the first fetch; a child of the view
    QNetworkReply* m_Pending = nullptr;          // the fetch under way; owned by m_Network
};
