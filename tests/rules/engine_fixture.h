#pragma once
// Test support for the rules engine: a clock the test drives, a sink that
// keeps every serialised message, and a peer that reads and sets the state a
// scenario needs.

#include "rules/kavrel_logic.h"

#include "play_message.h"

#include "qnp/messages_game.h"
#include "qnp/streams.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

class CManualClock : public IEngineClock {
public:
    explicit CManualClock(uint64_t* now) : m_Now(now) {}
    uint64_t GetMilliseconds() override { return *m_Now; }

private:
    uint64_t* m_Now;  // owned by the test
};

// One message as the engine sent it: the id and the body bytes.
struct SentPacket {
    uint16_t id = 0;
    std::vector<uint8_t> bytes;  // id included

    template <class Message>
    Message As() const {
        Message message;
        qnp::bistream stream(bytes.data() + 2, bytes.size() - 2);
        message.read(stream);
        return message;
    }
};

class CKavrelLogicTestPeer {
public:
    explicit CKavrelLogicTestPeer(CKavrelLogic& logic) : m(logic) {}

    CardCode* Hand(int seat) { return m.m_Hands[seat]; }
    int Turn() const { return m.m_Turn; }
    int FirstSeat() const { return m.m_FirstSeat; }
    int LastOutSeat() const { return m.m_LastOutSeat; }
    int SeatState(int seat) const { return m.m_SeatStates[seat]; }
    bool PartnersFirstTwo() const { return m.m_PartnersFirstTwo; }
    const std::vector<int32_t>& AllOut() const { return m.m_AllOut; }
    const CCardAI& AI(int seat) const { return m.m_AI[static_cast<size_t>(seat)]; }
    int LastPlay(CardCode* out) const { return m.GetLastPlay(out); }
    const std::vector<CardCode>& Deck() const { return m.m_Deck; }

    int32_t& Score() { return m.m_Score; }
    int32_t& LevelIndex() { return m.m_LevelIndex; }
    int32_t& ChallengeSelfLeft() { return m.m_ChallengeSelfLeft; }
    int32_t& ChallengeAdversaryLeft() { return m.m_ChallengeAdversaryLeft; }
    bool& InChallenge() { return m.m_InChallenge; }

    // A hand in progress with the given cards, seat `turn` to play and an
    // empty trick.
    void SetUpHand(const std::vector<std::vector<CardCode>>& hands, int turn) {
        for (int seat = 0; seat < 4; ++seat) {
            FillCards(m.m_Hands[seat], kHandSlots, kNoCard);
            CopyCards(m.m_Hands[seat], hands[static_cast<size_t>(seat)].data(),
                      static_cast<int>(hands[static_cast<size_t>(seat)].size()));
            FillCards(m.m_CurPlays[seat], kHandSlots, kNoCard);
            FillCards(m.m_LastPlays[seat], kHandSlots, kNoCard);
            m.m_SeatStates[seat] = 0;
            m.m_AI[static_cast<size_t>(seat)].SetHand(m.m_Hands[seat], kHandSlots);
        }
        m.m_AllOut.clear();
        m.m_Turn = turn;
        m.m_Playing = true;
    }

    // The seat ran out earlier in the hand.
    void MarkOut(int seat) {
        m.m_SeatStates[seat] = 2;
        m.m_AllOut.push_back(seat);
    }

    // Ends a hand whose seats ran out in the given order.
    void EndHandWithOrder(const std::vector<int32_t>& order) {
        m.m_AllOut = order;
        m.m_Playing = true;
        m.EndHand();
    }

private:
    CKavrelLogic& m;
};

// An engine on a driven clock and a seeded random source, with every message
// it sends kept in order.
struct EngineUnderTest {
    explicit EngineUnderTest(uint32_t seed = 1)
        : logic(std::make_unique<CManualClock>(&now), std::make_unique<CRuntimeRandom>(seed)), peer(logic) {
        logic.SetPacketSink([this](const uint8_t* data, size_t length) {
            SentPacket packet;
            std::memcpy(&packet.id, data, 2);
            packet.bytes.assign(data, data + length);
            sent.push_back(std::move(packet));
        });
        logic.SetErrorSink([this](const std::string& caption, const std::string& text) {
            errors.push_back(caption + ": " + text);
        });
    }

    std::vector<uint16_t> SentIds() const {
        std::vector<uint16_t> ids;
        for (const SentPacket& packet : sent) {
            ids.push_back(packet.id);
        }
        return ids;
    }

    void Start(uint8_t option = 0) {
        qnp::CGameClientStart start;
        start.uid = 7;
        start.option = option;
        logic.OnClientStart(start);
    }

    bool Play(int seat, const std::vector<CardCode>& cards, bool fromAI = true) {
        qnp::CPaiOutPai play = PlayOf(seat, cards);
        return logic.OnOutPai(play, fromAI);
    }

    uint64_t now = 1000;  // declared before logic: the clock reads it
    CKavrelLogic logic;
    CKavrelLogicTestPeer peer;
    std::vector<SentPacket> sent;
    std::vector<std::string> errors;
};

// One message with the recipient the engine gave it.
struct SeatPacket {
    int recipient = kAllSeats;
    SentPacket packet;
};

// A table engine with the given people (the other seats computer seats at
// level 3) on a driven clock, every message kept with its recipient.
struct TableEngineUnderTest {
    explicit TableEngineUnderTest(std::array<bool, 4> people, uint32_t seed = 1)
        : logic(std::make_unique<CManualClock>(&now), std::make_unique<CRuntimeRandom>(seed)), peer(logic) {
        std::array<SeatRole, 4> roles;
        for (size_t seat = 0; seat < 4; ++seat) {
            roles[seat] = SeatRole{people[seat], 3};
        }
        logic.SetSeatRoles(roles);
        logic.SetSeatPacketSink([this](int recipient, const uint8_t* data, size_t length) {
            SeatPacket sent_;
            sent_.recipient = recipient;
            std::memcpy(&sent_.packet.id, data, 2);
            sent_.packet.bytes.assign(data, data + length);
            sent.push_back(std::move(sent_));
        });
        logic.SetHandEndSink([this](const HandEndReport& report) { reports.push_back(report); });
    }

    void Start(uint8_t option = 0) {
        qnp::CGameClientStart start;
        start.uid = 0;
        start.option = option;
        logic.OnClientStart(start);
    }

    bool SeatPlay(int fromSeat, int seat, const std::vector<CardCode>& cards) {
        qnp::CPaiOutPai play = PlayOf(seat, cards);
        return logic.OnSeatPlay(fromSeat, play);
    }

    bool ComputerPlay(int seat, const std::vector<CardCode>& cards) {
        qnp::CPaiOutPai play = PlayOf(seat, cards);
        return logic.OnComputerPlay(play);
    }

    // The messages the seat receives: its own and those for all.
    std::vector<SentPacket> SeenBy(int seat) const {
        std::vector<SentPacket> seen;
        for (const SeatPacket& sent_ : sent) {
            if (sent_.recipient == seat || sent_.recipient == kAllSeats) {
                seen.push_back(sent_.packet);
            }
        }
        return seen;
    }

    uint64_t now = 1000;  // declared before logic: the clock reads it
    CKavrelLogic logic;
    CKavrelLogicTestPeer peer;
    std::vector<SeatPacket> sent;
    std::vector<HandEndReport> reports;
};
