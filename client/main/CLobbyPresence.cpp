/*
 * Turns lobby presence packets into changes to the shared player list, the table view and the
 * lobby window. RegisterWith binds each packet id to one handler through CPacketSwitch. Each
 * handler reads its message from the body, updates CPlayerList, and then calls RefreshLobbyList or
 * the table's panels and buttons, depending on what the message asks for. The enter, leave,
 * online, start and caption handlers go through ReadAllowed and drop the packet when the
 * connection refuses it; the other handlers read the body directly. The object holds only
 * references, so the player list, table and lobby must outlive it.
 */
#include "client/main/CLobbyPresence.h"

#include "client/main/CPacketSwitch.h"
#include "client/main/CPlayerList.h"
#include "client/main/ILobbyServices.h"
#include "client/main/ITableServices.h"
#include "platform/net/IClientSocket.h"
#include "qnp/messages_game.h"
#include "qnp/messages_lobby.h"
#include "util/format.h"
#include "util/textconv.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Seats per table. After the silent offset is removed, OnGameClientStart treats any seat value of
// this or more as out of range.
constexpr int Seats = 4;
// Start options from this base up to base plus Seats, exclusive, mark a seat whose ready sign
// shows without the ready sound; for example, option 12 becomes seat 2.
constexpr int SilentSeatBase = 10;
constexpr const wchar_t* ReadySound = L"pai\\ready.wav";

// Reads message unless the connection refuses it; false when refused.
template <typename Message>
bool ReadAllowed(IClientSocket* connection, qnp::bistream& body, Message& message)
{
    // A null connection skips the check, so the message is always read; a refusal returns before
    // the body is read.
    if (connection && !connection->IsProtocolAllowed(message))
        return false;
    message.read(body);
    return true;
}

}  // namespace

CLobbyPresence::CLobbyPresence(CPlayerList& players, ITableServices& table, ILobbyServices& lobby)
    : m_Players(players), m_Table(table), m_Lobby(lobby)
{
}

void CLobbyPresence::RegisterWith(CPacketSwitch& packetSwitch)
{
    using Handler = void (CLobbyPresence::*)(IClientSocket*, qnp::bistream&);
    // Each pair maps a packet id to the member handler it calls, so registering one more handler
    // means adding one row here.
    const std::pair<uint16_t, Handler> handlers[] = {
        {qnp::PID_GAME_USERLEAVE, &CLobbyPresence::OnGameUserLeave},
        {qnp::PID_GAME_RESPRANKINGLIST, &CLobbyPresence::OnGameRankingList},
        {qnp::PID_GAME_USERENTER, &CLobbyPresence::OnGameUserEnter},
        {qnp::PID_GAME_USERONLINE, &CLobbyPresence::OnGameUserOnline},
        {qnp::PID_GAME_SINGLE_RANKING, &CLobbyPresence::OnGameSingleRanking},
        {qnp::PID_GAME_SINGLE_USERSTATUS, &CLobbyPresence::OnGameSingleUserStatus},
        {qnp::PID_GAME_GLOBALDATA, &CLobbyPresence::OnGameGlobalData},
        {qnp::PID_GAME_USERDATA_V2, &CLobbyPresence::OnGameUserData},
        {qnp::PID_GAME_CLIENT_START, &CLobbyPresence::OnGameClientStart},
        {qnp::PID_GAME_CLIENT_CAPTION, &CLobbyPresence::OnGameClientCaption},
    };
    // Each lambda captures this, so the switch must not call these handlers once this object is
    // gone.
    for (const auto& entry : handlers)
        packetSwitch.Register(entry.first, [this, handler = entry.second](IClientSocket* connection,
                                                                          qnp::bistream& body) {
            (this->*handler)(connection, body);
        });
}

void CLobbyPresence::RefreshLobbyList()
{
    // The row count is the size of the lobby order, not of every known player; for the
    // administrator the caption of column 1 shows the same number, so 12 rows give the caption
    // with 12.
    const int count = static_cast<int>(m_Players.m_Order.size());
    m_Lobby.SetUserListCount(count);
    if (m_Players.IsSelfAdmin())
        m_Lobby.SetUserListCaption(1, FormatStringW(L"用户名(%d)", count));
    // The repaint and the player buttons follow only after the count and the caption are set.
    m_Lobby.RefreshUserList();
    m_Lobby.UpdatePlayerButtons();
}

void CLobbyPresence::AppendPresenceLine(const wchar_t* format, const std::string& name)
{
    // An empty name writes no chat line, but the callers still refresh the list, so an enter or
    // leave that returns no name only updates the rows.
    if (name.empty())
        return;
    m_Lobby.AppendRichText(RichEdit::reChatLobby, PresenceColour, FormatStringW(format, Utf8ToWide(name)), false,
                           false, false, false);
}

void CLobbyPresence::OnGameUserLeave(IClientSocket* connection, qnp::bistream& body)
{
    qnp::CGameUserLeave message;
    if (!ReadAllowed(connection, body, message))
        return;
    // UserLeave changes the lobby order and returns the name to show; AppendPresenceLine converts
    // that name from UTF-8 before formatting it into the grey line.
    AppendPresenceLine(L"[%s]离开了.\n", m_Players.UserLeave(message));
    RefreshLobbyList();
}

void CLobbyPresence::OnGameUserEnter(IClientSocket* connection, qnp::bistream& body)
{
    qnp::CGameUserEnter message;
    if (!ReadAllowed(connection, body, message))
        return;
    AppendPresenceLine(L"[%s]来了.\n", m_Players.UserEnter(message));
    RefreshLobbyList();
}

