#pragma once

#include <string>

#include "platform/core/win32.h"

class HGE;

// The laid-out text of a button's hover tip: one line in one face, size and
// colour, measured when it is laid out and drawn with an alpha.
class ITipText {
public:
    virtual ~ITipText() = default;

    // Replaces the text: one segment of text at size pixels in colour
    // (0xAARRGGBB), not bold, not italic.
    virtual void Layout(HGE* engine, const std::wstring& text, int size, DWORD color, bool antialias,
                        const std::wstring& face) = 0;
    virtual void Clear() = 0;
    // The measured size of the laid-out text in pixels.
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // Draws with its top-left corner at (x, y), alpha 0..255.
    virtual void Render(int x, int y, int alpha) = 0;
};
