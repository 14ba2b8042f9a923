#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/hge/hge.h"
#include "scene/CSceneImage.h"

class hgeSprite;

// An image strip of ten equal cells, the digits 0 to 9 from the left, with
// one sprite per cell. The cell width is the image width / 10 (integer
// division). Texture and sprites are owned and freed together.
class CDigitStrip {
public:
    CDigitStrip();
    ~CDigitStrip();
    CDigitStrip(const CDigitStrip&) = delete;
    CDigitStrip& operator=(const CDigitStrip&) = delete;

    // Frees the old strip, then loads path; false when there is no engine
    // or the file does not load.
    bool Load(HGE* engine, const std::wstring& path);
    void Free();

    bool IsLoaded() const { return m_Image.IsLoaded(); }
    void DecodeAhead() const { m_Image.DecodeAhead(); }
    // The sprite of digit 0..9; null when not loaded.
    hgeSprite* GetDigit(int digit) const { return m_Digits[digit].get(); }
    // Sets the colour of all ten sprites.
    void SetColor(DWORD color);

private:
    CSceneImage m_Image;
    std::array<std::unique_ptr<hgeSprite>, 10> m_Digits;  // cells of m_Image's texture
};
