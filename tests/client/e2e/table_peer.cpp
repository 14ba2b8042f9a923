/*
 * A scripted player's receive side. OnMessage sorts the incoming packets: a deal sets the hand and
 * the seat, relayed plays trim the hand and track the trick's last cards, and a turn that reaches
 * this seat makes PlayOwnTurn send one single or a pass. m_Attempt holds the play sent but not yet
 * relayed, so a refusal that comes back with the true hand retries with the other choice. A JSON
 * "join_table" sets the seat that the hand and the turn checks compare against.
 */
#include "table_peer.h"

#include "ScriptPlay.h"

#include <algorithm>

#include "platform/net/socket_notify.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_control.h"
#include "qnp/messages_crypt.h"
#include "qnp/messages_login.h"
#include "qnp/streams.h"

namespace {

constexpr uint8_t TURN_KIND = 1;

}  // namespace

bool CTablePeer::SendJson(const std::string& text)
{
    return Socket().SendJSON(0, text + "\n");
}

int CTablePeer::CountJson(const std::string& proto) const
{
    return static_cast<int>(std::count(m_JsonProtos.begin(), m_JsonProtos.end(), proto));
}

std::vector<uint8_t> CTablePeer::DealtHand() const
{
    std::vector<uint8_t> cards;
    // With no deal or no seat the hand is empty.
    if (!m_Deal || m_Seat < 0)
        return cards;
    // The hand is every fourth card of the deal from the seat's own position; for seat 2 that is
    // positions 2, 6, 10 and so on.
    for (size_t i = static_cast<size_t>(m_Seat); i < m_Deal->cards.size(); i += 4)
        cards.push_back(m_Deal->cards[i]);
    return cards;
}

void CTablePeer::OnMessage(uint16_t id, qnp::bistream& message)
{
    if (id == qnp::PID_PROTOCOL_JSON) {
        qnp::CProtocolJSON json;
        json.read(message);
        OnJson(json.text);
    } else if (id == qnp::PID_GAME_KAVREL_STARTPAI) {
        qnp::CGameKavrelStartPai deal;
        deal.read(message);
        m_Deal = deal;
        if (m_Seat < 0)
            m_Seat = 0;  // a deal at no table: its own single game, where it sits at 0
        m_Hand = DealtHand();
        // A new deal clears the trick, so the first turn leads.
        m_LastPlayer = -1;
        m_Attempt = Attempt::None;
        m_LastCards = qnp::CPaiOutPai{};
        if (deal.firstSeat == m_Seat)
            PlayOwnTurn(true);
    } else if (id == qnp::PID_PAI_OUTPAI) {
        qnp::CPaiOutPai play;
        play.read(message);
        OnPlay(play);
    } else if (id == qnp::PID_PAI_SENDPAI) {
        qnp::CPaiSendPai cards;
        cards.read(message);
        // A refused play: the true hand comes back with the turn.
        if (cards.kind == TURN_KIND && cards.seat == m_Seat && cards.turnSeat == m_Seat &&
            m_Attempt != Attempt::None) {
            // The hand is replaced by the server's first count cards. m_Attempt is still set, so
            // PlayOwnTurn picks the other choice.
            m_Hand.assign(cards.cards.begin(), cards.cards.begin() + cards.count);
            PlayOwnTurn(false);
        }
    } else if (id == qnp::PID_GAME_KAVREL_RESULT) {
        qnp::CGameKavrelResult result;
        result.read(message);
        m_Result = result;
    }
}

void CTablePeer::OnJson(const std::string& text)
{
    Json::Value command;
    if (!qnp::ParseJson(text, command))
        return;
    const std::string proto = qnp::JsonString(command, "proto");
    m_JsonProtos.push_back(proto);
    if (proto == "join_table")
        m_Seat = command["idx"].asInt() < 0 ? -1 : command["sitidx"].asInt();
}

void CTablePeer::OnPlay(const qnp::CPaiOutPai& play)
{
    m_Relayed.push_back(play);
    if (play.seat == m_Seat) {
        m_Attempt = Attempt::None;
        // One copy is removed for each played card, so repeated card values leave the other copies
        // held.
        for (int i = 0; i < play.count; ++i) {
            const auto held = std::find(m_Hand.begin(), m_Hand.end(), play.cards[i]);
            if (held != m_Hand.end())
                m_Hand.erase(held);
        }
    }
    // A pass (count 0) leaves the trick's last play as it was.
    if (play.count > 0) {
        m_LastPlayer = play.seat;
        m_LastCards = play;
    }
    if (play.nextSeat == m_Seat)
        PlayOwnTurn(m_LastPlayer < 0 || m_LastPlayer == m_Seat);
}

void CTablePeer::PlayOwnTurn(bool mustLead)
{
    // After a refusal the other choice: a refused pass means the seat leads.
    const Attempt refused = m_Attempt;
    if (refused == Attempt::Pass)
        mustLead = true;
    qnp::CPaiOutPai play;
    play.seat = static_cast<int16_t>(m_Seat);
    play.nextSeat = -1;
    // After a refused card the seat does not follow the single again.
    const bool followSingle = refused != Attempt::Cards && m_LastCards.count == 1;
    const uint8_t chosen = ScriptCard(m_Hand, mustLead, followSingle ? m_LastCards.cards[0] : 0);
    // When there is nothing to lead, no play is sent and m_Attempt stays as it was.
    if (mustLead && chosen == 0)
        return;
    if (chosen != 0) {
        play.count = 1;
        play.cards[0] = chosen;
    }
    // The choice is recorded before sending, so a refusal can be matched to it.
    m_Attempt = chosen != 0 ? Attempt::Cards : Attempt::Pass;
    Send(play);
}
