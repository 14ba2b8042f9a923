#pragma once

#include <cstdint>
#include <string>

#include "scene/CDigitStrip.h"
#include "scene/CHWAPicture.h"

// A number shown with digits cut from one image strip of ten equal cells,
// 0 to 9 from the left. The owner window takes the size of the digits shown.
// Pixel snap is on.
//
// The widget must be attached before LoadDigits.
class CGDigital : public CHWAPicture {
public:
    CGDigital();
    ~CGDigital() override;

    // The window's behaviour as a digit strip; null when it is none.
    static CGDigital* FromWindow(CHgeWindow* window);

    // Frees the old strip, loads the new one and shows 0; true when it loaded.
    bool LoadDigits(const std::wstring& path);
    // Decodes the loaded digits ahead of the first frame that shows them.
    void DecodeAhead() const;
    void FreeDigits();
    // Shows |n| (the most negative int included). Without loaded digits the
    // window is sized 0 x 0.
    void SetNumber(int n);
    void SetShowZero(bool show) { m_ShowZero = show; }
    // The value shown, in decimal.
    const std::string& GetDigitText() const { return m_DigitText; }

    void Render() override;

private:
    CDigitStrip m_Digits;
    int64_t m_Value = 0;  // never negative
    std::string m_DigitText = "0";
    bool m_ShowZero = true;
};
