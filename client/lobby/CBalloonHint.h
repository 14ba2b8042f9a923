#pragma once
// A balloon hint: a small pop-up with a bold title and a text, its pointer
// at a given screen point, hidden again after a given time. The balloon
// never takes the focus. Widgets belong to the balloon. UI thread only.

#include <QPainterPath>
#include <QWidget>

class QLabel;
class QTimer;

class CBalloonHint : public QWidget {
public:
    explicit CBalloonHint(QWidget* owner);

    void SetTitle(const QString& title);
    void SetDescription(const QString& text);
    // 0: stays until shown again or hidden.
    void SetHideAfter(int milliseconds) { m_HideAfter = milliseconds; }
    // Shows the balloon with its pointer at point (screen coordinates).
    void ShowHint(const QPoint& point);

    QLabel* TitleLabel = nullptr;
    QLabel* TextLabel = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The rounded body with its pointer on the top edge, in the balloon's
    // own coordinates.
    QPainterPath Outline() const;

    static constexpr int PointerHeight = 10;
    int m_HideAfter = 0;
    QTimer* m_HideTimer = nullptr;
};
