/*
 * Shows another player's invitation and, when given a countdown, refuses it on its own once the
 * count runs out. The constructor builds the fixed layout; the caller's text goes in through
 * SetText. At the dialog's own show, a one-second timer starts if m_Countdown is above 0. Each
 * tick stops the timer and runs one StepInviteCountdown step on m_Countdown. The step either
 * clicks the refuse button or puts a new caption on it and restarts the timer.
 */
#include "client/lobby/TFormInviteDlg.h"

#include "client/lobby/InviteCountdown.h"
#include "platform/core/qtstrings.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTimer>

TFormInviteDlg::TFormInviteDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName("FormInviteDlg");
    setWindowTitle(QStringLiteral("邀请"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont formFont(QStringLiteral("微软雅黑"));
    formFont.setPixelSize(21);
    setFont(formFont);
    setFixedSize(DesignClientWidth, DesignClientHeight);

    // A raised panel whose caption is the invitation text, centred.
    panelMain = new QLabel(this);
    panelMain->setObjectName("panelMain");
    panelMain->setGeometry(8, 8, 737, 177);
    panelMain->setFrameShape(QFrame::Panel);
    panelMain->setFrameShadow(QFrame::Raised);
    panelMain->setAlignment(Qt::AlignCenter);
    panelMain->setWordWrap(true);
    // The text carries a player's name: never read as rich text.
    panelMain->setTextFormat(Qt::PlainText);

    btOK = new QPushButton(QStringLiteral("同意邀请(&O)"), this);
    btOK->setObjectName("btOK");
    btOK->setGeometry(440, 201, 145, 41);
    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);

    // This caption is only the starting one. Each countdown tick replaces it with the step's
    // caption.
    btCancel = new QPushButton(ToQString(InviteRefuseCaption), this);
    btCancel->setObjectName("btCancel");
    btCancel->setGeometry(599, 201, 138, 41);
    btCancel->setAutoDefault(false);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    rbRefuse = new QRadioButton(QStringLiteral("拒绝该玩家再次邀请"), this);
    rbRefuse->setObjectName("rbRefuse");
    rbRefuse->setGeometry(8, 206, 217, 28);
    rbRefuseAll = new QRadioButton(QStringLiteral("拒绝所有玩家"), this);
    rbRefuseAll->setObjectName("rbRefuseAll");
    rbRefuseAll->setGeometry(239, 206, 154, 28);

    timerMain = new QTimer(this);
    timerMain->setObjectName("timerMain");
    // The timer repeats, but each tick stops and restarts it. A tick's work is therefore never
    // overlapped by the next tick.
    timerMain->setInterval(1000);
    connect(timerMain, &QTimer::timeout, this, [this] { timerMainTimer(); });
}

void TFormInviteDlg::SetText(const QString& text)
{
    panelMain->setText(text);
}

void TFormInviteDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restore. Skipping them
    // means only the dialog's own show can start the countdown.
    if (!event->spontaneous())
        FormShow();
}

void TFormInviteDlg::FormShow()
{
    // A countdown of 0 or below never starts the timer, so the invitation waits for the player.
    if (m_Countdown > 0)
        timerMain->start();
}

void TFormInviteDlg::timerMainTimer()
{
    // Stopped first, so a refusal ends the dialog with the timer idle.
    timerMain->stop();
    const InviteCountdownStep step = StepInviteCountdown(m_Countdown);
    if (step.m_Refuse) {
        // Clicking runs the same reject path as the player's own refusal, with the radio buttons
        // left as the player set them.
        btCancel->click();
        return;
    }
    btCancel->setText(ToQString(step.m_Caption));
    // Restarted only after the caption shows the new count, giving one step per second.
    timerMain->start();
}
