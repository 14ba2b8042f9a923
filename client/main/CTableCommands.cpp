/*
 * Applies the room and table commands the JSON dispatcher routes here, turning their fields into
 * the player list's room, table, seat and table-user state and into the lobby and table views that
 * show it. RegisterWith wraps each member in an adapter, so every handler receives only the
 * command object. Commands carrying a uid first pass it through CommandUnsigned, and a command
 * whose uid does not fit 32 bits changes nothing. OnTablePlayer can end an invited game through
 * LeaveInvitedTable, which sends leave_table and then blocks in a timed message box.
 */
#include "client/main/CTableCommands.h"

#include "client/main/CClientData.h"
#include "client/main/CJsonDispatcher.h"
#include "client/main/CPlayerList.h"
#include "client/main/ClientStateHelpers.h"
#include "client/main/ILobbyServices.h"
#include "client/main/ITableServices.h"
#include "client/main/CommandFields.h"
#include "client/main/JsonToString.h"
#include "platform/core/messagebox_style.h"
#include "platform/net/IClientSocket.h"
#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "util/format.h"
#include "util/textconv.h"

#include <json/value.h>

#include <string>
#include <vector>

namespace {

constexpr const wchar_t* RootWindow = L"root";
constexpr int GamePlaying = 2;

// Reads key as a 64-bit integer with 0 as the default passed, then narrows it to int for the index
// and level fields.
int JsonIntValue(const Json::Value& command, const char* key)
{
    return static_cast<int>(qnp::JsonInt64(command, key, 0));
}

}  // namespace

CTableCommands::CTableCommands(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby)
    : m_Data(data), m_Players(players), m_Table(table), m_Lobby(lobby)
{
}

void CTableCommands::RegisterWith(CJsonDispatcher& dispatcher)
{
    // The adapter captures the member pointer and ignores the command name and socket, giving all
    // handlers the dispatcher's three-argument shape.
    const auto bind = [this](void (CTableCommands::*handler)(const Json::Value&)) {
        return [this, handler](const std::string&, const Json::Value& command, IClientSocket*) {
            (this->*handler)(command);
        };
    };
    dispatcher.Register("join_room", bind(&CTableCommands::OnJoinRoom));
    dispatcher.Register("join_table", bind(&CTableCommands::OnJoinTable));
    dispatcher.Register("tb_virjf", bind(&CTableCommands::OnVirtualJf));
    dispatcher.Register("tbplayer", bind(&CTableCommands::OnTablePlayer));
    dispatcher.Register("tbplayerupd", bind(&CTableCommands::OnTablePlayerUpdate));
    dispatcher.Register("user_table_status", bind(&CTableCommands::OnUserTableStatus));
    dispatcher.Register("tbai", bind(&CTableCommands::OnTableAi));
    dispatcher.Register("roomtables", bind(&CTableCommands::OnRoomTables));
    // An empty handler, so "resplook" is consumed without any effect.
    dispatcher.Register("resplook", [](const std::string&, const Json::Value&, IClientSocket*) {});
}

void CTableCommands::OnJoinRoom(const Json::Value& command)
{
    m_Players.m_RoomIndex = JsonIntValue(command, "idx");
    m_Lobby.SetRoomTabCaption(FormatStringW(L"房间 %d", m_Players.m_RoomIndex));
}

void CTableCommands::OnJoinTable(const Json::Value& command)
{
    // A watched uid outside 32 bits would alias another player: dropped.
    const std::optional<uint32_t> lookUid = CommandUnsigned(command, "lookuid");
    // The check comes before anything changes, so a rejected join leaves the room dialog, seat and
    // pages as they were.
    if (!lookUid)
        return;
    if (m_Lobby.IsRoomDialogOpen())
        m_Lobby.CloseRoomDialog();
    const int table = JsonIntValue(command, "idx");
    int seat = JsonIntValue(command, "sitidx");
    // Example: "sitidx" 5 is logged and becomes seat 0, keeping seat-to-view mapping within the
    // four per-view arrays.
    if (seat < 0 || seat > 3) {
        Log(5, "Table seat %d is no seat; seat 0 taken", seat);
        seat = 0;
    }
    const std::wstring name = Utf8ToWide(qnp::JsonString(command, "name"));
    m_Players.m_TableIndex = table;
    m_Players.m_Seat = seat;
    m_Players.m_MasterUid = *lookUid;
    m_Players.m_Invited = false;
    m_Players.m_VirtualJf.clear();
    // Clears all four views' AI levels and uids, so nothing from the previous table survives.
    for (int view = 0; view < 4; ++view) {
        m_Players.m_SeatAiLevel[view] = 0;
        m_Players.m_SeatUid[view] = 0;
    }
    // Read after m_MasterUid is set; a master uid above WatchedUidAbove means this client watches
    // that player.
    const bool watching = m_Players.m_MasterUid > CPlayerList::WatchedUidAbove;

    if (table >= 0) {
        m_Lobby.ShowTableTab(true);
        m_Players.m_TableUsers.clear();
        m_Lobby.SetTableUserListCount(0);
        m_Lobby.RefreshTableUserList();
        if (qnp::JsonBool(command, "invite")) {
            m_Players.m_Invited = true;
            m_Lobby.SetTableTabCaption(name);
        } else {
            m_Lobby.SetTableTabCaption(FormatStringW(L"牌桌 %d", table));
        }
        m_Lobby.SetActivePage(ILobbyServices::LobbyPage::Table);
        m_Lobby.ClearRichEdit(RichEdit::reChatTable);
        m_Lobby.ShowRichEdit(RichEdit::reChatTable, true);
        m_Lobby.ShowRichEdit(RichEdit::reChatLobby, false);
        m_Lobby.AppendRichText(RichEdit::reChatTable, ChatGrey, FormatStringW(L"进入桌子: %s\n", name), false, false,
                               false, false);
    } else {
        // Away from a table, only view 0 is filled: the watched player's uid when watching,
        // otherwise the own uid.
        m_Players.m_SeatUid[0] = watching ? m_Players.m_MasterUid : m_Players.m_Self->m_Uid;
        ShowRoomPage(m_Lobby);
    }

    // The reset and the button refreshes follow the page setup, so they see the new table and seat
    // values.
    ResetGameState(m_Data, m_Players, m_Table);
    m_Table.UpdateButtons();
    m_Lobby.UpdatePlayerButtons();

    const std::wstring background = table >= 0 ? L"bgt.jpg" : L"bg.png";
    // A substring test on the current picture path means a reload happens only when switching
    // between the table and room backgrounds.
    if (m_Table.GetPicturePath(RootWindow).find(background) == std::wstring::npos)
        m_Table.LoadPicture(RootWindow, m_Data.m_ImageFolder + L"backgrounds\\" + background);

    // Set after ResetGameState, so these values stand once the join is handled.
    if (watching && qnp::JsonBool(command, "play")) {
        m_Data.m_MidGameJoin = true;
        m_Data.m_GameState = GamePlaying;
    }
}

