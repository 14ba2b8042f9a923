/*
 * Plays one scripted seat over a game socket, driven by two paths: main's loop calls Step each
 * tick to connect, sit, announce readiness or play, and the window callback feeds socket
 * notifications into OnNotify, which decodes packages into OnPackage. Each hand seen becomes a
 * HandLog in m_Logs: the sorted dealt cards, the plays relayed or read from a snapshot, and
 * whether the result arrived. m_Current indexes the open log, or is -1 between hands and after a
 * drop. Drop and a closed connection both go through Lost, which resets the seat state so that the
 * next Step reconnects and sits again.
 */
#include "run_client.h"

#include <sys/socket.h>

#include <algorithm>

#include "platform/net/socket_notify.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_control.h"
#include "qnp/messages_crypt.h"
#include "qnp/messages_login.h"
#include "rules/card_codes.h"
#include "rules/kavrel_logic.h"

namespace {

constexpr uint8_t TURN_KIND = 1;
constexpr int64_t SIT_RETRY_MS = 500;
constexpr int64_t CONNECT_RETRY_MS = 200;

// Maps a snapshot's hand text to card codes: 'A'-'Z' to 1-26, 'a'-'z' to 27-52, '1'-'3' to 53-55,
// skipping any other character; "Ab2" gives 1, 28, 54.
std::vector<uint8_t> Decode(const std::string& text)
{
    std::vector<uint8_t> cards;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z')
            cards.push_back(static_cast<uint8_t>(c - 'A' + 1));
        else if (c >= 'a' && c <= 'z')
            cards.push_back(static_cast<uint8_t>(c - 'a' + 27));
        else if (c >= '1' && c <= '3')
            cards.push_back(static_cast<uint8_t>(c - '1' + 53));
    }
    return cards;
}

// Returns the lowest card in hand, by CompareCards, that beats toBeat, or any lowest card when
// toBeat is empty; 0 when none beats, which Play sends as a pass.
uint8_t Lowest(const std::vector<uint8_t>& hand, const std::vector<uint8_t>& toBeat)
{
    uint8_t lowest = 0;
    for (uint8_t card : hand) {
        if (!toBeat.empty() && !CKavrelLogic::CanBeat(toBeat.data(), static_cast<int>(toBeat.size()), &card, 1))
            continue;
        if (lowest == 0 || CompareCards(card, lowest) < 0)
            lowest = card;
    }
    return lowest;
}

}  // namespace

CRunClient::CRunClient(int seat, const std::string& account, const std::string& password)
    : m_SeatIndex(seat), m_Random(static_cast<uint32_t>(seat * 7919 + 17))
{
    m_Login.account = account;
    m_Login.password = password;
    // The callback routes select events and notifications to this client only while they concern
    // its current socket, so messages from a socket already handed to Lost are dropped.
    m_Window = CreateWindowHandle([this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_SOCKET_SELECT && m_Socket && wParam == m_Socket->GetSocket())
            m_Socket->OnSelectEvent(wParam, lParam);
        else if (message == WM_SOCKET_NOTIFY && m_Socket && lParam == reinterpret_cast<LPARAM>(m_Socket.get()))
            OnNotify(wParam);
        return 0;
    });
}

CRunClient::~CRunClient()
{
    // The socket is released while the window its callback routes to still exists.
    m_Socket.reset();
    DestroyWindow(m_Window);
}

void CRunClient::Step(int64_t nowMs, uint16_t port, bool mayStart)
{
    m_NowMs = nowMs;
    // Frees the sockets Lost set aside during the last tick's callbacks.
    m_Closed.clear();
    if (!m_Socket) {
        // A port of 0 means no lobby port is known yet, so no connection is tried.
        if (nowMs < m_ReconnectAtMs || port == 0)
            return;
        m_Socket = std::make_unique<CClientSocket>(L"GameSocket", m_Window, new qnp::CCryptV1, 1, 61440, true, true);
        m_Socket->Connect("127.0.0.1", port);
        return;
    }
    if (!m_LoggedIn)
        return;
    if (m_Seat < 0) {
        // The sit request is resent every SIT_RETRY_MS until a join_table reply sets m_Seat.
        if (m_SitSentMs < 0 || nowMs - m_SitSentMs > SIT_RETRY_MS) {
            Json::Value sit(Json::objectValue);
            sit["proto"] = "sitclk";
            sit["id"] = 0;
            sit["sit"] = m_SeatIndex;
            m_Socket->SendJSON(0, qnp::WriteJson(sit));
            m_SitSentMs = nowMs;
        }
        return;
    }
    if (m_Current < 0) {
        // Readiness is sent once per hand and only when main sees all four seated; the deal, the
        // result and Lost clear m_ReadySent.
        if (!m_ReadySent && mayStart) {
            qnp::CGameClientStart start;
            start.uid = m_Uid;
            m_Socket->SendProtocol(start);
            m_ReadySent = true;
        }
        return;
    }
    const size_t seen = m_Logs[static_cast<size_t>(m_Current)].plays.size();
    // m_ActedAt keeps it to one attempt per length of the relayed history; StartLog sets it to
    // SIZE_MAX so a first turn at length 0 still plays.
    if (m_Turn == m_Seat && m_ActedAt != seen)
        Play();
}

