#pragma once
// TFormWebDlg: the one modal dialog that shows a single web page, either an
// HTML text the client has just built (Html) or an address (Url: a local
// page file or an http/https page). Html wins over Url; with neither the
// dialog stays blank. The caption is the page's title. Links of the page
// act as WebDialogLinks.h says: "qnclose:" closes the dialog and leaves the
// rest of the link in Result (emptied at every show), "iwhttp<W>x<H>:..."
// opens a nested dialog of that size (owned by this one, modal, freed after
// it; its Result is not read). Esc closes with mrCancel.
//
// A caller constructs it, sets Html or Url and the size (resize), runs
// exec(), reads Result and frees it. Local pages load only from the folder
// of the page file (relative links between pages of one folder work).
//
// Controls carry the form's names; widgets belong to the dialog. UI thread
// only.

#include <QDialog>

#include <functional>
#include <string>

class CWebView;
class QPushButton;

class TFormWebDlg : public QDialog {
public:
    static constexpr int DesignClientWidth = 727;
    static constexpr int DesignClientHeight = 446;

    // dpi: the screen DPI that nested dialogs are scaled by (96 = 1.0).
    // openLink: opens an http/https address in the desktop browser.
    explicit TFormWebDlg(QWidget* owner, int dpi = 96, std::function<bool(const std::wstring&)> openLink = {});
    ~TFormWebDlg() override;

    std::wstring Html;
    std::wstring Url;
    std::wstring Result;

    // Handlers of the browser's events.
    void cwbMainBeforeNavigate2(const std::wstring& url, bool& cancel);
    void cwbMainTitleChange(const std::wstring& text);

    CWebView* cwbMain = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormShow();
    void FormResize();
    void OpenNestedDialog(const std::wstring& url, int width, int height);

    int m_Dpi;
    std::function<bool(const std::wstring&)> m_OpenLink;
};

// Writes text into the view: false (nothing written) while the view is busy
// with an earlier load.
bool LoadHtmlIntoBrowser(CWebView& browser, const std::wstring& text);
// Empties the view; it is ready at once (its loads are synchronous).
void NavigateBlankAndWait(CWebView& browser);
