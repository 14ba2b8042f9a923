/*
 * Runs the table's account and settings commands: logging in again, changing the password, the
 * user settings, and the requests for the ranking list, the own details, the own save list and
 * leaving. Each command reads the client data and the player list through the context. When a
 * command opens a lobby dialog, it checks the game socket again after the dialog returns, because
 * the dialog's loop can change the socket. Requests leave as JSON through SendJson, as a binary
 * protocol request, or as a file request. Logging in again and changing the password each add one
 * to a usage counter.
 */
#include "client/table/CTableAccountCommands.h"

#include "client/main/CClientData.h"
#include "client/main/CGameArea.h"
#include "client/main/CKeyValueDB.h"
#include "client/main/CPlayerList.h"
#include "client/main/CStartupLogin.h"
#include "client/main/CUsageRecord.h"
#include "client/main/FileRequests.h"
#include "client/main/ILobbyServices.h"
#include "client/main/JsonToString.h"
#include "client/table/CTableServices.h"
#include "client/table/UsageReport.h"
#include "platform/core/messagebox_style.h"
#include "platform/net/IClientSocket.h"
#include "qnp/log.h"
#include "qnp/messages_login.h"
#include "scene/CHWAButton.h"
#include "scene/CHgeWindow.h"
#include "scene/CHgeData.h"
#include "util/format.h"
#include "util/textconv.h"

#include <json/value.h>

#include <string_view>

namespace {

// These are indices into the usage counters. The static_asserts tie each index to its counter
// name, so a reordered name table stops the build.
constexpr int ReloginCounter = 16;
constexpr int ChangePasswordCounter = 19;
static_assert(std::string_view(UsageCounterNames[ReloginCounter]) == "dlg_relogin");
static_assert(std::string_view(UsageCounterNames[ChangePasswordCounter]) == "dlg_chgpwd");

// The stored settings must lie in 0..3 for the adversary level and 0..2 for both looks.
// ShowUserSettings replaces any value outside these ranges with its default before the dialog
// shows it.
constexpr int AdversaryLevelMax = 3;
constexpr int LookMax = 2;
constexpr int DefaultAdversaryLevel = 0;
constexpr int DefaultLobbyLook = 2;
constexpr int DefaultTableLook = 1;

uint16_t PortOrZero(int port)
{
    // A port outside 1..65535 becomes 0 instead of wrapping in the cast. For example, 443 stays
    // 443, while 70000 gives 0 instead of 4464.
    return port >= 1 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
}

// The uid as "%d" writes it.
std::wstring UidText(uint32_t uid)
{
    // The signed cast makes a uid of 4294967295 give "-1".
    return std::to_wstring(static_cast<int32_t>(uid));
}

void BringIntoRange(int& value, int maximum, int fallback)
{
    // Only values outside 0..maximum are replaced. For example, a lobby look of 5 with maximum 2
    // becomes the fallback 2, and 1 stays 1.
    if (value < 0 || value > maximum)
        value = fallback;
}

}  // namespace

CTableAccountCommands::CTableAccountCommands(CTableContext& context, CTableServices& table)
    : m_Context(context), m_Table(table)
{
}

bool CTableAccountCommands::CanAskServer() const
{
    // This dereferences players.m_Self, so it must be set before any command calls it.
    const CClientData& data = m_Context.clientData;
    return data.m_Online && data.m_GameSocket && data.m_GameSocket->IsConnected() &&
           !m_Context.players.m_Self->ShowName().empty();
}

void CTableAccountCommands::SendJson(const Json::Value& message)
{
    if (IClientSocket* game = m_Context.clientData.m_GameSocket)
        game->SendJSON(0, JsonToString(message));
}

