/*
 * Handles seven page, link and notice commands, each bound to a member through a small adapter
 * that drops the command name and connection. PagePath builds a per-user file name for a page,
 * which then goes to the lobby's ad browser or page dialog. Other commands store the document in
 * client data, set fields on the own player, or show it indented through StyledJson. Only
 * "reportsvrinfo" gets a writable copy, because it edits the document before showing it.
 */
#include "client/main/CPageCommands.h"

#include "client/main/CClientData.h"
#include "client/main/CJsonDispatcher.h"
#include "client/main/CPlayerList.h"
#include "client/main/CommandFields.h"
#include "client/main/ILobbyServices.h"
#include "client/main/ITableServices.h"
#include "client/main/PageDialogSize.h"
#include "client/main/ScreenScale.h"
#include "platform/core/messagebox_style.h"
#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/textconv.h"
#include "util/textfile.h"

#include <json/value.h>
#include <json/writer.h>

#include <cstdio>
#include <optional>
#include <sstream>

namespace {

bool BeginsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string StyledJson(const Json::Value& document)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, document);
}

CPageCommands::CPageCommands(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby)
    : m_Data(data), m_Players(players), m_Table(table), m_Lobby(lobby)
{
}

void CPageCommands::RegisterWith(CJsonDispatcher& dispatcher)
{
    // bind turns a pointer to a one-argument member into the dispatcher's three-argument callback.
    // The callbacks capture this, so this object must outlive the dispatcher's use of them.
    const auto bind = [this](void (CPageCommands::*handler)(const Json::Value&)) {
        return [this, handler](const std::string&, const Json::Value& command, IClientSocket*) {
            (this->*handler)(command);
        };
    };
    dispatcher.Register("html", bind(&CPageCommands::OnJsonHtml));
    dispatcher.Register("OpenURL", bind(&CPageCommands::OnJsonOpenURL));
    dispatcher.Register("energymarket", bind(&CPageCommands::OnJsonEnergyMarket));
    dispatcher.Register("analyzeset", bind(&CPageCommands::OnJsonAnalyzeSet));
    dispatcher.Register("referrer", bind(&CPageCommands::OnJsonReferrer));
    dispatcher.RegisterOwnCopy("reportsvrinfo", [this](const std::string&, Json::Value& command, IClientSocket*) {
        OnJsonReportSvrInfo(command);
    });
    dispatcher.Register("admin_status", bind(&CPageCommands::OnJsonAdminStatus));
}

std::wstring CPageCommands::PagePath(uint32_t uid, const std::string& fileName)
{
    // The name comes from the server: one plain name inside the client's
    // folder, never a way to write or delete elsewhere.
    const std::string folder = NativePath(GetAppDataFolder() + L"kavrelL");
    // A name with a separator or a drive colon is refused first. SafeChildPath must then accept
    // the bare name inside the folder before the prefixed name is built.
    if (fileName.find_first_of("/\\:") != std::string::npos || !SafeChildPath(folder, fileName))
        return {};
    // Example: uid 42 and "a.html" give <folder>/u42_a.html. An empty result means no page is
    // written.
    const std::optional<std::string> path = SafeChildPath(folder, "u" + std::to_string(uid) + "_" + fileName);
    return path ? Utf8ToWide(*path) : std::wstring();
}

void CPageCommands::OnJsonHtml(const Json::Value& command)
{
    const std::string mode = qnp::JsonString(command, "mode");
    const bool ad = mode == AdMode;
    const bool dialog = BeginsWith(mode, DialogModePrefix);
    if (!ad && !dialog)
        return;
    // Only one page dialog at a time: a second dialog page is dropped before anything is written.
    if (dialog && m_Lobby.IsWebDialogOpen())
        return;
    const std::wstring file = PagePath(m_Players.m_Self->m_Uid, qnp::JsonString(command, "filename"));
    if (file.empty()) {
        Log(4, "A page with an unsafe file name is ignored");
        return;
    }
    const bool written = WriteTextFile(Utf8ToWide(qnp::JsonString(command, "html")), file, kTextUtf8, true);
    if (ad) {
        if (written)
            m_Lobby.NavigateAdBrowser(file);
        m_Data.m_TempFiles.insert(file);
        return;
    }
    if (!written)
        return;
    ShowPageDialog(file, mode, command);
    // ShowPageDialog returns after the dialog's nested loop, so the page is deleted once it has
    // been shown.
    std::remove(NativePath(file).c_str());
}

