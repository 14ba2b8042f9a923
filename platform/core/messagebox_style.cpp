#include "platform/core/messagebox_style.h"

namespace {

std::vector<int> ButtonsOf(UINT type)
{
    switch (type) {
    case MB_OK:
        return {IDOK};
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
        return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
        return {};
    }
}

// Cancel when the box has one; the only button of an OK box; otherwise the
// refusing button (No, Abort), which is what Qt's message box takes for Esc.
int EscapeButtonOf(UINT type)
{
    switch (type) {
    case MB_OK:
        return IDOK;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_YESNO:
        return IDNO;
    default:
        return IDCANCEL;
    }
}

MessageBoxIcon IconOf(UINT iconBits)
{
    switch (iconBits) {
    case MB_ICONHAND:
        return MessageBoxIcon::Error;
    case MB_ICONQUESTION:
        return MessageBoxIcon::Question;
    case MB_ICONEXCLAMATION:
        return MessageBoxIcon::Warning;
    case MB_ICONASTERISK:
        return MessageBoxIcon::Information;
    default:
        return MessageBoxIcon::None;
    }
}

} // namespace

MessageBoxLayout DescribeMessageBox(UINT style)
{
    MessageBoxLayout layout;
    const UINT type = style & MB_TYPEMASK;
    layout.m_Buttons = ButtonsOf(type);
    if (layout.m_Buttons.empty())
        return layout;
    layout.m_Valid = true;
    // A default past the last button falls back to the first, as in Win32.
    const size_t defaultIndex = (style & MB_DEFMASK) >> 8;
    layout.m_DefaultButton = layout.m_Buttons[defaultIndex < layout.m_Buttons.size() ? defaultIndex : 0];
    layout.m_EscapeButton = EscapeButtonOf(type);
    layout.m_Icon = IconOf(style & MB_ICONMASK);
    return layout;
}