void CTableCommands::OnVirtualJf(const Json::Value& command)
{
    std::vector<int64_t> points;
    // A non-integer element becomes 0 rather than being skipped, so positions are kept: [10, "x",
    // 30] gives 10, 0, 30.
    for (const Json::Value& element : qnp::JsonArray(command, "jf"))
        points.push_back(qnp::JsonIsInteger(element) ? element.asInt64() : 0);
    m_Players.m_VirtualJf = std::move(points);
    m_Table.UpdateButtons();
}

void CTableCommands::OnTablePlayer(const Json::Value& command)
{
    const std::optional<uint32_t> read = CommandUnsigned(command, "uid");
    if (!read)
        return;
    const uint32_t uid = *read;
    const std::wstring name = Utf8ToWide(m_Players.GetTableUserName(uid));
    bool endsGame = false;
    // A missing "status" reads as 0 and so counts as a departure.
    if (qnp::JsonInt64(command, "status", 0) == 0) {
        const int seat = m_Players.RemoveTableUser(uid);
        m_Lobby.AppendRichText(RichEdit::reChatTable, ChatGrey, FormatStringW(L"[%s]离开牌桌了.\n", name), false,
                               false, false, false);
        // Only a non-negative seat from RemoveTableUser hides a ready sign and can end an invited
        // game.
        if (seat >= 0) {
            m_Table.ShowReadyHand(seat, false);
            endsGame = m_Players.InTable() && m_Players.m_Invited;
        }
    } else {
        m_Players.PutTableUser(command);
    }
    m_Table.UpdateButtons();
    m_Lobby.SetTableUserListCount(static_cast<int>(m_Players.m_TableUsers.size()));
    m_Lobby.RefreshTableUserList();
    // Runs last, after the list refresh, because its message box blocks for up to DepartureBoxMs.
    if (endsGame)
        LeaveInvitedTable();
}

void CTableCommands::LeaveInvitedTable()
{
    if (IClientSocket* game = m_Data.m_GameSocket) {
        Json::Value leave(Json::objectValue);
        leave["proto"] = "leave_table";
        // Without a game socket no leave message goes out, but the box still appears.
        game->SendJSON(0, JsonToString(leave));
    }
    m_Lobby.ShowMessageBox(MB_ICONINFORMATION | MB_OK, DepartureBoxMs, L"离开桌子",
                           L"其他玩家已离开桌子，无法继续游戏！");
}

void CTableCommands::OnTablePlayerUpdate(const Json::Value& command)
{
    if (!CommandUnsigned(command, "uid"))
        return;
    m_Players.UpdateTableUserStats(command);
    // The statistics are applied whatever "r" says; only the repaint depends on it.
    if (qnp::JsonInt64(command, "r", 0) != 0)
        m_Lobby.RefreshTableUserList();
}

void CTableCommands::OnUserTableStatus(const Json::Value& command)
{
    const std::optional<uint32_t> uid = CommandUnsigned(command, "uid");
    if (!uid)
        return;
    m_Players.SetTableUserStatus(*uid, qnp::JsonInt64(command, "v", 0));
    if (qnp::JsonInt64(command, "r", 0) != 0)
        m_Lobby.RefreshTableUserList();
}

void CTableCommands::OnTableAi(const Json::Value& command)
{
    const int64_t seat = qnp::JsonInt64(command, "sit", 0);
    if (seat < 0 || seat > 3)
        return;
    // The server seat and the view it maps to are both range-checked because the view indexes the
    // four-entry array.
    const int view = m_Players.SeatToView(static_cast<int>(seat));
    if (view < 0 || view > 3)
        return;
    m_Players.m_SeatAiLevel[view] = JsonIntValue(command, "ai");
    m_Table.UpdateButtons();
}

void CTableCommands::OnRoomTables(const Json::Value& command)
{
    const std::string type = qnp::JsonString(command, "type");
    // A listing arrives in pieces: begin, cont, end leaves three stored commands and opens the
    // dialog; another type only refreshes a dialog that is already open.
    if (type == "begin" || type == "cont" || type == "end") {
        if (type == "begin")
            m_Data.m_RoomTables.clear();
        m_Data.m_RoomTables.push_back(command);
        if (type == "end")
            m_Lobby.ShowRoomDlg();
        return;
    }
    if (m_Lobby.IsRoomDialogOpen())
        m_Lobby.UpdateRoomTables(qnp::JsonArray(command, "list"));
}
