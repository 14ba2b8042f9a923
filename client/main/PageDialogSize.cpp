/*
 * Parses "<width>x<height>". "800x30" keeps 800 but replaces the too-small height with 550, not
 * with Minimum; "800" alone or "1x2x3" gives 700 x 550.
 */
#include "client/main/PageDialogSize.h"

#include <vector>

#include "util/numbers.h"
#include "util/strings.h"

PageDialogSize PageDialogSizeFromText(const std::string& sizeText)
{
    PageDialogSize size;
    std::vector<std::string> pieces;
    SplitString(sizeText, "x", pieces);
    if (pieces.size() != 2)
        return size;
    size.m_Width = ParseLeadingInt32(pieces[0]);
    size.m_Height = ParseLeadingInt32(pieces[1]);
    if (size.m_Width < PageDialogSize::Minimum)
        size.m_Width = PageDialogSize::DefaultWidth;
    if (size.m_Height < PageDialogSize::Minimum)
        size.m_Height = PageDialogSize::DefaultHeight;
    return size;
}
