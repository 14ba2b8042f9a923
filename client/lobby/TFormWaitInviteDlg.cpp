/*
 * Builds the invitation-wait dialog. Cancel, Esc and the close box end exec() with ModalCancel. A
 * hidden btClose ends it with ModalClose when it is clicked from code, which Dispatch does on
 * WM_WAITINVITE_CLOSE arriving at the dialog's own native handle. FormShow adjusts the label to
 * whether one player or any player is awaited.
 */
#include "client/lobby/TFormWaitInviteDlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>

TFormWaitInviteDlg::TFormWaitInviteDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName("FormWaitInviteDlg");
    setWindowTitle(QStringLiteral("等待对方"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont formFont(QStringLiteral("微软雅黑"));
    formFont.setPixelSize(21);
    setFont(formFont);
    setFixedSize(DesignClientWidth, DesignClientHeight);

    Label1 = new QLabel(QStringLiteral("正在等待对方接受邀请"), this);
    Label1->setObjectName("Label1");
    Label1->move(48, 14);
    Label1->adjustSize();

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    // Minimum and maximum 0: the bar moves without a value (marquee).
    ProgressBar1->setRange(0, 0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(32, 48, 241, 33);

    btCancel = new QPushButton(QStringLiteral("放弃邀请(&C)"), this);
    btCancel->setObjectName("btCancel");
    btCancel->setGeometry(80, 96, 153, 41);
    // exec() returns ModalCancel, 2, when the player gives up.
    connect(btCancel, &QPushButton::clicked, this, [this] { done(ModalCancel); });

    btClose = new QPushButton(this);
    btClose->setObjectName("btClose");
    btClose->setGeometry(248, 103, 75, 25);
    btClose->setAutoDefault(false);
    connect(btClose, &QPushButton::clicked, this, [this] { done(ModalClose); });

    // Every message to this native handle goes to Dispatch; the handle exists for as long as the
    // dialog does.
    m_Handle = CreateWindowHandle([this](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
        return Dispatch(message, wParam, lParam);
    });
}

TFormWaitInviteDlg::~TFormWaitInviteDlg()
{
    // Destroying the handle here means a message posted after the dialog is gone finds no window.
    DestroyWindow(m_Handle);
}

LRESULT TFormWaitInviteDlg::Dispatch(UINT message, WPARAM, LPARAM)
{
    // Any other message is ignored and answered with 0.
    if (message == WM_WAITINVITE_CLOSE)
        btClose->click();
    return 0;
}

void TFormWaitInviteDlg::reject()
{
    // Esc and the close box give up, as the cancel button does.
    done(ModalCancel);
}

void TFormWaitInviteDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only shows made by the program refresh the label.
    if (!event->spontaneous())
        FormShow();
}

void TFormWaitInviteDlg::FormShow()
{
    // Out of sight and out of reach of the mouse; still clickable from code.
    btClose->setGeometry(0, 0, 0, 0);
    // m_WaitUid must be set before the show; 0 switches the text to waiting for any player.
    if (m_WaitUid == 0)
        Label1->setText(QStringLiteral("正在等待其他玩家加入"));
    // Resizing keeps the label fitted to whichever text it now holds.
    Label1->adjustSize();
}
