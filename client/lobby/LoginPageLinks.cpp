#include "client/lobby/LoginPageLinks.h"

#include "util/numbers.h"
#include "util/strings.h"
#include "util/textconv.h"

#include <vector>

namespace {

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix)
{
    // Only ASCII A–Z are lowered, and the prefix must already be lower case.
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        wchar_t c = text[i];
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

}  // namespace

SizedLink ParseSizedLink(const std::wstring& afterPrefix)
{
    SizedLink link;
    const size_t colon = afterPrefix.find(L':');
    if (colon == std::wstring::npos)
        return link;
    link.m_Valid = true;
    // substr keeps the colon: "800x600:a/b" gives "http:a/b".
    link.m_Url = L"http" + afterPrefix.substr(colon);
    const std::string size = WideToUtf8(afterPrefix.substr(0, colon));
    const size_t x = size.find('x');
    const std::string first = size.substr(0, x);
    // "800x600" gives width 800 and height 600; with no 'x', first is the whole size part and the
    // height stays 0.
    link.m_Width = first.empty() ? 0 : ParseLeadingInt32(first);
    if (x != std::string::npos)
        link.m_Height = ParseLeadingInt32(size.substr(x + 1));
    // A missing or non-positive height takes the width, so "300:..." gives 300 x 300.
    if (link.m_Height < 1)
        link.m_Height = link.m_Width;
    return link;
}

LoginLinkAction ClassifyLoginLink(const std::wstring& url, bool isLocalPage)
{
    // rfind at position 0 is a case-sensitive prefix test, unlike the http test below.
    if (url.rfind(L"iwhttp", 0) == 0)
        return LoginLinkAction::WebDialog;
    if (StartsWithNoCase(url, L"http://") || StartsWithNoCase(url, L"https://"))
        return LoginLinkAction::DesktopBrowser;
    if (isLocalPage)
        return LoginLinkAction::Navigate;
    return LoginLinkAction::Ignore;
}
