#pragma once
// TFormInviteDlg: another player's invitation ("邀请"). The caller sets the
// text (panelMain) and the countdown seconds and runs exec(): Accepted is
// agreement; anything else (the refuse button, Esc, the close box, the
// countdown running out) a refusal, whose kind the radio buttons give
// ("拒绝该玩家再次邀请", "拒绝所有玩家"; neither checked: a plain refusal).
// The buttons keep what the player chose, also for a refusal by time-out.
//
// A countdown above 0 at the show starts a one-second timer: each tick runs
// one step of StepInviteCountdown; 0 leaves the invitation waiting for the
// player.
//
// Controls carry the form's names; widgets belong to the dialog. UI thread
// only.

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;

class TFormInviteDlg : public QDialog {
public:
    static constexpr int DesignClientWidth = 753;
    static constexpr int DesignClientHeight = 250;
    static constexpr int DefaultCountdownSeconds = 20;

    explicit TFormInviteDlg(QWidget* owner);

    void SetText(const QString& text);
    int m_Countdown = DefaultCountdownSeconds;

    void timerMainTimer();

    QLabel* panelMain = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;
    QRadioButton* rbRefuse = nullptr;
    QRadioButton* rbRefuseAll = nullptr;
    QTimer* timerMain = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
};
