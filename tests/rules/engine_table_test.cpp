// The rules engine running a table: people and computer seats, what each
// seat is sent, plays taken only from the seat's own person, time-outs and
// the hand-end report.

#include "card_text.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Cards = std::vector<CardCode>;
// One person at every seat, so no seat is a computer.
constexpr std::array<bool, 4> kFourPeople = {true, true, true, true};

// A partner sits across the table: seat 1 pairs with 3, and seat 2 with 0.
int Partner(int seat) { return (seat + 2) % 4; }

TEST(TableEngine, EachPersonIsDealtItsOwnViewAndComputerSeatsNothing) {
    const struct {
        const char* name;
        std::array<bool, 4> people;
    } cases[] = {
        {"four people", kFourPeople},
        {"people at seats 1 and 3", {false, true, false, true}},
        {"one person at seat 2", {false, false, true, false}},
    };
    for (const auto& c : cases) {
        TableEngineUnderTest engine(c.people, 9);
        engine.Start(2);
        ASSERT_FALSE(engine.sent.empty()) << c.name;
        // Packet 0 is the start echo sent to all seats. Every packet after it is one deal
        // addressed to a single person.
        EXPECT_EQ(engine.sent[0].recipient, kAllSeats) << c.name;
        EXPECT_EQ(engine.sent[0].packet.id, qnp::CGameClientStart::ID) << c.name;
        EXPECT_EQ(engine.sent[0].packet.As<qnp::CGameClientStart>().option, 2) << "echoed as given: " << c.name;

        std::vector<int> dealtTo;
        for (size_t i = 1; i < engine.sent.size(); ++i) {
            const SeatPacket& sent = engine.sent[i];
            ASSERT_EQ(sent.packet.id, qnp::CGameKavrelStartPai::ID) << c.name;
            const int viewer = sent.recipient;
            dealtTo.push_back(viewer);
            const auto deal = sent.packet.As<qnp::CGameKavrelStartPai>();
            EXPECT_EQ(deal.firstSeat, engine.peer.Turn()) << c.name;
            for (int j = 0; j < kDeckSize; ++j) {
                // Deck card j belongs to seat j % 4, so a viewer sees only its own quarter of the
                // deck, and every other slot holds kHiddenCard.
                const CardCode expected = j % 4 == viewer ? engine.logic.GetDeck()[static_cast<size_t>(j)] : kHiddenCard;
                ASSERT_EQ(deal.cards[static_cast<size_t>(j)], expected) << c.name << " viewer " << viewer << " at " << j;
            }
        }
        std::vector<int> people;
        for (int seat = 0; seat < 4; ++seat) {
            if (c.people[static_cast<size_t>(seat)]) {
                people.push_back(seat);
            }
        }
        // Deals go to people in ascending seat order, and computer seats get none.
        EXPECT_EQ(dealtTo, people) << c.name;
    }
}

