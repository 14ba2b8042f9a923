/*
 * Checks the game-table messages: seat starts, captions, the deal record, card sends and plays,
 * hand results, level data, and save lists. Round-trip samples give hand-summed byte counts, and
 * the limit tests give the largest text length or card/entry count each field accepts. Further
 * tests decode a face-down card header by hand, find the interleaved info/seat-value table inside
 * a 70-byte hand result, and confirm that the deal record stores the deck unchanged after its
 * first bytes. FillResult is shared between the round trip and the result-layout test, so both
 * check the same values.
 */
#include "qnp/messages_game.h"

#include "message_test_support.h"

namespace {

using namespace message_test;
using qnp::CGameClientCaption;
using qnp::CGameClientStart;
using qnp::CGameKavrelResult;
using qnp::CGameKavrelSave;
using qnp::CGameKavrelSaveList;
using qnp::CGameKavrelSingleAdditionalInfo;
using qnp::CGameKavrelSingleClientList;
using qnp::CGameKavrelSingleLevel;
using qnp::CGameKavrelStartPai;
using qnp::CPaiOutPai;
using qnp::CPaiSendPai;

// These values exercise wider encodings. Challenge 257 and extra 3 * 256 + 5 need their second
// byte, scoreChange is negative, and the last seat value, 0x100000000, needs more than 32 bits.
void FillResult(CGameKavrelResult& m)
{
    m.resultKind = 2;
    m.won = 1;
    m.challenge = 256 + 1;
    m.scoreChange = -40;
    m.extra = 3 * 256 + 5;
    m.info = {100, 3, 1, 2};
    m.seatValue = {180, 4, -1, 0x100000000LL};
}

TEST(GameMessages, RoundTrip)
{
    // The start message is 5 bytes. The caption "牌局" is 6 UTF-8 bytes plus one. The level record
    // is the level byte, 7 for the title "初段", and 13 four-byte fields: the twelve named numbers
    // plus color.
    ExpectRoundTrips({
        Sample<CGameClientStart>("start", 5,
                                 [](auto& m) {
                                     m.uid = 1001;
                                     m.option = 9;
                                 }),
        Sample<CGameClientCaption>("caption", 7, [](auto& m) { m.caption = "牌局"; }),
        Sample<CGameKavrelStartPai>("deal record is 112 bytes", 112,
                                    [](auto& m) {
                                        m.firstSeat = 2;
                                        m.faceUp = 1;
                                        m.faceUpIndex = 17;
                                        // i % 55 + 1 keeps every card value in 1..55 across the
                                        // whole deck.
                                        for (size_t i = 0; i < m.cards.size(); ++i)
                                            m.cards[i] = static_cast<uint8_t>(i % 55 + 1);
                                    }),
        Sample<CPaiSendPai>("a seat's 27 cards giving the turn", 8 + 27,
                            [](auto& m) {
                                m.kind = 1;
                                m.seat = 3;
                                m.turnSeat = 0;
                                m.count = 27;
                                m.hasCards = 1;
                                // With hasCards set, count card bytes follow the 8 header bytes,
                                // giving 8 + 27.
                                for (size_t i = 0; i < 27; ++i)
                                    m.cards[i] = static_cast<uint8_t>(i + 1);
                            }),
        Sample<CPaiSendPai>("face-down cards carry no card bytes", 8,
                            [](auto& m) {
                                // hasCards stays 0, so only the 8 header bytes are written even
                                // though count is 27.
                                m.seat = -1;
                                m.turnSeat = -1;
                                m.count = 27;
                            }),
        Sample<CPaiOutPai>("a play of three", 5 + 3,
                           [](auto& m) {
                               // A play is a 5-byte header followed by count card bytes. The pass
                               // below leaves count at 0 and so stops at 5.
                               m.seat = 1;
                               m.nextSeat = -1;
                               m.count = 3;
                               m.cards[0] = 53;
                               m.cards[1] = 54;
                               m.cards[2] = 1;
                           }),
        Sample<CPaiOutPai>("a pass has no card bytes", 5, [](auto& m) { m.seat = 2; }),
        Sample<CGameKavrelResult>("hand result is 70 bytes", 70, FillResult),
        Sample<CGameKavrelSingleLevel>("level record", 1 + 7 + 13 * 4,
                                       [](auto& m) {
                                           m.level = 3;
                                           m.title = "初段";
                                           m.score_init = -1;
                                           m.score_up = 2;
                                           m.ai_adversary = 3;
                                           m.ai_self = 4;
                                           m.basejf_self = 5;
                                           m.basejf_adversary = 6;
                                           m.challenge_jf_self = 7;
                                           m.challenge_jf_adversary = 8;
                                           m.challenge_ai_self = 9;
                                           m.challenge_ai_adversary = 10;
                                           m.challenge_expense = 11;
                                           m.challenge_expense_energy = 12;
                                           m.color = 0xFF00FF00;
                                       }),
        Sample<CGameKavrelSingleAdditionalInfo>("additional info", 16 + 1 + 108 + 5,
                                                [](auto& m) {
                                                    // Sizes are four 4-byte values (16), the flag (1),
                                                    // four seats of 27 card bytes (108), and "text" plus
                                                    // one byte (5).
                                                    m.values = {1, -2, 3, 4};
                                                    m.flag = 1;
                                                    for (size_t seat = 0; seat < 4; ++seat)
                                                        m.cards[seat].fill(static_cast<uint8_t>(seat + 1));
                                                    m.text = "text";
                                                }),
        Sample<CGameKavrelSingleClientList>("client list", 4 + 7,
                                            [](auto& m) {
                                                // A 4-byte value, then the 6-character text plus one
                                                // byte (7). Empty items between commas are kept as
                                                // ordinary characters.
                                                m.value = -1;
                                                m.text = "a,b,,c";
                                            }),
        Sample<CGameKavrelSaveList>("save list of 2", 4 + 2 + 18,
                                    [](auto& m) {
                                        m.uid = 1001;
                                        m.count = 2;
                                        // Each save entry is 9 one-byte fields, so two entries add
                                        // 18 after the 4-byte uid and the u16 count.
                                        m.entries[0] = {1, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 2};
                                        m.entries[1] = {2, 0, 0, 0, 0x11, 0x21, 0x31, 0x41, 3};
                                    }),
        Sample<CGameKavrelSave>("saved game", 4 + 16 + 7 + 2 + 5,
                                [](auto& m) {
                                    m.saveId = 77;
                                    m.uids = {1, 2, 3, 1004};
                                    // The names take 2, 3, 1 and 1 bytes, 7 in all. Length 5 sets
                                    // how many record bytes follow its u16.
                                    m.names = {"a", "bb", "", ""};
                                    m.length = 5;
                                    m.record = {{9, 8, 7, 6, 5}};
                                }),
    });
}

TEST(GameMessages, Limits)
{
    // For Count entries, the numbers after the maximum start with the count field's byte offset
    // and width. The card count is the byte at offset 6 of the 8-byte send header. The play count
    // sits at offset 4. The save list count is a u16 after the 4-byte uid. The saved record length
    // sits at offset 24 because a save with empty names has 4 + 16 + 4 bytes before it.
    ExpectLimits({
        Text<CGameClientCaption>("caption below 541", [](auto& m) -> std::string& { return m.caption; }, 540),
        Text<CGameKavrelSingleLevel>("level title", [](auto& m) -> std::string& { return m.title; }, 60),
        Text<CGameKavrelSingleAdditionalInfo>("additional text", [](auto& m) -> std::string& { return m.text; },
                                              1500),
        Text<CGameKavrelSingleClientList>("client list below 1024", [](auto& m) -> std::string& { return m.text; },
                                          1023),
        Text<CGameKavrelSave>("first seat name", [](auto& m) -> std::string& { return m.names[0]; }, 60),
        Text<CGameKavrelSave>("last seat name", [](auto& m) -> std::string& { return m.names[3]; }, 60),
        Count<CPaiSendPai>("card count with cards, after the 8 header bytes",
                           [](auto& m, size_t n) {
                               // hasCards makes the count govern how many card bytes are written.
                               // The next entry checks the same count bound with hasCards left
                               // off.
                               m.count = static_cast<uint8_t>(n);
                               m.hasCards = 1;
                           },
                           108, 6, 1, 0, 8),
        Count<CPaiSendPai>("face-down count, after the 8 header bytes",
                           [](auto& m, size_t n) { m.count = static_cast<uint8_t>(n); }, 108, 6, 1, 0, 8),
        Count<CPaiOutPai>("play count below 55", [](auto& m, size_t n) { m.count = static_cast<uint8_t>(n); }, 54,
                          4, 1),
        Count<CGameKavrelSaveList>("save list count",
                                   [](auto& m, size_t n) { m.count = static_cast<uint16_t>(n); }, 3000, 4, 2),
        Count<CGameKavrelSave>("saved record length",
                               [](auto& m, size_t n) { m.length = static_cast<uint16_t>(n); }, 4096, 24, 2),
    });
}

TEST(GameMessages, FaceDownCardsReadAsCode55AndNothingBehindThem)
{
    // The header carries seat 1 in bytes 2-3, a turn seat of 0xFFFF that reads as -1, count 27 at
    // byte 6, and a zero card flag at byte 7.
    const std::vector<uint8_t> header = {0, 0, 1, 0, 0xFF, 0xFF, 27, 0};
    CPaiSendPai message;
    // The array is pre-filled with 9 so the loop below shows that read rewrites all of it: the
    // first count entries become FACE_DOWN and the rest become 0.
    message.cards.fill(9);
    qnp::bistream in(header.data(), header.size());
    message.read(in);
    // Reading stops at the end of the 8-byte header. No card bytes are consumed when the flag is
    // zero.
    EXPECT_EQ(in.tell(), 8);
    EXPECT_EQ(message.seat, 1);
    EXPECT_EQ(message.turnSeat, -1);
    for (size_t i = 0; i < message.cards.size(); ++i)
        EXPECT_EQ(message.cards[i], i < 27 ? CPaiSendPai::FACE_DOWN : 0) << i;
}

TEST(GameMessages, ResultInterleavesInfoAndSeatValues)
{
    CGameKavrelResult result;
    FillResult(result);
    std::vector<uint8_t> bytes = Write(result);
    ASSERT_EQ(bytes.size(), 70u);
    // The first 22 bytes hold the fields before the table. From there, four pairs of u32 info and
    // i64 seat value take 4 * 12 = 48 bytes, ending exactly at 70.
    qnp::bistream in(bytes.data() + 22, bytes.size() - 22);
    for (size_t i = 0; i < 4; ++i) {
        uint32_t info = 0;
        int64_t seatValue = 0;
        in >> info >> seatValue;
        EXPECT_EQ(info, result.info[i]) << i;
        EXPECT_EQ(seatValue, result.seatValue[i]) << i;
    }
}

TEST(GameMessages, DealRecordCarriesTheDeckInDealingOrder)
{
    CGameKavrelStartPai deal;
    deal.firstSeat = 3;
    for (size_t i = 0; i < deal.cards.size(); ++i)
        deal.cards[i] = static_cast<uint8_t>(i / 2 + 1);
    std::vector<uint8_t> bytes = Write(deal);
    // firstSeat is byte 0, and the cards start at byte 4.
    EXPECT_EQ(bytes[0], 3);
    EXPECT_TRUE(std::equal(deal.cards.begin(), deal.cards.end(), bytes.begin() + 4));
}

}  // namespace
