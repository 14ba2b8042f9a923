/*
 * Carries out the view's navigation: a click's raw href, caught at the mouse press, goes to
 * Navigate, which lets the owner's BeforeNavigate cancel it, then either reads a file confined to
 * the allowed folder or starts an asynchronous Qt Network fetch. Both paths end in ShowPage, which
 * records the page's target="_blank" links, renders the HTML and reports the title. m_Location and
 * m_LocationIsWeb remember what is shown, so relative links and resources resolve against it. Only
 * one fetch is pending at a time, a newer one aborting the older; loadResource serves files only
 * from the allowed folder and nothing for web pages.
 */
#include "client/lobby/CWebView.h"

#include "client/main/PageText.h"
#include "platform/core/qtstrings.h"
#include "qnp/log.h"
#include "util/textconv.h"

#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

namespace {

// The most one image or style sheet may read from disk, 4 MB.
constexpr qint64 ResourceLimit = 4 * 1024 * 1024;

bool IsWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // A host is required too: "http:page.html" has scheme http but no host and is refused.
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// The hrefs of the page's links that open a new window, as written.
std::set<std::wstring> NewWindowLinks(const QString& html)
{
    // The patterns are static, so they are compiled once; each opening <a ...> tag is checked for
    // a _blank target, then for an href in double or single quotes, so an unquoted href is not
    // recorded.
    static const QRegularExpression Anchor(QStringLiteral("<a\\s[^>]*>"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression Target(QStringLiteral("\\starget\\s*=\\s*[\"']?_blank[\"'\\s>]"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression Href(QStringLiteral("\\shref\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"),
                                         QRegularExpression::CaseInsensitiveOption);
    std::set<std::wstring> links;
    for (auto anchors = Anchor.globalMatch(html); anchors.hasNext();) {
        const QString tag = anchors.next().captured(0);
        if (!Target.match(tag).hasMatch())
            continue;
        const QRegularExpressionMatch href = Href.match(tag);
        if (!href.hasMatch())
            continue;
        // Only one group matched: the double-quoted group is null when the single-quoted form was
        // used. &amp; is replaced last, so "&amp;lt;" becomes "&lt;", not "<".
        QString value = href.captured(1).isNull() ? href.captured(2) : href.captured(1);
        // The view hands links over with their character references decoded.
        value.replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&#39;"), QLatin1String("'"))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        links.insert(FromQString(value));
    }
    return links;
}

QString DecodePage(const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
    // A U+FEFF at the start is dropped, so it is not rendered.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

}  // namespace

CWebView::CWebView(QWidget* parent) : QTextBrowser(parent)
{
    // QTextBrowser only reports link clicks and never follows them, so every navigation passes
    // through Navigate and its checks.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { OnAnchorClicked(url); });
}

CWebView::~CWebView()
{
    // A fetch still under way must not call back into a view being destroyed.
    if (m_Pending) {
        m_Pending->disconnect(this);
        m_Pending->abort();
    }
}

void CWebView::mousePressEvent(QMouseEvent* event)
{
    // The href under the press is kept because anchorClicked then fires for the same link, but
    // with the text already turned into a QUrl.
    m_PressedAnchor = anchorAt(event->position().toPoint());
    QTextBrowser::mousePressEvent(event);
}

void CWebView::OnAnchorClicked(const QUrl& url)
{
    // The text as the page wrote it: QUrl would normalise links that are no
    // real URLs ("iwhttp800x600://...") and escape non-ASCII.
    const QString raw = !m_PressedAnchor.isEmpty() ? m_PressedAnchor : url.toString();
    // Cleared, so an activation without a fresh press falls back to the URL.
    m_PressedAnchor.clear();
    Navigate(FromQString(raw));
}

std::wstring CWebView::AllowedLocalPath(const std::wstring& url) const
{
    // With no allowed folder nothing local loads.
    if (m_AllowedFolder.empty() || url.empty())
        return {};
    const QString text = ToQString(url);
    QString path;
    // Three forms are accepted: an absolute path, a file: URL, or a link relative to a local page
    // shown; a relative link on a web page or on a page without an address is refused here.
    if (text.startsWith(QLatin1Char('/')))
        path = text;
    else if (const QUrl parsed(text); parsed.isLocalFile())
        path = parsed.toLocalFile();
    else if (parsed.isRelative() && !m_Location.empty() && !m_LocationIsWeb)
        path = QUrl::fromLocalFile(ToQString(m_Location)).resolved(parsed).toLocalFile();
    else
        return {};
    // Inside the folder after every "..", link and "." is resolved.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString folder = QFileInfo(ToQString(m_AllowedFolder)).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so missing files fail here; the
    // added "/" keeps "/data/pages" from matching "/data/pages2/x.html" and excludes the folder
    // itself.
    if (canonical.isEmpty() || folder.isEmpty() || !canonical.startsWith(folder + QLatin1Char('/')))
        return {};
    return FromQString(canonical);
}

std::wstring CWebView::WebAddress(const std::wstring& url) const
{
    QUrl parsed(ToQString(url));
    if (parsed.isRelative() && m_LocationIsWeb)
        parsed = QUrl(ToQString(m_Location)).resolved(parsed);
    if (!parsed.isValid() || !IsWebScheme(parsed))
        return {};
    return FromQString(parsed.toString());
}

bool CWebView::Navigate(const std::wstring& url)
{
    bool cancel = false;
    if (m_BeforeNavigate)
        m_BeforeNavigate(url, cancel);
    if (cancel)
        return false;
    // The local check comes first, so a path inside the folder never reaches the network.
    if (const std::wstring path = AllowedLocalPath(url); !path.empty())
        return Load(path);
    if (const std::wstring address = WebAddress(url); !address.empty()) {
        Fetch(address);
        return true;
    }
    Log(6, "Web view: %s is not a page it shows", WideToUtf8(AddressForLog(url)));
    return false;
}

bool CWebView::Load(const std::wstring& path)
{
    QFile file(ToQString(path));
    // The size is checked before reading; an oversized or unreadable file leaves the page and its
    // location as they were.
    if (file.size() > PageLimit || !file.open(QIODevice::ReadOnly))
        return false;
    m_Location = path;
    m_LocationIsWeb = false;
    // Shown as HTML whatever the file's name says.
    ShowPage(DecodePage(file.readAll()));
    return true;
}

bool CWebView::LoadHtml(const std::wstring& text)
{
    if (m_Busy)
        return false;
    // Held across ShowPage, so a load started from the title handler is refused.
    m_Busy = true;
    m_Location.clear();
    m_LocationIsWeb = false;
    ShowPage(ToQString(text));
    m_Busy = false;
    return true;
}

void CWebView::ShowPage(const QString& text)
{
    // Links come from the raw text of this page only, replacing the previous page's set.
    m_NewWindowLinks = NewWindowLinks(text);
    setHtml(text);
    if (m_TitleChange)
        m_TitleChange(GetTitle());
}

std::wstring CWebView::GetTitle() const
{
    return FromQString(documentTitle());
}

void CWebView::Fetch(const std::wstring& address)
{
    if (!m_Network)
        m_Network = new QNetworkAccessManager(this);
    // Only the newest fetch may show its page: the older reply is disconnected before the abort,
    // so its finished signal cannot reach OnFetched.
    if (m_Pending) {
        m_Pending->disconnect(this);
        m_Pending->abort();
        m_Pending = nullptr;
    }
    QNetworkRequest request{QUrl(ToQString(address))};
    // Redirects are followed, except those from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_Pending = m_Network->get(request);
    QNetworkReply* reply = m_Pending;
    // downloadProgress counts the bytes received so far; past 4 MB the reply is aborted and
    // finishes with an error, so nothing is shown.
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > PageLimit)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, address] { OnFetched(reply, address); });
}

void CWebView::OnFetched(QNetworkReply* reply, const std::wstring& address)
{
    // deleteLater rather than delete, since this runs from the reply's own finished signal.
    reply->deleteLater();
    // The check keeps a newer pending fetch from being forgotten.
    if (reply == m_Pending)
        m_Pending = nullptr;
    if (reply->error() != QNetworkReply::NoError) {
        Log(6, "Web view: %s could not be fetched", WideToUtf8(AddressForLog(address)));
        return;
    }
    // read also caps the bytes, whatever the progress check saw.
    const QByteArray bytes = reply->read(PageLimit);
    // The final URL after redirects becomes the base for relative links.
    m_Location = FromQString(reply->url().toString());
    m_LocationIsWeb = true;
    ShowPage(DecodePage(bytes));
}

QVariant CWebView::loadResource(int type, const QUrl& name)
{
    if (m_LocationIsWeb)
        return {};  // a web page's images and styles are not fetched
    QUrl resolved = name;
    // A relative name resolves against the local page; an absolute one passes unchanged, and the
    // allowed-folder check then decides.
    if (name.isRelative() && !m_Location.empty())
        resolved = QUrl::fromLocalFile(ToQString(m_Location)).resolved(name);
    const std::wstring path = AllowedLocalPath(FromQString(resolved.toString()));
    if (path.empty())
        return {};
    QFile file(ToQString(path));
    if (file.size() > ResourceLimit || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // HTML and style sheets come back as text, other resources such as images as raw bytes for Qt
    // to decode.
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
        return DecodePage(bytes);
    return bytes;
}
