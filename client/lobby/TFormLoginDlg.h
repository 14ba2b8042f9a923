#pragma once
// TFormLoginDlg: the modal login dialog. The player types or picks an
// account (the remembered ones), its password and whether to remember it,
// reads the password-recovery hint, or chooses guest play; a small web
// panel shows the login page the update server delivered. After mrOk the
// caller reads the account, the password, the remember box and the selected
// area name ("Anonymous" after the guest button).
//
// The area is never chosen in the dialog: the area group is built (one
// button per area, the selected one marked) but taken out of the layout when
// the dialog shows; the area is the one remembered with the shown account,
// else the first.
//
// Links of the login page: LoginPageLinks.h. "注册账号" starts Ravinor for
// the area list's lobby server; an account it registers is filled in, ready
// to log in (CRegistrationLauncher).
//
// Controls carry the form's names; widgets belong to the dialog. Passwords
// are never logged. UI thread only.

#include "client/main/CGameArea.h"
#include "client/main/CSavePwd.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CRegistrationLauncher;
class CWebView;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class TFormLoginDlg : public QDialog {
public:
    static constexpr int DesignClientWidth = 483;
    static constexpr int DesignClientHeight = 474;
    static constexpr int AreaButtonHeight = 42;
    static constexpr int TextMaxLength = 20;

    // One button of the area group.
    struct AreaButton {
        std::wstring m_Caption;
        std::wstring m_Hint;
    };

    // relogin: a login again from the lobby (the cancel button then reads
    // "取消(&C)", at start-up "退出(&C)").
    explicit TFormLoginDlg(QWidget* owner, bool relogin = false);
    ~TFormLoginDlg() override;

    // Operations of the dialog.
    void LoadGameAreas();
    void ShowLoginPage();
    void RefreshAreaButtons();
    void ShowWebPanel();
    void HideWebPanel();
    void ComboBoxUsernameChange();
    void SpeedButtonDelClick();
    void SpeedButtonPwdClick();
    void ButtonAnonymousClick();
    void SpeedButtonRegClick();
    void WebBrowserMainBeforeNavigate2(const std::wstring& url, bool& cancel);

    // What the caller reads after mrOk.
    std::wstring GetSelectedAreaName() const { return m_SelectedAreaName; }
    std::wstring GetUserName() const;
    std::wstring GetPassword() const;
    bool IsRememberPwd() const;

    // For the caller and the tests.
    int GetAreaIndex() const { return m_AreaIndex; }
    const std::vector<AreaButton>& GetAreaButtons() const { return m_AreaButtons; }
    bool IsWebPanelShown() const { return m_WebPanelShown; }
    int GetClientHeight() const { return m_ClientHeight; }
    CRegistrationLauncher& GetRegistration() { return *m_Registration; }
    // Where the page dialog and the desktop browser are reached; empty:
    // logged only.
    std::function<void(const std::wstring& url, int width, int height)> m_OpenWebDialog;
    std::function<bool(const std::wstring& url)> m_OpenLink;

    // Controls.
    QGroupBox* GroupBoxInput = nullptr;
    QLabel* LabelUsername = nullptr;
    QLabel* LabelPassword = nullptr;
    QComboBox* ComboBoxUsername = nullptr;
    QLineEdit* EditPassword = nullptr;
    QCheckBox* CheckBoxRememberPwd = nullptr;
    QPushButton* SpeedButtonReg = nullptr;
    QPushButton* SpeedButtonDel = nullptr;
    QPushButton* SpeedButtonPwd = nullptr;
    QGroupBox* GroupBoxSelectGameType = nullptr;
    QWidget* ButtonGroupArea = nullptr;
    QFrame* PanelWeb = nullptr;
    CWebView* WebBrowserMain = nullptr;
    QPushButton* ButtonLogin = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonAnonymous = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateComponents();
    void FormCreate();
    void FormShow();
    void PanelWebResize();
    void SetClientHeight(int height);
    // Password, remember box and area index for the account text.
    void FillForAccount(const std::wstring& account);
    void RebuildAreaButtonWidgets();
    // Ravinor's reports: a registered account, or closed without one.
    void OnRegistered(const std::optional<std::wstring>& account, const std::optional<std::wstring>& password);
    void OnRegistrationClosed();

    CSavePwd m_SavePwd;
    bool m_WebPanelShown = true;
    bool m_Relogin = false;
    std::wstring m_SelectedAreaName;
    int m_AreaIndex = 0;
    CGameArea m_Areas;
    int m_ButtonHeightTag = 0;  // ButtonGroupArea's designed button height
    int m_ClientHeight = DesignClientHeight;
    bool m_Shown = false;
    std::vector<AreaButton> m_AreaButtons;
    std::unique_ptr<CRegistrationLauncher> m_Registration;
};