// A whole hand of four people, every move a time-out: until the hand ends a
// seat is shown no other seat's cards, except its partner's hand once it ran
// out itself; then every person gets the other three hands.
TEST(TableEngine, NoSeatSeesAnotherSeatsCardsUntilTheHandEnds) {
    TableEngineUnderTest engine(kFourPeople, 21);
    engine.Start();
    int moves = 0;
    // Each time-out plays for whichever seat has the turn. The cap of 2000 moves only stops a
    // stalled hand from looping forever.
    while (engine.logic.IsPlaying() && moves < 2000) {
        ASSERT_TRUE(engine.logic.PlayTimeOut(engine.logic.GetTurn()));
        ++moves;
    }
    ASSERT_FALSE(engine.logic.IsPlaying());
    ASSERT_EQ(engine.reports.size(), 1u);
    const HandEndReport& report = engine.reports[0];

    // The hand-end reveals form the trailing run of hand shows, so walking back over them finds
    // where the end begins.
    size_t endStart = engine.sent.size();
    while (endStart > 0 && engine.sent[endStart - 1].packet.id == qnp::CPaiSendPai::ID) {
        --endStart;
    }
    ASSERT_EQ(engine.sent.size() - endStart, 12u) << "three hands to each of four people";
    int revealed = 0;
    for (int seat = 0; seat < 4; ++seat) {
        std::vector<int> ranOutAt;  // message index at which the seat ran out
        // Counts down from kHandSlots by the seat's own plays. The seat is out once this reaches
        // zero.
        int hand = kHandSlots;
        bool out = false;
        std::vector<int> shownAtEnd;
        // Each seat replays only the packets addressed to it or sent to all seats.
        for (size_t i = 0; i < engine.sent.size(); ++i) {
            const SeatPacket& sent = engine.sent[i];
            if (sent.recipient != seat && sent.recipient != kAllSeats) {
                continue;
            }
            if (sent.packet.id == qnp::CPaiOutPai::ID) {
                const auto play = sent.packet.As<qnp::CPaiOutPai>();
                if (play.seat == seat) {
                    hand -= play.count;
                    out = hand == 0;
                }
            } else if (sent.packet.id == qnp::CPaiSendPai::ID) {
                const auto show = sent.packet.As<qnp::CPaiSendPai>();
                ASSERT_NE(show.seat, seat);
                // Before the hand ends, a show may reach a seat only after that seat ran out, and
                // only with its partner's cards.
                if (i >= endStart) {
                    shownAtEnd.push_back(show.seat);
                } else {
                    ++revealed;
                    EXPECT_TRUE(out) << "seat " << seat << " shown a hand before it ran out";
                    EXPECT_EQ(show.seat, Partner(seat)) << "seat " << seat;
                }
            } else if (sent.packet.id == qnp::CGameKavrelStartPai::ID) {
                EXPECT_EQ(sent.recipient, seat) << "the deal goes to each seat apart";
            } else {
                EXPECT_EQ(sent.packet.id, qnp::CGameClientStart::ID);
            }
        }
        std::vector<int> others;
        for (int other = 0; other < 4; ++other) {
            if (other != seat) {
                others.push_back(other);
            }
        }
        // At the end each person sees the other three hands in seat order.
        EXPECT_EQ(shownAtEnd, others) << seat;
        EXPECT_EQ(engine.SeenBy(seat).front().id, qnp::CGameClientStart::ID);
    }
    // Counted over all four seats together.
    EXPECT_GE(revealed, 1) << "the first seat out sees its partner's hand";
    for (const SeatPacket& sent : engine.sent) {
        EXPECT_NE(sent.packet.id, qnp::CGameKavrelResult::ID) << "a table engine keeps no standing";
    }
    EXPECT_EQ(report.finishOrder[0], engine.peer.AllOut()[0]);
}

// Seat 1 holds a single king, leads it and runs out; its partner, seat 3, holds 7 8. A person at
// seat 1 gets that hand as a show of kind 0 right after the broadcast play, and a computer seat
// gets nothing.
TEST(TableEngine, PartnersHandGoesOnlyToThePersonWhoRanOut) {
    const struct {
        const char* name;
        std::array<bool, 4> people;
        bool shown;
    } cases[] = {
        {"a person runs out", kFourPeople, true},
        {"a computer seat runs out", {true, false, true, true}, false},
    };
    for (const auto& c : cases) {
        TableEngineUnderTest engine(c.people);
        engine.peer.SetUpHand({CardsFromText("3 4"), CardsFromText("K"), CardsFromText("5 6"), CardsFromText("7 8")}, 1);
        // A person's play goes through its own seat and a computer's through the computer path.
        ASSERT_TRUE(c.people[1] ? engine.SeatPlay(1, 1, CardsFromText("K")) : engine.ComputerPlay(1, CardsFromText("K")))
            << c.name;
        ASSERT_GE(engine.sent.size(), 1u) << c.name;
        EXPECT_EQ(engine.sent[0].recipient, kAllSeats) << c.name;
        EXPECT_EQ(engine.sent[0].packet.id, qnp::CPaiOutPai::ID) << c.name;
        ASSERT_EQ(engine.sent.size(), c.shown ? 2u : 1u) << c.name;
        if (c.shown) {
            EXPECT_EQ(engine.sent[1].recipient, 1) << c.name;
            const auto show = engine.sent[1].packet.As<qnp::CPaiSendPai>();
            EXPECT_EQ(show.seat, 3);
            EXPECT_EQ(show.kind, 0);
            ASSERT_EQ(show.count, 2);
            EXPECT_EQ(Cards(show.cards.begin(), show.cards.begin() + 2), CardsFromText("7 8"));
        }
    }
}