void CLobbyPresence::OnGameUserOnline(IClientSocket* connection, qnp::bistream& body)
{
    auto message = std::make_unique<qnp::CGameUserOnline>();
    if (!ReadAllowed(connection, body, *message))
        return;
    // The player list changes on every accepted message, but the window is repainted only when
    // OPTION_REFRESH is set.
    m_Players.UserOnline(*message);
    if ((message->option & qnp::CGameUserOnline::OPTION_REFRESH) != 0)
        RefreshLobbyList();
}

void CLobbyPresence::OnGameSingleRanking(IClientSocket*, qnp::bistream& body)
{
    auto message = std::make_unique<qnp::CGameSingleRanking>();
    message->read(body);
    // Clamping keeps the loop inside the uids and values arrays: a count above MAX_COUNT reads
    // only MAX_COUNT entries.
    const size_t count = std::min<size_t>(message->count, qnp::CGameSingleRanking::MAX_COUNT);
    for (size_t i = 0; i < count; ++i) {
        // An unknown uid creates a player; when the result is null, only that entry is skipped.
        CPlayer* player = m_Players.GetOrCreatePlayer(message->uids[i]);
        if (!player)
            continue;
        player->m_Rank = static_cast<int>(message->values[i]);
        // Only the own player's rank updates the table's player panel, once for each matching
        // entry.
        if (player == m_Players.m_Self)
            m_Table.UpdatePlayerInfo();
    }
    // Column SortByArrival keeps the order in which players came, so only the higher columns
    // depend on rank and need a re-sort.
    if (m_Players.m_SortColumn > CPlayerList::SortByArrival)
        m_Players.SortPlayers(m_Players.m_SortColumn);
    // A message with no entries never refreshes, even when its refresh flag is set.
    if (message->refresh != 0 && count > 0)
        RefreshLobbyList();
}

void CLobbyPresence::OnGameSingleUserStatus(IClientSocket*, qnp::bistream& body)
{
    auto message = std::make_unique<qnp::CGameSingleUserStatus>();
    message->read(body);
    // The same clamp as for rankings applies: entries beyond MAX_COUNT are ignored, and unknown
    // uids create players.
    const size_t count = std::min<size_t>(message->count, qnp::CGameSingleUserStatus::MAX_COUNT);
    for (size_t i = 0; i < count; ++i)
        if (CPlayer* player = m_Players.GetOrCreatePlayer(message->uids[i]))
            player->m_Status = message->states[i];
    if (message->refresh != 0 && count > 0)
        RefreshLobbyList();
}

void CLobbyPresence::OnGameGlobalData(IClientSocket*, qnp::bistream& body)
{
    qnp::CGameGlobalData message;
    message.read(body);
    CPlayer* player = m_Players.GetOrCreatePlayer(message.uid);
    if (!player)
        return;
    // The record arrives whole, but an empty username or underwrite keeps the stored one, so a
    // record sent without them does not blank the player's name.
    qnp::UserRecord record = message.user;
    if (record.username.empty())
        record.username = player->m_Info.username;
    if (record.underwrite.empty())
        record.underwrite = player->m_Info.underwrite;
    // Everything else in the record is replaced, and no view is refreshed here.
    player->m_Info = record;
}

void CLobbyPresence::OnGameUserData(IClientSocket*, qnp::bistream& body)
{
    qnp::CGameUserDataV2 message;
    message.read(body);
    CPlayer* player = m_Players.GetOrCreatePlayer(message.uid);
    if (!player)
        return;
    player->m_GameData.ParseText(message.jsonText);
    // With refresh 1 both the list and the buttons update; with any other value, the buttons
    // update only when the data belongs to the own player.
    if (message.refresh == 1) {
        RefreshLobbyList();
        m_Table.UpdateButtons();
    } else if (player == m_Players.m_Self) {
        m_Table.UpdateButtons();
    }
}

void CLobbyPresence::OnGameRankingList(IClientSocket*, qnp::bistream& body)
{
    auto message = std::make_unique<qnp::CGameRespRankingList>();
    message->read(body);
    // A list of the same kind replaces the stored one, while lists of different kinds are kept
    // side by side.
    m_Players.m_Rankings[message->kind] = *message;
}

void CLobbyPresence::OnGameClientStart(IClientSocket* connection, qnp::bistream& body)
{
    qnp::CGameClientStart message;
    if (!ReadAllowed(connection, body, message))
        return;
    // Outside a table, any start message begins a game; at a table, a nonzero uid only marks one
    // seat as ready.
    if (m_Players.InTable()) {
        if (message.uid != 0) {
            // Worked cases: option 2 shows seat 2 with the sound, option 12 shows seat 2 silently,
            // and options 5 and 14 both return without any change.
            int seat = message.option;
            const bool silent = seat >= SilentSeatBase && seat < SilentSeatBase + Seats;
            if (silent)
                seat -= SilentSeatBase;
            if (seat >= Seats)
                return;
            // The server's seat number is turned into the local view position before the sign is
            // drawn.
            m_Table.ShowReadyHand(m_Players.SeatToView(seat), true);
            if (!silent)
                m_Table.PlayEffect(m_Table.GetEffect(ReadySound), 100, 0, 1.0f, false);
            m_Table.UpdateButtons();
            return;
        }
        // uid 0 starts the game, so all four ready signs are hidden before BeginGame.
        for (int view = 0; view < Seats; ++view)
            m_Table.ShowReadyHand(view, false);
    }
    m_Table.BeginGame(message);
    m_Table.UpdateButtons();
}

void CLobbyPresence::OnGameClientCaption(IClientSocket* connection, qnp::bistream& body)
{
    qnp::CGameClientCaption message;
    if (!ReadAllowed(connection, body, message))
        return;
    // The caption arrives in UTF-8 and is shown as given.
    m_Lobby.SetMainWindowCaption(Utf8ToWide(message.caption));
}
