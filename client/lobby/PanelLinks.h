#pragma once
// How the main window's two page panels take a link before navigating:
// cwbAD (the server's page under the account buttons) and cwbMatchInfo (the
// match-information page over the chat boxes). The link is read as the page
// wrote it, case-sensitive, from its first character:
//
//   "qn:" + a command word of the panel   the command runs; no navigation
//                                         (cwbAD: "about_dw" the level list,
//                                         "energy_market" the energy market;
//                                         cwbMatchInfo: "MATCHINFO" the match
//                                         list)
//   any other "qn:" link                  no navigation, nothing else
//   "qndlg" kind-rest ":" path            no navigation; "html/" + path is
//                                         requested from the server under the
//                                         kind "qndlg" + kind-rest (for
//                                         example "qndlg800x600"), and shown
//                                         in a page dialog once it arrives
//   "qndlg" without ":"                   no navigation, nothing else
//   anything else                         the panel navigates
//
// Window-free.

#include <string>

enum class PagePanel { Ad, MatchInfo };

enum class PanelCommand { None, LevelList, EnergyMarket, MatchList };

struct PanelLinkAction {
    bool m_Cancel = false;  // the panel does not navigate
    PanelCommand m_Command = PanelCommand::None;
    // Non-empty: the file to request (UTF-8) and the kind it is requested
    // under.
    std::string m_FilePath;
    std::string m_FileKind;
};

PanelLinkAction ClassifyPanelLink(PagePanel panel, const std::wstring& url);
