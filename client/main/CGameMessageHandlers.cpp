/*
 * Decodes the game-table messages and applies them to the client data, the own player's statistics
 * and the card table. RegisterWith binds each handler into the packet switch. Each handler checks
 * its message against the connection's allowed protocols, reads it whole, and validates seats and
 * counts. It then converts table seats to view seats through the player list and finally asks
 * ITableServices to deal, sort, move the turn or refresh the buttons.
 */
#include "client/main/CGameMessageHandlers.h"

#include "client/main/CClientData.h"
#include "client/main/CPacketSwitch.h"
#include "client/main/CPlayerList.h"
#include "client/main/ITableServices.h"
#include "platform/net/IClientSocket.h"
#include "qnp/log.h"
#include "qnp/messages_control.h"
#include "qnp/messages_game.h"
#include "rules/card_codes.h"
#include "util/strings.h"
#include "util/textconv.h"

#include <algorithm>

namespace {

constexpr int HistoryKind = 5;
constexpr int TurnKind = 1;
constexpr int NoButtonsKind = 2;
constexpr int HandOverKind = 3;

bool IsViewSeat(int seat)
{
    return seat >= 0 && seat < CClientData::SEATS;
}

// A row of 27 slots: cleared, then the first count slots from cards.
void FillRow(CClientData::CardRow& row, const uint8_t* cards, size_t count)
{
    // Clearing first leaves every slot after count at 0: a count of 13 fills slots 0..12 and
    // zeroes 13..26, and a count above the row size is cut to it.
    row.fill(0);
    std::copy_n(cards, std::min(count, row.size()), row.begin());
}

}  // namespace

CGameMessageHandlers::CGameMessageHandlers(CClientData& data, CPlayerList& players, ITableServices& table)
    : m_Data(data), m_Players(players), m_Table(table)
{
}

void CGameMessageHandlers::RegisterWith(CPacketSwitch& packetSwitch)
{
    // Each handler is wrapped in a lambda that captures this, so the object must stay alive for as
    // long as the switch can dispatch to it.
    const auto bind = [this](void (CGameMessageHandlers::*handler)(IClientSocket*, qnp::bistream&)) {
        return [this, handler](IClientSocket* connection, qnp::bistream& body) { (this->*handler)(connection, body); };
    };
    packetSwitch.Register(qnp::PID_PROTOCOL_STR, bind(&CGameMessageHandlers::OnProtocolStr));
    packetSwitch.Register(qnp::PID_PROTOCOL_XML, bind(&CGameMessageHandlers::OnProtocolXML));
    packetSwitch.Register(qnp::PID_GAME_KAVREL_STARTPAI, bind(&CGameMessageHandlers::OnGameStartPai));
    packetSwitch.Register(qnp::PID_GAME_KAVREL_SINGLE_ADDITIONAL_INFO,
                          bind(&CGameMessageHandlers::OnGameAdditionalInfo));
    packetSwitch.Register(qnp::PID_GAME_KAVREL_SINGLE_CLIENTLIST, bind(&CGameMessageHandlers::OnGameClientList));
    packetSwitch.Register(qnp::PID_PAI_SENDPAI, bind(&CGameMessageHandlers::OnPaiSendPai));
    packetSwitch.Register(qnp::PID_PAI_OUTPAI, bind(&CGameMessageHandlers::OnPaiOutPai));
}

void CGameMessageHandlers::OnProtocolStr(IClientSocket* connection, qnp::bistream& body)
{
    qnp::CProtocolStr message;
    // The allowed-protocol check comes before read, so a refused message leaves the body unread; a
    // null connection skips the check.
    if (connection && !connection->IsProtocolAllowed(message))
        return;
    message.read(body);
    // The text is read whole (a malformed one is dropped by the switch) and
    // has no use here.
    static_cast<void>(Utf8ToWide(message.text));
}

void CGameMessageHandlers::OnProtocolXML(IClientSocket* connection, qnp::bistream& body)
{
    qnp::CProtocolXML message;
    if (connection && !connection->IsProtocolAllowed(message))
        return;
    message.read(body);
    static_cast<void>(Utf8ToWide(message.text));
}

void CGameMessageHandlers::OnGameStartPai(IClientSocket* connection, qnp::bistream& body)
{
    qnp::CGameKavrelStartPai deal;
    if (connection && !connection->IsProtocolAllowed(deal))
        return;
    deal.read(body);
    // The deal record is stored before StartDeal runs.
    m_Data.m_StartPai = deal;
    m_Table.StartDeal(true);
}

