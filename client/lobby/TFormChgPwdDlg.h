#pragma once
// TFormChgPwdDlg: the modal change-password dialog. It asks for the current
// password and a new one typed twice, checks them when it is closed with
// "确定(&O)" (ChangePasswordChecks.h) and hands both to its caller, which
// sends the request; the dialog itself sends and stores nothing. A failed
// check shows a warning box, focuses the field named by the check and keeps
// the dialog open with the texts as typed. Any other close (Esc, "取消(&C)",
// the window's close button) closes at once with empty results.
//
// The passwords are secrets: never logged or shown (the edits mask with '*').
// Widgets belong to the dialog. UI thread only.

#include <QDialog>

#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class TFormChgPwdDlg : public QDialog {
public:
    static constexpr int DesignClientWidth = 618;
    static constexpr int DesignClientHeight = 227;

    TFormChgPwdDlg(QWidget* owner, std::wstring userName);

    // The results after the dialog closed with Accepted; empty otherwise.
    const std::wstring& GetOldPassword() const { return m_OldPassword; }
    const std::wstring& GetNewPassword() const { return m_NewPassword; }

    // Runs the close query for result; the dialog closes only when it passes.
    void done(int result) override;

    // Controls.
    QGroupBox* GroupBoxMain = nullptr;
    QLineEdit* leOldPwd = nullptr;
    QLineEdit* leNewPwd = nullptr;
    QLineEdit* leReNewPwd = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;

private:
    void CreateComponents();
    void FormCreate();
    // True when the dialog may close with result.
    bool FormCloseQuery(int result);
    QLineEdit* AddLabeledEdit(const char* name, const QString& label, int top);

    std::wstring m_UserName;
    std::wstring m_OldPassword;
    std::wstring m_NewPassword;
};