bool CTableAccountCommands::Relogin(bool reloginFlag)
{
    // The flag is passed straight to the lobby's dialog; the dialog's loop may run packets before
    // it returns.
    const LoginDialogResult answer = m_Context.lobby.RunReloginDialog(reloginFlag);
    if (!answer.m_Ok)
        return false;
    // The dialog's loop ran packets: the connection and the account are read
    // now.
    CClientData& data = m_Context.clientData;
    CPlayerList& players = m_Context.players;
    IClientSocket* game = data.m_GameSocket;
    // With no socket nothing can reconnect, so the result is false even though the dialog was
    // accepted.
    if (!game)
        return false;
    if (game->IsConnected() && data.m_Online) {
        CPlayer& self = *players.m_Self;
        // The typed name counts as the same account when it equals either the display name or the
        // uid's text.
        const bool sameUser = answer.m_UserName == self.ShowName() || answer.m_UserName == UidText(self.m_Uid);
        if (sameUser && answer.m_AreaName == data.m_AreaName)
            return true;
    }
    // Only a login that really reconnects is counted; the early returns above are not.
    ++data.m_Usage.m_Counters[ReloginCounter];
    // The pending report is sent and the counters are reset. FlushWait comes before Close, so the
    // report is on the wire before the connection goes down.
    if (data.m_Usage.m_ReportPending != 0) {
        // The report leaves before the connection closes.
        game->SendJSON(0, BuildUsageReport(data.m_Usage));
        ResetUsageCounters(data.m_Usage);
        game->FlushWait();
    }
    game->Close(false);
    // The flag is set to online at once, although the new connection is only started below.
    data.m_Online = true;
    data.m_AreaName = answer.m_AreaName;
    const bool guest = answer.m_AreaName == GuestAreaName;
    players.m_Guest = guest;
    // A guest keeps no name or password, and remembering is switched off.
    if (guest) {
        data.m_UserName.clear();
        data.m_Password.clear();
        data.m_RememberPwd = false;
    } else {
        data.m_UserName = answer.m_UserName;
        data.m_Password = answer.m_Password;
        data.m_RememberPwd = answer.m_RememberPwd;
    }
    // The area list is loaded afresh each time. An area name that is not found falls back to the
    // first entry.
    CGameArea areas;
    LoadGameAreaList(data, areas);
    std::string host;
    int port = 0;
    if (guest) {
        host = areas.GetAnonymousHost();
        port = areas.GetAnonymousPort();
    } else {
        int index = areas.FindArea(answer.m_AreaName);
        if (index < 0)
            index = 0;
        host = areas.GetHost(index);
        port = areas.GetPort(index);
    }
    // Only the host, the port and the guest flag are logged, never the credentials.
    Log(6, "Logging in again: connecting to %s port %d%s", host, port, guest ? " as a guest" : "");
    game->Connect(host, PortOrZero(port));
    // True means the connect was started; its outcome arrives later through the socket.
    return true;
}

void CTableAccountCommands::ChangePassword()
{
    // A guest gets a box that closes by itself after GuestPasswordBoxTimeoutMs (10 s), and nothing
    // is sent.
    if (m_Context.players.m_Guest) {
        m_Context.lobby.ShowMessageBox(MB_ICONEXCLAMATION, GuestPasswordBoxTimeoutMs, L"修改密码",
                                       L"当前模式不能修改密码。");
        return;
    }
    if (!CanAskServer())
        return;
    const ChangePasswordDialogResult answer =
        m_Context.lobby.RunChangePasswordDialog(m_Context.players.m_Self->ShowName());
    if (!answer.m_Ok)
        return;
    CClientData& data = m_Context.clientData;
    // The counter and the stored new password are set before the socket check, so both change even
    // when nothing can be sent.
    ++data.m_Usage.m_Counters[ChangePasswordCounter];
    data.m_NewPassword = answer.m_NewPassword;
    qnp::CReqChangePwd request;
    request.reserved = 0;
    request.uid = m_Context.players.m_Self->m_Uid;
    // Both passwords go to the server as UTF-8.
    request.oldPassword = WideToUtf8(answer.m_OldPassword);
    request.newPassword = WideToUtf8(answer.m_NewPassword);
    // The connection may have closed while the dialog was open.
    IClientSocket* game = data.m_GameSocket;
    if (game && game->IsConnected())
        game->SendProtocol(request);
}

void CTableAccountCommands::CountSettingsReminder()
{
    // The counter changes only while the button exists and shows its badge.
    CHWAButton* button = CHWAButton::FromWindow(m_Context.hgeData.m_Buttons[CHgeData::ButtonUserSet]);
    if (!button || !button->IsIconShown())
        return;
    if (CKeyValueDB* store = m_Context.keyValueDB) {
        // The key is formatted with the uid cast to signed, so each user has their own count. A
        // missing key starts from 0, and each call adds 1.
        const std::string key =
            FormatString(CKeyValueDB::KEY_REMIND_USER_SET, static_cast<int32_t>(m_Context.players.m_Self->m_Uid));
        store->SetInt64(key, store->GetInt64(key, 0) + 1);
    }
    // The badge is hidden even when there is no store to count in.
    button->ShowIcon(false);
}