void CRunClient::Play()
{
    const size_t seen = m_Logs[static_cast<size_t>(m_Current)].plays.size();
    m_ActedAt = seen;
    qnp::CPaiOutPai play;
    play.seat = static_cast<int16_t>(m_Seat);
    play.nextSeat = -1;
    // It leads when a refused pass forced it, nothing was played yet this hand, or its own play
    // went round unbeaten.
    const bool leading = m_MustLead || m_LastPlayer < 0 || m_LastPlayer == m_Seat;
    uint8_t card = 0;
    if (leading)
        card = Lowest(m_Hand, {});
    else if (m_LastCards.size() == 1)
        card = Lowest(m_Hand, m_LastCards);
    // A multi-card play to follow leaves card at 0, so the seat passes; the flag tells a refusal
    // which kind of play failed.
    m_AttemptWasPass = card == 0;
    if (card != 0) {
        play.count = 1;
        play.cards[0] = card;
    }
    m_Socket->SendProtocol(play);
}

void CRunClient::Drop(DropKind kind, int64_t nowMs, int64_t pauseMs)
{
    // An offline client has nothing to drop.
    if (!m_Socket)
        return;
    if (kind == DropKind::Kill) {
        // As the system closes a killed program's connection: at once, reset.
        const int fd = static_cast<int>(m_Socket->GetSocket());
        linger abrupt{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
        shutdown(fd, SHUT_RDWR);
    } else {
        m_Socket->Close(false);
    }
    Lost(nowMs, pauseMs);
}

void CRunClient::Lost(int64_t nowMs, int64_t pauseMs)
{
    // The socket may be the one notifying: freed at the next step.
    if (m_Socket)
        m_Closed.push_back(std::move(m_Socket));
    m_LoggedIn = false;
    m_Seat = -1;
    m_SitSentMs = -1;
    m_ReadySent = false;
    m_Current = -1;
    m_Turn = -1;
    // Clearing seat, readiness and m_Current makes the client log in, sit and take a snapshot
    // afresh; plays relayed before that count as stray.
    m_ReconnectAtMs = nowMs + pauseMs;
}

void CRunClient::OnNotify(WPARAM code)
{
    if (code == SOCKNOTIFY_READY) {
        SendVersionRequest(*m_Socket, m_Login);
    } else if (code == SOCKNOTIFY_CLOSED) {
        Lost(m_NowMs, CONNECT_RETRY_MS);
    } else if (code == SOCKNOTIFY_PACKET) {
        const auto* data = reinterpret_cast<const uint8_t*>(m_Socket->GetParam(0));
        const auto length = static_cast<size_t>(m_Socket->GetParam(1));
        if (data && length >= 2) {
            try {
                // The package id is the first two bytes, low byte first; bodies shorter than that
                // are skipped.
                OnPackage(static_cast<uint16_t>(data[0] | data[1] << 8), data + 2, length - 2);
            } catch (...) {
                // A package this client cannot read is ignored.
            }
        }
    }
}

void CRunClient::StartLog(std::vector<uint8_t> dealt, bool fromSnapshot)
{
    std::sort(dealt.begin(), dealt.end());
    HandLog log;
    log.dealt = std::move(dealt);
    log.fromSnapshot = fromSnapshot;
    m_Logs.push_back(std::move(log));
    m_Current = static_cast<int>(m_Logs.size()) - 1;
    m_LastPlayer = -1;
    m_LastCards.clear();
    m_MustLead = false;
    m_ActedAt = SIZE_MAX;
}

void CRunClient::OnPackage(uint16_t id, const uint8_t* body, size_t length)
{
    if (TakeWayInPackage(*m_Socket, id, body, length, m_Login))
        return;
    qnp::bistream message(body, length);
    if (id == qnp::PID_RESPLOBBYLOGIN) {
        qnp::CRespLobbyLogin login;
        login.read(message);
        if (login.result != 0) {
            ++m_LoginRefusals;
            return;
        }
        m_Uid = login.uid;
        m_LoggedIn = true;
        ++m_Logins;
        // A login answered with flag 1 is counted as a rejoin.
        m_Rejoins += login.flag == 1;
    } else if (id == qnp::PID_PROTOCOL_JSON) {
        qnp::CProtocolJSON json;
        json.read(message);
        OnJson(json.text);
    } else if (id == qnp::PID_GAME_KAVREL_STARTPAI) {
        qnp::CGameKavrelStartPai deal;
        deal.read(message);
        std::vector<uint8_t> dealt;
        // The deal is round-robin: seat 2 takes indices 2, 6, 10 and so on; an unseated client
        // reads seat 0's cards.
        for (size_t i = static_cast<size_t>(std::max(m_Seat, 0)); i < deal.cards.size(); i += 4)
            dealt.push_back(deal.cards[i]);
        m_Hand = dealt;
        StartLog(std::move(dealt), false);
        m_Turn = deal.firstSeat;
        m_ReadySent = false;
    } else if (id == qnp::PID_PAI_OUTPAI) {
        qnp::CPaiOutPai play;
        play.read(message);
        if (m_Current < 0) {
            ++m_StrayPlays;
            return;
        }
        std::vector<uint8_t> cards(play.cards.begin(), play.cards.begin() + play.count);
        m_Logs[static_cast<size_t>(m_Current)].plays.push_back({play.seat, cards});
        if (play.seat == m_Seat)
            for (uint8_t card : cards) {
                auto held = std::find(m_Hand.begin(), m_Hand.end(), card);
                if (held != m_Hand.end())
                    m_Hand.erase(held);
            }
        // A pass (no cards) leaves the play to beat unchanged.
        if (!cards.empty()) {
            m_LastPlayer = play.seat;
            m_LastCards = cards;
        }
        m_MustLead = false;
        m_Turn = play.nextSeat;
    } else if (id == qnp::PID_PAI_SENDPAI) {
        qnp::CPaiSendPai cards;
        cards.read(message);
        // Only a refusal of this seat's own play during a hand is handled; the package carries its
        // true hand and whose turn it is.
        if (cards.kind != TURN_KIND || cards.seat != m_Seat || m_Current < 0)
            return;
        // Refused: its true hand and the turn; the other kind of play next.
        m_Hand.assign(cards.cards.begin(), cards.cards.begin() + cards.count);
        m_Turn = cards.turnSeat;
        // A refused pass means it must lead next.
        m_MustLead = m_AttemptWasPass;
        if (!m_AttemptWasPass)
            m_LastPlayer = -2;  // follow with a pass
        ++m_Refusals;
        if (m_Turn == m_Seat)
            Play();
    } else if (id == qnp::PID_GAME_KAVREL_RESULT) {
        if (m_Current < 0) {
            ++m_ResultsWithoutHand;
            return;
        }
        m_Logs[static_cast<size_t>(m_Current)].result = true;
        ++m_Results;
        // Closing the log makes later relayed plays stray until the next deal or snapshot.
        m_Current = -1;
        m_Turn = -1;
        m_ReadySent = false;
    }
}

void CRunClient::OnJson(const std::string& text)
{
    Json::Value command;
    if (!qnp::ParseJson(text, command))
        return;
    const std::string proto = qnp::JsonString(command, "proto");
    if (proto == "join_table") {
        // A negative idx means the seat was not taken; otherwise sitidx is the seat.
        m_Seat = qnp::JsonInt64(command, "idx", -1) < 0 ? -1 : static_cast<int>(qnp::JsonInt64(command, "sitidx"));
    } else if (proto == "kavrel_continue") {
        OnSnapshot(command);
    }
}

void CRunClient::OnSnapshot(const Json::Value& snapshot)
{
    // Snapshots of a table not in play, or before a seat is known, start no log.
    if (!qnp::JsonBool(snapshot, "play") || m_Seat < 0)
        return;
    ++m_Snapshots;
    PlayList history;
    std::vector<uint8_t> hand;
    int turn = -1;
    for (const Json::Value& item : qnp::JsonArray(snapshot, "pl")) {
        if (qnp::JsonString(item, "proto") != "sendpai")
            continue;
        const int64_t status = qnp::JsonInt64(item, "status");
        if (status == 5) {
            int previousSeat = -1;
            for (const Json::Value& entry : qnp::JsonArray(item, "pai")) {
                const unsigned byte = entry.asUInt();
                // Seats in the history are relative to this seat: at seat 3, relative seat 2 is
                // absolute seat 1.
                const int seat = (static_cast<int>(byte >> 6) + m_Seat) % 4;
                const uint8_t card = static_cast<uint8_t>(byte & 0x3F);
                // Splits plays the same way main's RecordPlays does, so the history compares play
                // by play with the stored hand; the first entry always opens a play because
                // previousSeat starts at -1.
                if (seat != previousSeat || card == 0 || history.back().second.empty())
                    history.push_back({seat, {}});
                if (card != 0)
                    history.back().second.push_back(card);
                previousSeat = seat;
            }
        } else if (status == 1) {
            hand = Decode(qnp::JsonString(item, "pai"));
            turn = static_cast<int>(qnp::JsonInt64(item, "nextsit", -1));
        }
    }
    // The deal is rebuilt from the cards still held plus this seat's plays in the history, so the
    // log's key matches the stored hand's sorted dealt cards.
    std::vector<uint8_t> dealt = hand;
    for (const auto& [seat, cards] : history)
        if (seat == m_Seat)
            dealt.insert(dealt.end(), cards.begin(), cards.end());
    m_Hand = hand;
    StartLog(std::move(dealt), true);
    m_Logs.back().plays = history;
    // The last non-empty play becomes the play to beat, as relayed plays would have left it.
    for (const auto& [seat, cards] : history)
        if (!cards.empty()) {
            m_LastPlayer = seat;
            m_LastCards = cards;
        }
    m_Turn = turn;
    m_ReadySent = false;
}
