/*
 * Sorts a link of the page dialog into one action: the prefix tests run first, and only a link
 * without a known prefix is judged by the caller's flags.
 */
#include "client/lobby/WebDialogLinks.h"

#include "client/lobby/LoginPageLinks.h"
#include "client/main/ScreenScale.h"

namespace {

bool BeginsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

WebDialogLink ClassifyWebDialogLink(const std::wstring& url, bool newWindow, bool webAddress, bool localPage,
                                    int dpi)
{
    WebDialogLink link;
    if (BeginsWith(url, L"qn:"))
        return link;
    // 8 is the length of "qnclose:", so "qnclose:ok" leaves "ok" as the result.
    if (BeginsWith(url, L"qnclose:")) {
        link.m_Action = WebDialogLinkAction::Close;
        link.m_Result = url.substr(8);
        return link;
    }
    if (BeginsWith(url, L"iwhttp")) {
        const SizedLink sized = ParseSizedLink(url.substr(6));
        if (!sized.m_Valid || sized.m_Width <= 0 || sized.m_Height <= 0)
            return link;
        const CScreenScale scale(dpi);
        link.m_Action = WebDialogLinkAction::NestedDialog;
        link.m_Url = sized.m_Url;
        link.m_Width = scale.Scale(sized.m_Width);
        link.m_Height = scale.Scale(sized.m_Height);
        return link;
    }
    // newWindow counts only for web addresses, so a local page with target="_blank" still
    // navigates in the dialog. A link with neither flag keeps Ignore.
    if (webAddress)
        link.m_Action = newWindow ? WebDialogLinkAction::DesktopBrowser : WebDialogLinkAction::Navigate;
    else if (localPage)
        link.m_Action = WebDialogLinkAction::Navigate;
    return link;
}