void CPageCommands::ShowPageDialog(const std::wstring& file, const std::string& mode, const Json::Value& command)
{
    // The text after "qndlg" gives the base size: "qndlg800x600" passes "800x600".
    const PageDialogSize asked = PageDialogSizeFromText(mode.substr(std::string(DialogModePrefix).size()));
    const CScreenScale scale(m_Lobby.GetScreenDpi());
    int width = scale.Scale(asked.m_Width);
    int height = scale.Scale(asked.m_Height);
    const Json::Value& size = qnp::JsonMember(command, "size");
    // "size" is a percentage that replaces the scaled size: 50 on a 1600 x 900 main window gives
    // 800 x 450.
    if (!size.isNull() && qnp::JsonIsInteger(size)) {
        const double fraction = static_cast<double>(size.asInt64()) * 0.01;
        width = static_cast<int>(m_Lobby.GetMainWindowWidth() * fraction);
        height = static_cast<int>(m_Lobby.GetMainWindowHeight() * fraction);
    }
    m_Lobby.RunWebDialog(ILobbyServices::WebContent::Url, file, width, height);
}

void CPageCommands::OnJsonOpenURL(const Json::Value& command)
{
    if (qnp::JsonString(command, "type") != "qrcode")
        return;
    const CScreenScale scale(m_Lobby.GetScreenDpi());
    const int width = scale.Scale(static_cast<int>(qnp::JsonInt64(command, "width")));
    const int height = scale.Scale(static_cast<int>(qnp::JsonInt64(command, "height")));
    m_Lobby.RunWebDialog(ILobbyServices::WebContent::Url, Utf8ToWide(qnp::JsonString(command, "url")), width,
                         height);
}

void CPageCommands::OnJsonEnergyMarket(const Json::Value& command)
{
    // Its own command, also inside a batch (never the batch's text).
    m_Data.m_EnergyMarket = command;
}

void CPageCommands::OnJsonAnalyzeSet(const Json::Value& command)
{
    if (const std::optional<int64_t> set = CommandInteger(command, "set"))
        m_Data.m_Usage.m_ReportPending = *set != 0 ? 1 : 0;
}

void CPageCommands::OnJsonReferrer(const Json::Value& command)
{
    CGameData& own = m_Players.m_Self->m_GameData;
    // StoreField gets an empty optional when the key is missing or not an integer.
    StoreField(own.m_Items[CGameData::Referrer], CommandInteger(command, "score"));
    StoreField(own.m_Items[CGameData::ReferrerMonth], CommandInteger(command, "scoremonth"));
}

void CPageCommands::OnJsonReportSvrInfo(Json::Value& command)
{
    if (qnp::JsonString(command, "getmode") != "once")
        return;
    // The two long process reports are not shown.
    command["proc_meminfo"] = "...";
    command["proc_self_status"] = "...";
    m_Lobby.ShowMessageBox(MB_OK | MB_ICONINFORMATION, 0, L"SvrInfo", Utf8ToWide(StyledJson(command)));
}

void CPageCommands::OnJsonAdminStatus(const Json::Value& command)
{
    // The chat box is looked up on each call, so the text goes to whichever chat box is active at
    // that moment.
    m_Lobby.AppendRichText(m_Table.ActiveChatBox(), 0, Utf8ToWide(StyledJson(command)), false, false, false, false);
}
