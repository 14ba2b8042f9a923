#pragma once
// The table of a running hand as one person sees it again after a new
// login: "kavrel_continue", built from the engine's rows in one step, so
// that the plays relayed after it continue exactly where it ends.
//
//   {"proto":"kavrel_continue","masteruid":0,"tableidx":index,"play":running,"pl":[
//     {"proto":"alt","v":level offset},
//     {"proto":"kavrelsingleadditionalinfo","level","score","challengeself",
//      "challengeadversary","prevpai":[previous trick by table seat, 4 card texts]},
//     {"proto":"outpai","sit":t,"pai":current trick of t}           (t = 0..3)
//     {"proto":"sendpai","sit":t,"nextsit":-1,"status":0,"pai":"33.."}  (every other seat, face down)
//     {"proto":"sendpai","sit":own,"nextsit":turn,"status":1,"pai":own hand (or "33..")},
//     {"proto":"sendpai","sit":own,"nextsit":-1,"status":5,"pai":[history bytes]}]}
//
// The client applies the items in order. The status-1 item gives the turn,
// which moves the turn seat's current-trick row into its previous-trick
// row (as the engine did when the turn reached it); so the turn seat's
// "outpai" carries its previous-trick row, and the face-down hands come
// before it (a seat without cards is passed over). History bytes are
// (view seat << 6 | card) in the receiver's view seats, a pass its seat
// bits alone, as the client records plays itself. Cards are characters:
// 1-26 "A"-"Z", 27-52 "a"-"z", 53 "1", 54 "2", 55 "3" (face down).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <json/json.h>

class CKavrelLogic;
struct SavedGamePlay;

using CardRow27 = std::array<uint8_t, 27>;

// A hand's table by table seat.
struct TableState {
    std::array<CardRow27, 4> hands{};
    std::array<CardRow27, 4> played{};    // the current trick
    std::array<CardRow27, 4> previous{};  // each seat's play before that
    int turn = -1;                        // table seat, -1 none
    bool playing = false;
    std::vector<uint8_t> history;         // table seat << 6 | card; a pass: seat << 6
};

// Who receives the snapshot and its own standing. An onlooker sees the
// watched person's seat as its own (masterUid that person), its cards face
// down unless that person lets onlookers see them.
struct ContinueViewer {
    int tableIndex = -1;
    int seat = 0;  // own (or watched) table seat 0..3
    uint32_t masterUid = 0;
    bool seatCardsShown = true;
    int levelOffset = 0;
    int64_t level = 0;
    int64_t score = 0;
    int64_t challengeSelf = 0;
    int64_t challengeAdversary = 0;
};

// The engine's rows and turn, with the history of the plays made so far.
TableState TableStateOf(const CKavrelLogic& engine, const std::vector<SavedGamePlay>& plays);
Json::Value KavrelContinueJson(const TableState& state, const ContinueViewer& viewer);
// A row's cards, up to its first empty slot, as card text (card_text.h).
std::string CardText(const CardRow27& row);