void CGameMessageHandlers::OnGameAdditionalInfo(IClientSocket* connection, qnp::bistream& body)
{
    // Before a login the own record is the player list's default one: there
    // is no own player to give the values to.
    if (m_Players.m_Self == m_Players.m_DefaultSelf.get())
        return;
    qnp::CGameKavrelSingleAdditionalInfo info;
    if (connection && !connection->IsProtocolAllowed(info))
        return;
    info.read(body);
    CGameData& own = m_Players.m_Self->m_GameData;
    // The items are written by storage position, not through SetItem: values[0] goes to jf and
    // values[1] to dw, the reverse of their storage order.
    own.m_Items[CGameData::Jf] = info.values[0];
    own.m_Items[CGameData::Dw] = info.values[1];
    own.m_Items[CGameData::ChallengeSelf] = info.values[2];
    own.m_Items[CGameData::ChallengeAdversary] = info.values[3];
    for (int row = 0; row < CClientData::SEATS; ++row)
        std::copy(info.cards[row].begin(), info.cards[row].end(), m_Data.m_PrevPlayed[row].begin());
    // Offline, the counters and rows are still updated, but the game state and buttons are left as
    // they are.
    if (m_Data.m_Online) {
        m_Data.m_GameState = 2;
        m_Table.UpdateButtons();
    }
}

void CGameMessageHandlers::OnGameClientList(IClientSocket* connection, qnp::bistream& body)
{
    qnp::CGameKavrelSingleClientList list;
    if (connection && !connection->IsProtocolAllowed(list))
        return;
    list.read(body);
    // The list is cleared first, so each message replaces it; "a,,b," yields {"a", "b"}.
    m_Data.m_ClientNames.clear();
    SplitString(list.text, ",", m_Data.m_ClientNames);
    RemoveEmptyStrings(m_Data.m_ClientNames);
}

void CGameMessageHandlers::OnPaiSendPai(IClientSocket* connection, qnp::bistream& body)
{
    qnp::CPaiSendPai message;
    if (connection && !connection->IsProtocolAllowed(message))
        return;
    message.read(body);
    // The history path runs before the count and seat checks below and does not use the seat.
    if (message.kind == HistoryKind) {
        if (message.option == 0)
            m_Data.m_PlayHistory.clear();
        m_Data.m_PlayHistory.insert(m_Data.m_PlayHistory.end(), message.cards.begin(),
                                    message.cards.begin() + message.count);
        return;
    }
    if (message.count > CClientData::SEAT_CARDS || message.seat >= CClientData::SEATS) {
        Log(5, "Cards for seat %d with %d cards dropped", int(message.seat), int(message.count));
        return;
    }
    const int seat = m_Players.SeatToView(message.seat);
    if (!IsViewSeat(seat))
        return;
    // The hand-over state is set before UpdateButtons runs at the end of this handler.
    if (message.kind == HandOverKind)
        m_Data.m_GameState = 3;
    // Any other option leaves the row as it is, but the hand is still sorted below.
    if (message.option == 0)
        FillRow(m_Data.m_Hands[seat], message.cards.data(), message.count);
    m_Table.SortHand(seat, true);
    if (message.kind == TurnKind) {
        m_Data.m_MidGameJoin = false;
        // The remainder keeps the sign, so -1 stays "no turn"; any other
        // negative result means no turn as well.
        const int turn = m_Players.SeatToView(message.turnSeat) % CClientData::SEATS;
        m_Table.SetTurn(turn < 0 ? -1 : turn);
    }
    // Kind 2 updates the cards and their order without refreshing the buttons.
    if (message.kind != NoButtonsKind)
        m_Table.UpdateButtons();
}

void CGameMessageHandlers::OnPaiOutPai(IClientSocket* connection, qnp::bistream& body)
{
    qnp::CPaiOutPai play;
    if (connection && !connection->IsProtocolAllowed(play))
        return;
    play.read(body);
    // Both seats are checked in table numbering, before conversion; -1 is accepted for the next
    // seat.
    if (!IsViewSeat(play.seat) || play.nextSeat < -1 || play.nextSeat >= CClientData::SEATS ||
        play.count > CClientData::SEAT_CARDS) {
        Log(5, "A play of seat %d (next %d) with %d cards dropped", int(play.seat), int(play.nextSeat),
            int(play.count));
        return;
    }
    // The seats are replaced in place, so both ApplyPlay and the watch-only branch below work in
    // view seats.
    play.seat = static_cast<int16_t>(m_Players.SeatToView(play.seat));
    play.nextSeat = static_cast<int16_t>(m_Players.SeatToView(play.nextSeat));
    if (m_Data.m_MidGameJoin) {
        // Watch-only: the hands are unknown, so the play is only shown.
        CClientData::CardRow& row = m_Data.m_Played[play.seat];
        FillRow(row, play.cards.data(), play.count);
        SortCards(row.data(), static_cast<int>(row.size()), true);
        return;
    }
    // Outside watch-only mode, the whole play, with its converted seats, goes to the table.
    m_Table.ApplyPlay(play, true);
}
