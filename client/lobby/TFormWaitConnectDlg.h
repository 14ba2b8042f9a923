#pragma once
// TFormWaitConnectDlg: the notice shown while a lost connection is being
// made again ("重新连接", a moving bar, "取消(&C)"). Its Tag is its only
// state: 1 while the main window waits for a reconnection, 0 otherwise.
// Hidden with Tag 1 (the cancel button, Esc, the close box), it posts
// WM_CLOSE_FRAME to the main window, which then closes; hidden with Tag 0 it
// does nothing more.
//
// Made once with the main window and kept until it closes; a widget of the
// main window (Qt parent). UI thread only.

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class TFormWaitConnectDlg : public QDialog {
public:
    static constexpr int DesignClientWidth = 457;
    static constexpr int DesignClientHeight = 56;

    // closeFrame: posts WM_CLOSE_FRAME to the main window.
    TFormWaitConnectDlg(QWidget* owner, std::function<void()> closeFrame);

    int Tag = 0;

    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* btCancel = nullptr;

    void btCancelClick();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void FormHide();

    std::function<void()> m_CloseFrame;
};
