#pragma once
// The page, link and server-notice commands of the JSON dispatcher. None
// answers the server.
//
//   "html"          a page the server sends, written as
//                   <data>/kavrelL/u<own uid>_<"filename"> (UTF-8 with its
//                   mark). Mode "ad": the advertisement browser shows it
//                   when written; it joins the temporary files either way.
//                   Mode "qndlg<w>x<h>" while no page dialog is open: shown
//                   in a page dialog of w x h (PageDialogSize.h) times the
//                   screen scale, or "size" percent of the main window when
//                   "size" is given, then deleted. Any other mode: nothing.
//                   "filename" must be one plain name (no separator, ":",
//                   "." or ".."), else nothing is written or shown; a page
//                   that could not be written is neither shown nor deleted.
//   "OpenURL"       "type" "qrcode": a page dialog on "url", "width" x
//                   "height" times the scale (whether or not one is open)
//   "energymarket"  its own document kept for the shop page
//   "analyzeset"    the usage report's pending flag := "set" != 0
//   "referrer"      the own referrer points ("score", "scoremonth")
//   "reportsvrinfo" "getmode" "once": its copy with "proc_meminfo" and
//                   "proc_self_status" set to "...", indented, in a box
//                   "SvrInfo"
//   "admin_status"  the document, indented, in black in the chat box on show
//
// A key of the wrong kind (or a negative unsigned value) leaves its field as
// it was; the rest of the command still applies.
//
// UI thread only. Dialogs and boxes run nested loops; nothing read before one
// is trusted after it.

#include <string>

class CClientData;
class CJsonDispatcher;
class CPlayerList;
class ILobbyServices;
class ITableServices;

namespace Json {
class Value;
}

// The document written by jsoncpp's indenting writer (three spaces, UTF-8
// kept unescaped).
std::string StyledJson(const Json::Value& document);

class CPageCommands {
public:
    static constexpr const char* AdMode = "ad";
    static constexpr const char* DialogModePrefix = "qndlg";

    CPageCommands(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby);

    // Registers the seven commands ("reportsvrinfo" with its own copy).
    void RegisterWith(CJsonDispatcher& dispatcher);

    void OnJsonHtml(const Json::Value& command);
    void OnJsonOpenURL(const Json::Value& command);
    void OnJsonEnergyMarket(const Json::Value& command);
    void OnJsonAnalyzeSet(const Json::Value& command);
    void OnJsonReferrer(const Json::Value& command);
    void OnJsonReportSvrInfo(Json::Value& command);
    void OnJsonAdminStatus(const Json::Value& command);

    // <data>/kavrelL/u<uid>_<fileName>; empty when fileName is not one plain
    // name.
    static std::wstring PagePath(uint32_t uid, const std::string& fileName);

private:
    void ShowPageDialog(const std::wstring& file, const std::string& mode, const Json::Value& command);

    CClientData& m_Data;
    CPlayerList& m_Players;
    ITableServices& m_Table;
    ILobbyServices& m_Lobby;
};
