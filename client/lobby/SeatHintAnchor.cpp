/*
 * Computes the point, inside the card-table panel, at which a seat's balloon hint is anchored,
 * with one fixed formula per table side. The left and right anchors are moved inward by an
 * estimated half width of the balloon, so it stays inside the panel. Example: a 4-byte text with a
 * shorter title gives a half width of (4 × 6 + 10) / 2 = 17.
 */
#include "client/lobby/SeatHintAnchor.h"

#include "util/textconv.h"

#include <algorithm>

int SeatHintHalfWidth(const std::wstring& title, const std::wstring& text)
{
    const auto length =
        static_cast<int>(std::max(WideToAnsi(title).size(), WideToAnsi(text).size()));
    return (length * 6 + 10) / 2;
}

std::optional<QPoint> SeatHintAnchor(int position, int panelWidth, int panelHeight, int sceneTextSize,
                                     const std::wstring& title, const std::wstring& text)
{
    // A smaller scene text size is raised to the minimum before any offset is computed.
    const int m = std::max(sceneTextSize, MinimumSceneTextSize);
    const int w = panelWidth;
    const int h = panelHeight;
    switch (position) {
    case 0: return QPoint(w / 2, h - m - 4);
    case 1: return QPoint(w - SeatHintHalfWidth(title, text) - m - 24, h / 2 - 5);
    case 2: return QPoint(w / 2, m + 4);
    case 3: return QPoint(m + SeatHintHalfWidth(title, text) + 4, h / 2 - 5);
    default: return std::nullopt;
    }
}
