// The main window's controls: the table panel on the left, the splitter and
// the lobby column on the right, the quit timer.

#include "client/kavrel/TFormMainFrame.h"

#include "client/lobby/CRightPanel.h"

#include <QSplitter>
#include <QTextEdit>

void TFormMainFrame::CreateComponents()
{
    setWindowTitle(QStringLiteral("Tessoran"));
    QFont formFont(QStringLiteral("微软雅黑"));
    formFont.setPixelSize(13);
    setFont(formFont);

    splitterLeftRight = new QSplitter(Qt::Horizontal, this);
    splitterLeftRight->setObjectName("splitterLeftRight");
    splitterLeftRight->setChildrenCollapsible(false);
    splitterLeftRight->setHandleWidth(3);

    panelLeft = new QWidget(splitterLeftRight);
    panelLeft->setObjectName("panelLeft");
    panelLeft->setMinimumSize(1, 1);
    panelLeft->installEventFilter(this);

    panelRight = new CRightPanel(splitterLeftRight);
    splitterLeftRight->addWidget(panelLeft);
    splitterLeftRight->addWidget(panelRight);
    // The table takes every change of the window's width; the column keeps its own.
    splitterLeftRight->setStretchFactor(0, 1);
    splitterLeftRight->setStretchFactor(1, 0);
    setCentralWidget(splitterLeftRight);
    resize(DesignClientWidth, DesignClientHeight);
    setMinimumSize(HandResizeMinimum());
    SetRightPanelWidth(CRightPanel::DefaultWidth);

    timerQuit = new QTimer(this);
    timerQuit->setObjectName("timerQuit");
    timerQuit->setInterval(100);
    connect(timerQuit, &QTimer::timeout, this, [this] { Close(); });
}

QSize TFormMainFrame::HandResizeMinimum() const
{
    // Smaller, the table's buttons and name lines no longer find room; on a
    // screen smaller than that the form still fits its work area.
    const PlacementRect area = WorkArea();
    QSize smallest(DesignClientWidth, DesignClientHeight);
    if (area.width > 0 && area.height > 0)
        smallest = smallest.boundedTo(QSize(area.width, area.height));
    return smallest;
}

void TFormMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // A placement may have lowered the minimum to its rectangle; once the
    // window holds the hand-resize minimum again, that minimum is back.
    const QSize smallest = HandResizeMinimum();
    if (minimumSize() != smallest && size().width() >= smallest.width() && size().height() >= smallest.height())
        setMinimumSize(smallest);
}

void TFormMainFrame::SetRightPanelWidth(int width)
{
    const int total = splitterLeftRight->width() > 0 ? splitterLeftRight->width() : this->width();
    splitterLeftRight->setSizes({std::max(1, total - width - splitterLeftRight->handleWidth()), width});
}