// People sit at seats 1, 2 and 3, a computer at seat 0.
TEST(TableEngine, PlaysAreTakenOnlyFromTheSeatsOwnPerson) {
    // Every case is refused, and fromSeat is the sender while seat is the seat it plays for. A
    // person at a real seat is told by a show of kind 1 that carries its own unchanged hand and
    // the seat whose turn it still is. A sender at the computer seat, or outside 0..3, is sent
    // nothing.
    const struct {
        const char* name;
        int turn;
        int fromSeat;
        int seat;
        Cards cards;
        int toldSeat;  // -1: nobody is sent anything
    } cases[] = {
        {"a person plays for the seat that has the turn", 2, 1, 2, CardsFromText("9"), 1},
        {"a person plays its own seat out of turn", 2, 1, 1, CardsFromText("J"), 1},
        {"a person's play from a computer seat", 0, 0, 0, CardsFromText("3"), -1},
        {"a card the hand lacks", 2, 2, 2, CardsFromText("K"), 2},
        {"more than 27 cards", 2, 2, 2, Cards(28, 9), 2},
        {"a play seat outside the table", 2, 2, -3, CardsFromText("9"), 2},
        {"a sender seat outside the table", 2, 4, 4, CardsFromText("9"), -1},
        {"a negative sender seat", 2, -1, 2, CardsFromText("9"), -1},
    };
    for (const auto& c : cases) {
        TableEngineUnderTest engine({false, true, true, true});
        engine.peer.SetUpHand(
            {CardsFromText("3 4"), CardsFromText("J Q"), CardsFromText("9 10"), CardsFromText("5 6")}, c.turn);
        EXPECT_FALSE(engine.SeatPlay(c.fromSeat, c.seat, c.cards)) << c.name;
        // The turn and all four two-card hands stay as they were set up.
        EXPECT_EQ(engine.peer.Turn(), c.turn) << c.name;
        for (int seat = 0; seat < 4; ++seat) {
            EXPECT_EQ(CountCards(engine.peer.Hand(seat), kHandSlots), 2) << c.name;
        }
        if (c.toldSeat < 0) {
            EXPECT_TRUE(engine.sent.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(engine.sent.size(), 1u) << c.name;
        EXPECT_EQ(engine.sent[0].recipient, c.toldSeat) << c.name;
        const auto refusal = engine.sent[0].packet.As<qnp::CPaiSendPai>();
        EXPECT_EQ(refusal.kind, 1) << c.name;
        EXPECT_EQ(refusal.seat, c.toldSeat) << c.name;
        EXPECT_EQ(refusal.turnSeat, c.turn) << c.name;
        ASSERT_EQ(refusal.count, 2) << c.name;
        // The refusal's cards are the first two slots of the told seat's hand.
        EXPECT_EQ(Cards(refusal.cards.begin(), refusal.cards.begin() + 2),
                  Cards(engine.peer.Hand(c.toldSeat), engine.peer.Hand(c.toldSeat) + 2))
            << c.name;
    }

    // The same set-up with seat 1 to move shows the accepted path: the play goes to all seats and
    // the turn passes to seat 2.
    TableEngineUnderTest engine({false, true, true, true});
    engine.peer.SetUpHand({CardsFromText("3 4"), CardsFromText("J Q"), CardsFromText("9 10"), CardsFromText("5 6")}, 1);
    ASSERT_TRUE(engine.SeatPlay(1, 1, CardsFromText("J")));
    ASSERT_EQ(engine.sent.size(), 1u);
    EXPECT_EQ(engine.sent[0].recipient, kAllSeats);
    EXPECT_EQ(engine.sent[0].packet.As<qnp::CPaiOutPai>().nextSeat, 2);
}

// The offline receiver of seat 3's play runs a nested loop in which the
// player lays a card seat 0 does not hold: the queued play was answered
// "accepted", so its refusal must reach the table when it is taken.
TEST(TableEngine, QueuedPlayRefusedLaterTellsItsPerson) {
    EngineUnderTest engine;
    bool acceptedInside = false;
    // This sink replaces the fixture's recorder, so it records each packet itself, reading the id
    // from the first two bytes. When seat 3's play is delivered, it lays seat 0's king from inside
    // the delivery.
    engine.logic.SetPacketSink([&](const uint8_t* data, size_t length) {
        SentPacket packet;
        std::memcpy(&packet.id, data, 2);
        packet.bytes.assign(data, data + length);
        engine.sent.push_back(packet);
        if (packet.id == qnp::CPaiOutPai::ID && packet.As<qnp::CPaiOutPai>().seat == 3) {
            qnp::CPaiOutPai play = PlayOf(0, CardsFromText("K"));
            // Inside the delivery the play is only queued, so it is answered true before it is
            // judged.
            acceptedInside = engine.logic.OnOutPai(play, false);
        }
    });
    engine.peer.SetUpHand(
        {CardsFromText("9 10"), CardsFromText("J Q"), CardsFromText("3 4"), CardsFromText("5 6")}, 3);
    ASSERT_TRUE(engine.Play(3, CardsFromText("5")));
    EXPECT_TRUE(acceptedInside);

    // Only seat 3's play and the refusal are sent. Seat 0 holds 9 10, so its king is refused when
    // the queue is taken, and seat 0 keeps the turn.
    ASSERT_EQ(engine.SentIds(), (std::vector<uint16_t>{qnp::CPaiOutPai::ID, qnp::CPaiSendPai::ID}));
    const auto refusal = engine.sent[1].As<qnp::CPaiSendPai>();
    EXPECT_EQ(refusal.kind, 1);
    EXPECT_EQ(refusal.seat, 0);
    EXPECT_EQ(refusal.turnSeat, 0);
    ASSERT_EQ(refusal.count, 2);
    EXPECT_EQ(Cards(refusal.cards.begin(), refusal.cards.begin() + 2), CardsFromText("9 10"));
    EXPECT_EQ(engine.peer.Turn(), 0);
}

TEST(TableEngine, TimeOutPassesWhenFollowingAndLeadsTheLowestSingle) {
    TableEngineUnderTest engine(kFourPeople);
    engine.peer.SetUpHand(
        {CardsFromText("K 4 9"), CardsFromText("J Q"), CardsFromText("8 10"), CardsFromText("5 6")}, 0);
    // A time-out is taken only for the seat that has the turn. Seat 1, which is waiting, and seat
    // 7, which is off the table, both get false and nothing is sent.
    EXPECT_FALSE(engine.logic.PlayTimeOut(1)) << "not seat 1's turn";
    EXPECT_FALSE(engine.logic.PlayTimeOut(7));
    EXPECT_TRUE(engine.sent.empty());

    // Leading from K 4 9, the time-out lays the lowest single, the four.
    ASSERT_TRUE(engine.logic.PlayTimeOut(0));
    auto play = engine.sent.back().packet.As<qnp::CPaiOutPai>();
    ASSERT_EQ(play.count, 1);
    EXPECT_EQ(play.cards[0], CardsFromText("4")[0]);
    EXPECT_EQ(play.nextSeat, 1);

    // Following the four, seat 1's time-out passes instead of beating it, and the turn moves on to
    // seat 2.
    ASSERT_TRUE(engine.logic.PlayTimeOut(1));
    play = engine.sent.back().packet.As<qnp::CPaiOutPai>();
    EXPECT_EQ(play.count, 0) << "a pass";
    EXPECT_EQ(engine.logic.GetTurn(), 2);
}

TEST(TableEngine, ComputerSeatsPlayAtTheirLevelsAndTakeOverALeaversSeat) {
    // People sit at seats 0 and 1, computers at 2 and 3.
    TableEngineUnderTest engine({true, true, false, false}, 4);
    // With both pacing values at zero, a computer seat moves on every tick without the clock
    // advancing.
    engine.logic.SetComputerPacing(0, 0);
    engine.Start();
    for (int seat = 0; seat < 4; ++seat) {
        // Every seat's AI starts at level 3, including the people's seats.
        EXPECT_EQ(engine.peer.AI(seat).GetLevel(), 3) << seat;
    }
    // Computer seats move on each tick without the clock moving; people wait.
    int ticks = 0;
    // Ticks until a person has the turn, with ten ticks as the bound.
    while (engine.logic.IsPlaying() && !engine.logic.IsPerson(engine.logic.GetTurn()) && ticks < 10) {
        engine.logic.OnTimer();
        ++ticks;
    }
    ASSERT_TRUE(engine.logic.IsPerson(engine.logic.GetTurn()));
    const size_t before = engine.sent.size();
    engine.logic.OnTimer();
    EXPECT_EQ(engine.sent.size(), before) << "a person's seat waits";

    // Both people leave: the computer finishes the hand at the new levels.
    engine.logic.SetSeatRoles({SeatRole{false, 2}, SeatRole{false, 5}, SeatRole{false, 1}, SeatRole{false, 4}});
    EXPECT_EQ(engine.peer.AI(0).GetLevel(), 2);
    EXPECT_EQ(engine.peer.AI(1).GetLevel(), 5);
    while (engine.logic.IsPlaying() && ticks < 2000) {
        engine.logic.OnTimer();
        ++ticks;
    }
    EXPECT_FALSE(engine.logic.IsPlaying());
    EXPECT_EQ(engine.reports.size(), 1u);
}

TEST(TableEngine, HandEndReportsOrderKindAndWinningSide) {
    // finishOrder appends the missing seats in ascending order. The winning side is 1 for {1, 3}
    // and 0 for {2, 1, 0}, so a side is numbered by its seats' parity, and in 平扣 it is the side of
    // the first seat out: seat 3 gives side 1.
    const struct {
        const char* name;
        std::vector<int32_t> order;
        std::array<int32_t, 4> finishOrder;
        int kind;
        int winningSide;
    } cases[] = {
        {"za for seats 1 and 3", {1, 3}, {1, 3, 0, 2}, 2, 1},
        {"单扣 for seats 0 and 2", {2, 1, 0}, {2, 1, 0, 3}, 1, 0},
        {"平扣, first out seat 3", {3, 0, 2}, {3, 0, 2, 1}, 0, 1},
    };
    for (const auto& c : cases) {
        TableEngineUnderTest engine(kFourPeople);
        engine.peer.EndHandWithOrder(c.order);
        ASSERT_EQ(engine.reports.size(), 1u) << c.name;
        const HandEndReport& report = engine.reports[0];
        EXPECT_EQ(report.finishOrder, c.finishOrder) << c.name;
        EXPECT_EQ(report.seatsOut, static_cast<int>(c.order.size())) << c.name;
        EXPECT_EQ(report.resultKind, c.kind) << c.name;
        EXPECT_EQ(report.winningSide, c.winningSide) << c.name;
        // SeatWon holds for the first seat out and fails for the next seat round, which sits on
        // the other side.
        EXPECT_EQ(report.SeatWon(c.order[0]), true) << c.name;
        EXPECT_EQ(report.SeatWon((c.order[0] + 1) % 4), false) << c.name;
        EXPECT_EQ(engine.sent.size(), 12u) << "three hands to each person, no result: " << c.name;
    }

    // Offline the engine still sends its result, then reports.
    EngineUnderTest offline;
    std::vector<HandEndReport> reports;
    // The sink runs after the result has been sent, as the check inside it shows.
    offline.logic.SetHandEndSink([&](const HandEndReport& report) {
        EXPECT_EQ(offline.sent.back().id, qnp::CGameKavrelResult::ID);
        reports.push_back(report);
    });
    offline.peer.EndHandWithOrder({0, 2});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].resultKind, 2);
    EXPECT_EQ(reports[0].winningSide, 0);
}