void CTableAccountCommands::ShowUserSettings()
{
    CountSettingsReminder();
    CClientData& data = m_Context.clientData;
    // The values are clamped first, so the dialog shows valid values and the comparison below uses
    // them. For example, a stored level of 7 shows as 0; if the user keeps 0, no request is sent,
    // because the data now holds 0 too.
    BringIntoRange(data.m_AdversaryLevel, AdversaryLevelMax, DefaultAdversaryLevel);
    BringIntoRange(data.m_LobbyLook, LookMax, DefaultLobbyLook);
    BringIntoRange(data.m_TableLook, LookMax, DefaultTableLook);
    UserSettingsValues shown;
    shown.m_AdversaryLevel = data.m_AdversaryLevel;
    shown.m_LobbyLook = data.m_LobbyLook;
    shown.m_TableLook = data.m_TableLook;
    shown.m_Sound = data.m_SoundOn;
    const UserSettingsDialogResult answer = m_Context.lobby.RunUserSettingsDialog(shown);
    if (!answer.m_Ok)
        return;
    const UserSettingsValues& chosen = answer.m_Values;
    // Sound is stored locally at once and is never sent to the server.
    if (chosen.m_Sound != data.m_SoundOn) {
        data.m_SoundOn = chosen.m_Sound;
        if (m_Context.keyValueDB)
            m_Context.keyValueDB->SetBool(CKeyValueDB::KEY_PLAY_SOUND, chosen.m_Sound);
    }
    // Compared with the values as they are now; the server's "alts" answer
    // stores the new ones.
    if (chosen.m_AdversaryLevel != data.m_AdversaryLevel || chosen.m_LobbyLook != data.m_LobbyLook ||
        chosen.m_TableLook != data.m_TableLook) {
        Json::Value request(Json::objectValue);
        request["proto"] = "alts";
        request["v"] = chosen.m_AdversaryLevel;
        request["ll"] = chosen.m_LobbyLook;
        request["tl"] = chosen.m_TableLook;
        SendJson(request);
    }
}

void CTableAccountCommands::RequestRankingList()
{
    // An admin holding the Control key gets the backup list instead of the normal one.
    const bool backup = m_Context.players.IsSelfAdmin() && m_Context.lobby.IsControlKeyDown();
    const std::string name = backup ? "_BACKUP_RANKINGLIST_" : "_RANKINGLIST_";
    CClientData& data = m_Context.clientData;
    IClientSocket* game = data.m_GameSocket;
    if (!game || !game->IsConnected())
        return;
    // Each request takes a new serial from the client data.
    RequestFileData(data, game, static_cast<uint32_t>(data.NextRequestSerial()), name, "");
}

void CTableAccountCommands::TargetSelf()
{
    CPlayer& self = *m_Context.players.m_Self;
    // The answer's target is set to the own player before the request leaves.
    m_Context.clientData.m_AskedUid = self.m_Uid;
    m_Context.clientData.m_AskedName = self.ShowName();
}

void CTableAccountCommands::RequestUserDetails()
{
    if (!CanAskServer())
        return;
    TargetSelf();
    Json::Value request(Json::objectValue);
    request["proto"] = "req_user_details";
    // Json::UInt keeps uids above the signed range positive in the JSON.
    request["destuid"] = Json::UInt(m_Context.players.m_Self->m_Uid);
    SendJson(request);
}

void CTableAccountCommands::RequestSaveList()
{
    if (!CanAskServer())
        return;
    TargetSelf();
    Json::Value request(Json::objectValue);
    request["proto"] = "reqsavelist";
    request["uid"] = Json::UInt(m_Context.players.m_Self->m_Uid);
    SendJson(request);
}

void CTableAccountCommands::LeaveTable()
{
    const CPlayerList& players = m_Context.players;
    Json::Value request(Json::objectValue);
    // Exactly one of three cases applies. At a table, the request is leave_table. With a non-zero
    // master uid, it is reqlook with uid 0. Otherwise an error box with no timeout is shown and
    // nothing is sent.
    if (players.InTable()) {
        request["proto"] = "leave_table";
    } else if (players.m_MasterUid != 0) {
        request["proto"] = "reqlook";
        request["uid"] = 0;
    } else {
        m_Context.lobby.ShowMessageBox(MB_ICONHAND, 0, L"za", L"Leave fail.");
        return;
    }
    SendJson(request);
}
