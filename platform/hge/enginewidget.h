#pragma once
// The Qt widget of the engine's child window: paints the engine's frame and
// hands mouse and key input to its window as Win32-style messages (see
// platform/hge/enginewindow.h for their parameters).

#include <QWidget>

#include "platform/core/win32.h"

namespace hgecore {

class CChildWindow;
class CRasterizer;

class CEngineWidget : public QWidget {
public:
    // window and frame outlive the widget (the window deletes it).
    CEngineWidget(QWidget* parent, CChildWindow* window, const CRasterizer* frame);

    // The Win32 virtual-key code of a Qt key, 0 when it has none.
    static int VirtualKey(int qtKey);
    // MK_ flags of the buttons and modifiers.
    static WPARAM KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class ButtonAction { Down, Up, DoubleClick };
    void DeliverButton(QMouseEvent* event, ButtonAction action);
    // A move to a point outside the window: what the pointer hovered (and
    // the tip it shows) is left.
    void DeliverMoveAway();

    CChildWindow* m_Window; // owns this widget's lifetime
    const CRasterizer* m_Frame; // the engine's frame, owned by the engine
};

} // namespace hgecore
