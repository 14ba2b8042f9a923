#pragma once
// The size of a page dialog asked for by a "qndlg<width>x<height>" page kind:
// the text after "qndlg" split at "x"; exactly two pieces give the width and
// the height (C atol of each), a value below 50 its default; anything else
// gives 700 x 550. Unscaled: the caller multiplies by the screen scale.

#include <string>

struct PageDialogSize {
    static constexpr int DefaultWidth = 700;
    static constexpr int DefaultHeight = 550;
    static constexpr int Minimum = 50;

    int m_Width = DefaultWidth;
    int m_Height = DefaultHeight;
};

// sizeText: the kind without its "qndlg" (for example "700x550").
PageDialogSize PageDialogSizeFromText(const std::string& sizeText);
