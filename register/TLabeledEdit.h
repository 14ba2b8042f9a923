#pragma once
// An edit with its caption label on the left, as the registration form lays
// its fields out: the label ends three pixels before the edit and is
// centred on it vertically. The label is a sibling of the edit (same
// parent), so it can stand outside the edit's rectangle.

#include <QLabel>
#include <QLineEdit>

#include <functional>

class TLabeledEdit final : public QLineEdit {
public:
    // Placed at left,top with the given size inside parent.
    TLabeledEdit(QWidget* parent, const QString& label, int left, int top, int width, int height);

    QLabel* EditLabel = nullptr;  // child of the edit's parent

    // Places the label again (after a font change).
    void PlaceLabel();
};

// A picture the player can click (the captcha): a hand cursor over it and a
// handler for the click.
class TImage final : public QLabel {
public:
    explicit TImage(QWidget* parent);

    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
