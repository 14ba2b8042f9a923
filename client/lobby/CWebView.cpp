#include "client/lobby/CWebView.h"

#include "platform/core/qtstrings.h"
#include "qnp/log.h"
#include "util/textconv.h"

#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QUrl>

namespace {

constexpr qint64 ResourceLimit = 4 * 1024 * 1024;

}  // namespace

CWebView::CWebView(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { OnAnchorClicked(url); });
}

void CWebView::mousePressEvent(QMouseEvent* event)
{
    m_PressedAnchor = anchorAt(event->position().toPoint());
    QTextBrowser::mousePressEvent(event);
}

void CWebView::OnAnchorClicked(const QUrl& url)
{
    // The text as the page wrote it: QUrl would normalise links that are no
    // real URLs ("iwhttp800x600://...").
    const QString raw = !m_PressedAnchor.isEmpty() ? m_PressedAnchor : url.toString();
    m_PressedAnchor.clear();
    Navigate(FromQString(raw));
}

std::wstring CWebView::AllowedLocalPath(const std::wstring& url) const
{
    if (m_AllowedFolder.empty() || url.empty())
        return {};
    const QString text = ToQString(url);
    QString path;
    if (text.startsWith(QLatin1Char('/')))
        path = text;
    else if (const QUrl parsed(text); parsed.isLocalFile())
        path = parsed.toLocalFile();
    else if (parsed.isRelative() && !m_Location.empty())
        path = QUrl::fromLocalFile(ToQString(m_Location)).resolved(parsed).toLocalFile();
    else
        return {};
    // Inside the folder after every "..", link and "." is resolved.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString folder = QFileInfo(ToQString(m_AllowedFolder)).canonicalFilePath();
    if (canonical.isEmpty() || folder.isEmpty() || !canonical.startsWith(folder + QLatin1Char('/')))
        return {};
    return FromQString(canonical);
}

bool CWebView::Navigate(const std::wstring& url)
{
    bool cancel = false;
    if (m_BeforeNavigate)
        m_BeforeNavigate(url, cancel);
    if (cancel)
        return false;
    const std::wstring path = AllowedLocalPath(url);
    if (path.empty()) {
        Log(6, "Web view: %s is not a page it shows", WideToUtf8(url));
        return false;
    }
    return Load(path);
}

bool CWebView::Load(const std::wstring& path)
{
    m_Location = path;
    setSource(QUrl::fromLocalFile(ToQString(path)));
    return true;
}

QVariant CWebView::loadResource(int type, const QUrl& name)
{
    QUrl resolved = name;
    if (name.isRelative() && !m_Location.empty())
        resolved = QUrl::fromLocalFile(ToQString(m_Location)).resolved(name);
    const std::wstring path = AllowedLocalPath(FromQString(resolved.toString()));
    if (path.empty())
        return {};
    QFile file(ToQString(path));
    if (file.size() > ResourceLimit || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
        return QString::fromUtf8(bytes);
    return bytes;
}
