/*
 * Classifies a link clicked in one of the two page panels. A "qn:" link is cancelled and its word
 * looked up among the panel's commands. A "qndlg" link is cancelled and split at its first colon
 * into a request kind and an "html/" file path. Every other link is left to navigate.
 */
#include "client/lobby/PanelLinks.h"

#include "util/textconv.h"

namespace {

constexpr std::wstring_view CommandScheme = L"qn:";
constexpr std::wstring_view DialogScheme = L"qndlg";

// Each panel knows only its own words; an unknown word gives None, and the link stays cancelled.
PanelCommand CommandOf(PagePanel panel, std::wstring_view word)
{
    if (panel == PagePanel::Ad) {
        if (word == L"about_dw")
            return PanelCommand::LevelList;
        if (word == L"energy_market")
            return PanelCommand::EnergyMarket;
    } else if (word == L"MATCHINFO") {
        return PanelCommand::MatchList;
    }
    return PanelCommand::None;
}

}  // namespace

PanelLinkAction ClassifyPanelLink(PagePanel panel, const std::wstring& url)
{
    PanelLinkAction action;
    const std::wstring_view link(url);
    if (link.starts_with(CommandScheme)) {
        action.m_Cancel = true;
        action.m_Command = CommandOf(panel, link.substr(CommandScheme.size()));
        return action;
    }
    if (link.starts_with(DialogScheme)) {
        action.m_Cancel = true;
        const size_t colon = link.find(L':');
        if (colon == std::wstring_view::npos)
            return action;
        // The kind keeps the "qndlg" prefix: "qndlg800x600:a.html" gives kind "qndlg800x600" and
        // path "html/a.html".
        action.m_FileKind = WideToUtf8(std::wstring(link.substr(0, colon)));
        action.m_FilePath = "html/" + WideToUtf8(std::wstring(link.substr(colon + 1)));
    }
    return action;
}
