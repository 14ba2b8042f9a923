#pragma once
// Where the balloon hint of a table position points, in the client
// coordinates of the panel that holds the card table. Positions: 0 bottom,
// 1 right, 2 top, 3 left. The balloon's half width is estimated from the
// longer of title and text in GBK bytes, 6 pixels per byte; the table's text
// size counts at least MinimumSceneTextSize. Divisions truncate toward zero.

#include <QPoint>

#include <optional>
#include <string>

inline constexpr int MinimumSceneTextSize = 14;

// Half of (L * 6 + 10), L the larger GBK byte length of title and text.
int SeatHintHalfWidth(const std::wstring& title, const std::wstring& text);

// Nothing for a position outside 0..3.
std::optional<QPoint> SeatHintAnchor(int position, int panelWidth, int panelHeight, int sceneTextSize,
                                     const std::wstring& title, const std::wstring& text);
