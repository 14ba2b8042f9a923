/*
 * Builds the non-modal reconnection notice, with a label, a moving bar and a cancel button. When
 * the program hides the dialog, hideEvent calls FormHide, which runs the close-frame callback only
 * while Tag is non-zero.
 */
#include "client/lobby/TFormWaitConnectDlg.h"

#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

TFormWaitConnectDlg::TFormWaitConnectDlg(QWidget* owner, std::function<void()> closeFrame)
    : QDialog(owner), m_CloseFrame(std::move(closeFrame))
{
    setObjectName("FormWaitConnectDlg");
    setWindowTitle(QStringLiteral("重新连接"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Non-modal, so the main window stays usable while the notice is up.
    setModal(false);
    QFont formFont(QStringLiteral("Tahoma"));
    formFont.setPixelSize(11);
    setFont(formFont);
    resize(DesignClientWidth, DesignClientHeight);
    setMinimumSize(DesignClientWidth, DesignClientHeight);

    Label1 = new QLabel(QStringLiteral("正在重新连接服务器，如长时间未连上请检查是否为网络故障。"), this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(8, 8, 336, 13);
    // The label is widened to its full text, past the design width if needed, so the message is
    // not cut.
    Label1->setMinimumWidth(Label1->sizeHint().width());
    Label1->adjustSize();

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    // Minimum and maximum 0: the bar moves without a value (marquee).
    ProgressBar1->setRange(0, 0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(8, 27, 360, 17);

    btCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btCancel->setObjectName("btCancel");
    btCancel->setGeometry(374, 16, 75, 32);
    connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
}

void TFormWaitConnectDlg::btCancelClick()
{
    // close() hides the dialog, which leads on to hideEvent and FormHide.
    close();
}

void TFormWaitConnectDlg::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Hides that come from outside the application, such as from the window system, do not count
    // as closing the notice.
    if (!event->spontaneous())
        FormHide();
}

void TFormWaitConnectDlg::FormHide()
{
    if (Tag != 0 && m_CloseFrame)
        m_CloseFrame();
}
