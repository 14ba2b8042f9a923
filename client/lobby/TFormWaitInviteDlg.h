#pragma once
// TFormWaitInviteDlg: shown to the inviting player while the server waits
// for the other side ("等待对方"). exec() ends with ModalCancel when the
// player gives up (btCancel, Esc, the close box) and with ModalClose when
// the wait is ended from code: WM_WAITINVITE_CLOSE posted to the dialog's
// own window handle clicks btClose, which cannot be seen or clicked.
//
// The handle is the dialog's alone; the table scene uses the same message
// number on its own window for something else. It lives as long as the
// dialog, so a message posted after the dialog is gone is dropped.
//
// Controls carry the form's names; widgets belong to the dialog. UI thread
// only.

#include "platform/core/win32.h"

#include <QDialog>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

// Ends the wait: clicks btClose.
constexpr UINT WM_WAITINVITE_CLOSE = WM_USER + 1110;

class TFormWaitInviteDlg : public QDialog {
public:
    static constexpr int DesignClientWidth = 305;
    static constexpr int DesignClientHeight = 153;
    // The VCL modal results the buttons end the dialog with.
    static constexpr int ModalCancel = 2;
    static constexpr int ModalClose = 8;

    explicit TFormWaitInviteDlg(QWidget* owner);
    ~TFormWaitInviteDlg() override;
    TFormWaitInviteDlg(const TFormWaitInviteDlg&) = delete;
    TFormWaitInviteDlg& operator=(const TFormWaitInviteDlg&) = delete;

    // The awaited player's uid; 0 when any player may answer.
    uint32_t m_WaitUid = 0;
    HWND GetHandle() const { return m_Handle; }

    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btClose = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void FormShow();
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_Handle = nullptr;
};
