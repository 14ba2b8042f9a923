#pragma once
// A person at a server table for the end-to-end tests: a lobby peer that
// sits down (or starts a single game, at seat 0), says it is ready and
// plays its own turns by the script of
// ScriptPlay.h (a refused pass is answered with the lowest single, a refused
// single with a pass). It keeps its deal, every relayed play in arrival
// order and its hand result.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lobby_peer.h"
#include "qnp/messages_game.h"

class CTablePeer : public CLobbyPeer {
public:
    using CLobbyPeer::CLobbyPeer;

    // Sends a JSON command (one line).
    bool SendJson(const std::string& text);
    // The seat the server gave it ("join_table" sitidx); -1 while none.
    int Seat() const { return m_Seat; }
    // The number of JSON commands with that "proto" received.
    int CountJson(const std::string& proto) const;

    const std::optional<qnp::CGameKavrelStartPai>& Deal() const { return m_Deal; }
    // The own 27 cards as dealt (deal positions seat, seat + 4, ...).
    std::vector<uint8_t> DealtHand() const;
    const std::vector<qnp::CPaiOutPai>& Relayed() const { return m_Relayed; }
    const std::optional<qnp::CGameKavrelResult>& Result() const { return m_Result; }

protected:
    void OnMessage(uint16_t id, qnp::bistream& body) override;

private:
    void OnJson(const std::string& text);
    void OnPlay(const qnp::CPaiOutPai& play);
    enum class Attempt { None, Pass, Cards };
    void PlayOwnTurn(bool mustLead);

    int m_Seat = -1;
    std::vector<std::string> m_JsonProtos;
    std::optional<qnp::CGameKavrelStartPai> m_Deal;
    std::vector<uint8_t> m_Hand;  // cards still held
    std::vector<qnp::CPaiOutPai> m_Relayed;
    std::optional<qnp::CGameKavrelResult> m_Result;
    int m_LastPlayer = -1;  // seat of the last play with cards this trick
    qnp::CPaiOutPai m_LastCards;  // that play
    Attempt m_Attempt = Attempt::None;  // the own play not yet relayed
};
