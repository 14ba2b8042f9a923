#pragma once

#include <string>

// The text written on the table's background.
struct CDesktopBGMsg {
    std::wstring m_Text;
    // Drawn instead of the text when not empty.
    std::wstring m_DisplayText;
    // An installed face, chosen by CHgeData::ChooseFontFace.
    std::wstring m_Face;
    // Above 0 a pixel size; below 0 the root window's height divided by
    // -size; 0 automatic, from the text's length.
    int m_Size = 0;
    // ARGB; 0 means 0x3FFFFFFF.
    int m_Color = 0;
};
