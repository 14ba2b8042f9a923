/*
 * Decides where a top-level form opens. CentredFrame centres an outer size on a reference
 * rectangle and clamps it into a work area. PlaceFormCentred chooses the screen, the reference
 * rectangle and the frame margins, then resizes and moves the form to fit that result.
 */
#include "platform/core/form_position.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Each side is the distance between frame and client geometry; it is zero everywhere when
// frameGeometry equals geometry.
QMargins FrameMargins(const QWidget& window)
{
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

}  // namespace

QRect CentredFrame(const QSize& frameSize, const QRect& reference, const QRect& workArea)
{
    // Shrinking first keeps the clamp ranges below from being empty. With a frame 800 wide, a work
    // area from 0 to 1024, and a reference with left 900 and width 400: left = 900 + (400 - 800) /
    // 2 = 700, clamped to 1024 - 800 = 224.
    const int width = std::min(frameSize.width(), workArea.width());
    const int height = std::min(frameSize.height(), workArea.height());
    const int left = reference.left() + (reference.width() - width) / 2;
    const int top = reference.top() + (reference.height() - height) / 2;
    return {std::clamp(left, workArea.left(), workArea.left() + workArea.width() - width),
            std::clamp(top, workArea.top(), workArea.top() + workArea.height() - height), width, height};
}

void PlaceFormCentred(QWidget& form, const QWidget* centreOn)
{
    const QWidget* owner = centreOn ? centreOn->window() : nullptr;
    QScreen* screen = owner ? owner->screen() : form.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect workArea = screen->availableGeometry();
    QMargins frame = FrameMargins(form);
    // With no frame known yet for the form, the owner's margins stand in, so the outer size still
    // counts a frame.
    if (frame.isNull() && owner)
        frame = FrameMargins(*owner);
    const QRect reference = owner && owner->isVisible() ? owner->frameGeometry() : workArea;
    // form.size() is the client size; it is grown to the outer size here and shrunk back by the
    // same margins before resize.
    const QSize outer = form.size().grownBy(frame);
    const QRect placed = CentredFrame(outer, reference, workArea);
    if (placed.size() != outer)
        form.resize(placed.size().shrunkBy(frame));
    // A top-level window's position is that of its frame.
    form.move(placed.topLeft());
}
