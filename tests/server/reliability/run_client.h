#pragma once
// One scripted person of the reliability run: an account that logs in to
// tessoran-server, sits at its seat of table 0, says it is ready, plays its
// own turns (the lowest single when it leads, the lowest single that beats
// a single, else a pass; a refused play is answered with the other kind)
// and keeps, per hand it saw, what it saw of the hand: its dealt cards and
// the plays (the snapshot's history after a new login, then the relayed
// stream), and whether the result reached it. It can be dropped, as a
// closed socket or as a killed program (the connection reset), and logs in
// again after a short pause.

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <json/json.h>

#include "lobby_handshake.h"
#include "platform/core/win32.h"
#include "qnp/messages_game.h"

using PlayList = std::vector<std::pair<int, std::vector<uint8_t>>>;

struct HandLog {
    std::vector<uint8_t> dealt;  // the own 27 cards, sorted
    bool fromSnapshot = false;
    PlayList plays;
    bool result = false;
};

class CRunClient {
public:
    CRunClient(int seat, const std::string& account, const std::string& password);
    ~CRunClient();
    CRunClient(const CRunClient&) = delete;
    CRunClient& operator=(const CRunClient&) = delete;

    // Connects when offline and its pause is over; sits, says it is ready
    // (only while mayStart: all four are seated, so no computer is dealt in)
    // and plays when it is its turn.
    void Step(int64_t nowMs, uint16_t port, bool mayStart);
    bool Seated() const { return m_Seat >= 0; }
    enum class DropKind { CloseSocket, Kill };
    // Drops the connection; it logs in again after pauseMs.
    void Drop(DropKind kind, int64_t nowMs, int64_t pauseMs);
    bool Online() const { return m_Socket != nullptr; }
    bool InHand() const { return m_Current >= 0; }
    size_t PlaysThisHand() const { return m_Current >= 0 ? m_Logs[static_cast<size_t>(m_Current)].plays.size() : 0; }

    const std::vector<HandLog>& Logs() const { return m_Logs; }
    int Results() const { return m_Results; }
    uint32_t Uid() const { return m_Uid; }
    int SeatIndex() const { return m_SeatIndex; }
    // Counters for the report.
    int m_Logins = 0;
    int m_Rejoins = 0;          // logins whose reply carried flag 1
    int m_Snapshots = 0;
    int m_StrayPlays = 0;       // relayed plays outside any hand it knew of
    int m_LoginRefusals = 0;
    int m_ResultsWithoutHand = 0;

private:
    void OnNotify(WPARAM code);
    void OnPackage(uint16_t id, const uint8_t* body, size_t length);
    void OnJson(const std::string& text);
    void OnSnapshot(const Json::Value& snapshot);
    void Lost(int64_t nowMs, int64_t pauseMs);
    void Play();
    void StartLog(std::vector<uint8_t> dealt, bool fromSnapshot);

    const int m_SeatIndex;
    LoginSettings m_Login;
    HWND m_Window = nullptr;
    std::unique_ptr<CClientSocket> m_Socket;
    std::vector<std::unique_ptr<CClientSocket>> m_Closed;
    std::mt19937 m_Random;
    int64_t m_NowMs = 0;
    int64_t m_ReconnectAtMs = 0;
    uint32_t m_Uid = 0;
    bool m_LoggedIn = false;
    int m_Seat = -1;
    int64_t m_SitSentMs = -1;
    bool m_ReadySent = false;

    std::vector<HandLog> m_Logs;
    int m_Current = -1;  // index of the hand being seen, -1 none
    std::vector<uint8_t> m_Hand;
    int m_Turn = -1;
    int m_LastPlayer = -1;
    std::vector<uint8_t> m_LastCards;
    bool m_MustLead = false;
    size_t m_ActedAt = SIZE_MAX;  // plays seen when it last played
    bool m_AttemptWasPass = false;
    int m_Refusals = 0;
    int m_Results = 0;
};