// An engine built with the defaults and given a driven clock and a seeded
// source deals and plays exactly as one built with them.
TEST(EngineSources, ReplacedSourcesReplayTheSeededHand) {
    // Each run records every byte sent, lets the engine play seat 0 itself, and ticks one second
    // at a time until the hand ends.
    auto playOut = [](CKavrelLogic& logic, uint64_t& now) {
        std::vector<std::vector<uint8_t>> sent;
        logic.SetPacketSink([&](const uint8_t* data, size_t length) { sent.emplace_back(data, data + length); });
        logic.SetAutoPlaySeat0(true);
        qnp::CGameClientStart start;
        logic.OnClientStart(start);
        while (logic.IsPlaying()) {
            now += 1000;
            logic.OnTimer();
        }
        return sent;
    };
    // Built by the fixture from seed 17.
    EngineUnderTest built(17);
    const auto expected = playOut(built.logic, built.now);

    // The driven clock starts at 1000 ms, where the fixture's clock stands when a hand starts, so
    // both engines see the same times.
    uint64_t now = 1000;
    CKavrelLogic replaced;
    replaced.SetSources(std::make_unique<CManualClock>(&now), std::make_unique<CRuntimeRandom>(17));
    // Equal byte streams show that the replaced sources drive the deal and every move exactly as
    // the built-in ones do.
    EXPECT_EQ(playOut(replaced, now), expected);
}

}  // namespace
