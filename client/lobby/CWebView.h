#pragma once
// The embedded browser of the lobby's panels and dialogs, on QTextBrowser.
//
// Before anything navigates, the owner's BeforeNavigate sees the link's raw
// text, as the page spells it ("iwhttp800x600://...", "qnclose:join",
// "qndlg700x550:page.html"), and may cancel it. What is not cancelled
// navigates only when it is a local page inside the allowed folder (a plain
// path or a file: URL); anything else is not loaded here. Pages are shown
// as QTextBrowser renders HTML: no scripts run, and the images and style
// sheets a page names load only from inside the allowed folder.
//
// Widgets belong to their Qt parents. UI thread only.

#include <QTextBrowser>

#include <functional>
#include <string>

class CWebView : public QTextBrowser {
public:
    // url: the raw link text; set cancel to keep the view where it is.
    using BeforeNavigate = std::function<void(const std::wstring& url, bool& cancel)>;

    explicit CWebView(QWidget* parent);

    void SetBeforeNavigate(BeforeNavigate handler) { m_BeforeNavigate = std::move(handler); }
    // Pages and their resources load only from inside folder (a path ending
    // in '/'); empty: nothing local loads.
    void SetAllowedFolder(const std::wstring& folder) { m_AllowedFolder = folder; }
    // Asks BeforeNavigate, then shows the page when it is a local file in
    // the allowed folder. False when cancelled or not loaded.
    bool Navigate(const std::wstring& url);
    // The local file shown; empty when none.
    std::wstring GetLocation() const { return m_Location; }
    // The local path of url when it names a file inside the allowed folder.
    std::wstring AllowedLocalPath(const std::wstring& url) const;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void OnAnchorClicked(const QUrl& url);
    bool Load(const std::wstring& path);

    BeforeNavigate m_BeforeNavigate;
    std::wstring m_AllowedFolder;
    std::wstring m_Location;
    QString m_PressedAnchor;  // the raw href under the last press
};
