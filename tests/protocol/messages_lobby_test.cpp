/*
 * Checks the lobby messages: chat, beeps, pop-up boxes, player enter/leave notices, online and
 * ranking lists, and user data records. Round-trip samples give hand-summed byte counts, and the
 * limit tests give the longest accepted text or list count. A small Bytes helper builds expected
 * little-endian byte vectors. With it, the layout test shows that the online list is written as
 * separate uid, value and state blocks, while ranking pairs interleave. A final test writes and
 * reads back an online list at the largest accepted count of 1000.
 */
#include "qnp/messages_lobby.h"

#include "message_test_support.h"

namespace {

using namespace message_test;
using qnp::CBeepMsg;
using qnp::CChatMsg;
using qnp::CGameGlobalData;
using qnp::CGameRespRankingList;
using qnp::CGameSingleRanking;
using qnp::CGameSingleUserStatus;
using qnp::CGameUserDataV2;
using qnp::CGameUserEnter;
using qnp::CGameUserLeave;
using qnp::CGameUserOnline;
using qnp::CPopupMsgBox;
using qnp::CReplyMsgBox;

TEST(LobbyMessages, RoundTrip)
{
    // Chat is 4 leading bytes, the 8-byte stamp, 12 for three 4-byte fields, 2 for sender "a", 1
    // for the empty addressee, and 7 for "你好" (6 UTF-8 bytes plus one).
    ExpectRoundTrips({
        Sample<CChatMsg>("chat line", 4 + 8 + 12 + 2 + 1 + 7,
                         [](auto& m) {
                             m.channel = 5;
                             m.flagB = 1;
                             m.flagC = 2;
                             m.scope = 3;
                             m.stamp = 0x8877665544332211ULL;
                             m.value = 0xBFBFBF;
                             m.fromUid = 10;
                             m.toUid = 11;
                             m.fromName = "a";
                             m.text = "你好";
                         }),
        Sample<CBeepMsg>("beep", 8,
                         [](auto& m) {
                             m.scope = 2;
                             m.uid = 11;
                         }),
        Sample<CPopupMsgBox>("pop-up box", 4 + 2 + 5 + 12,
                             [](auto& m) {
                                 // The pop-up box is the 4-byte box id, then "T" as 2 bytes and
                                 // "body" as 5. The final 12 cover style, flags and timeout.
                                 m.boxId = 1;
                                 m.title = "T";
                                 m.text = "body";
                                 m.style = 0x24;
                                 m.flags = 5;
                                 m.timeout = 10000;
                             }),
        Sample<CReplyMsgBox>("pop-up answer", 8,
                             [](auto& m) {
                                 m.boxId = 1;
                                 m.button = -1;
                             }),
        Sample<CGameUserLeave>("player left", 5, [](auto& m) { m.uid = 12; }),
        Sample<CGameUserEnter>("player entered", 5,
                               [](auto& m) {
                                   m.option = 1;
                                   m.uid = 13;
                               }),
        Sample<CGameUserOnline>("online list of 3", 1 + 2 + 12 + 12 + 3,
                                [](auto& m) {
                                    // The online list of 3 is the option byte, a u16 count, three
                                    // 4-byte uids, three 4-byte values, and three 1-byte states: 1
                                    // + 2 + 12 + 12 + 3.
                                    m.option = CGameUserOnline::OPTION_REPLACE | CGameUserOnline::OPTION_REFRESH;
                                    m.count = 3;
                                    m.uids = {{1, 2, 3}};
                                    m.values = {{4, 0, 6}};
                                    m.states = {{7, 8, 9}};
                                }),
        Sample<CGameSingleRanking>("rank pairs", 1 + 2 + 16,
                                   [](auto& m) {
                                       // Ranking pairs take 8 bytes each after the refresh byte
                                       // and u16 count. The status pairs below take 5 each.
                                       m.refresh = 1;
                                       m.count = 2;
                                       m.uids = {{1, 2}};
                                       m.values = {{30, 40}};
                                   }),
        Sample<CGameSingleUserStatus>("status pairs", 1 + 2 + 10,
                                      [](auto& m) {
                                          m.count = 2;
                                          m.uids = {{1, 2}};
                                          m.states = {{3, 4}};
                                      }),
        Sample<CGameGlobalData>("global data", 4 + 27,
                                [](auto& m) {
                                    m.uid = 9;
                                    // The user record encodes to 26 bytes plus its text bytes, so
                                    // the name "x" makes it 27. The login reply's record reaches
                                    // 34 the same way.
                                    m.user.username = "x";
                                    m.user.isp = 3;
                                }),
        Sample<CGameUserDataV2>("game data text", 1 + 4 + 10,
                                [](auto& m) {
                                    m.refresh = 1;
                                    m.uid = 9;
                                    m.jsonText = "dw12jf-30";
                                }),
        Sample<CGameRespRankingList>("ranking list of 2", 1 + 2 + 4 + 1 + 52 + 50,
                                     [](auto& m) {
                                         // The list is 1 + 2 + 4 + 1: kind, value, the 3-byte
                                         // title "榜" plus one, and the count. The entry named "ab"
                                         // takes 52 and the unnamed one 50, so an entry is 50
                                         // bytes plus its name bytes. The empty list is 1 + 2 + 1
                                         // + 1.
                                         m.kind = 3;
                                         m.value = 500;
                                         m.title = "榜";
                                         m.count = 2;
                                         m.entries[0].uid = 5;
                                         m.entries[0].name = "ab";
                                         m.entries[0].mark = 1;
                                         m.entries[0].amountA = -7;
                                         // 1 << 40 needs more than 32 bits, so amountB must
                                         // round-trip at its full width.
                                         m.entries[0].amountB = 1LL << 40;
                                         m.entries[0].counts = {1, 2, 3, 4, 5, 6, 7};
                                         m.entries[1].uid = 6;
                                     }),
        Sample<CGameRespRankingList>("empty ranking list ends after the count", 1 + 2 + 1 + 1, [](auto&) {}),
    });
}

TEST(LobbyMessages, Limits)
{
    // In Count entries, the offset and width follow the maximum. The status entry's extra 1 is the
    // refresh byte, which its description says is written before the count is checked.
    ExpectLimits({
        Text<CChatMsg>("chat sender name", [](auto& m) -> std::string& { return m.fromName; }, 60),
        Text<CChatMsg>("chat addressee name", [](auto& m) -> std::string& { return m.toName; }, 60),
        Text<CChatMsg>("chat text", [](auto& m) -> std::string& { return m.text; }, 45000),
        Text<CPopupMsgBox>("pop-up title below 151", [](auto& m) -> std::string& { return m.title; }, 150),
        Text<CPopupMsgBox>("pop-up text below 751", [](auto& m) -> std::string& { return m.text; }, 750),
        Text<CGameGlobalData>("user record name", [](auto& m) -> std::string& { return m.user.username; }, 60),
        Text<CGameUserDataV2>("game data below 1024", [](auto& m) -> std::string& { return m.jsonText; }, 1023),
        Text<CGameRespRankingList>("ranking title", [](auto& m) -> std::string& { return m.title; }, 30),
        Text<CGameRespRankingList>("ranking entry name",
                                   [](auto& m) -> std::string& {
                                       // Count is set to 1 so that entry 0 is encoded and its name
                                       // is subject to the length limit.
                                       m.count = 1;
                                       return m.entries[0].name;
                                   },
                                   60),
        Count<CGameUserOnline>("online count", [](auto& m, size_t n) { m.count = static_cast<uint16_t>(n); },
                               1000, 1, 2),
        Count<CGameSingleRanking>("rank pair count", [](auto& m, size_t n) { m.count = static_cast<uint16_t>(n); },
                                  1000, 1, 2),
        Count<CGameSingleUserStatus>("status pair count, refresh written before the check",
                                     [](auto& m, size_t n) { m.count = static_cast<uint16_t>(n); }, 1000, 1, 2, 1),
    });
}

// Packs each word into width bytes, low byte first, keeping only the low bytes. For example,
// Bytes({0x0102}, 2) gives 2, 1.
std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words, size_t width)
{
    std::vector<uint8_t> bytes;
    for (uint32_t word : words)
        for (size_t i = 0; i < width; ++i)
            bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    return bytes;
}

TEST(LobbyMessages, ListLayouts)
{
    CGameUserOnline online;
    online.count = 2;
    online.uids = {{1, 2}};
    online.values = {{3, 4}};
    online.states = {{5, 6}};
    // The expected online layout is option 0 and a u16 count of 2, then all uids, all values and
    // all states, each as its own block.
    std::vector<uint8_t> expected = Bytes({0}, 1);
    for (auto part : {Bytes({2}, 2), Bytes({1, 2}, 4), Bytes({3, 4}, 4), Bytes({5, 6}, 1)})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(Write(online), expected) << "uids, then values, then states";

    CGameSingleRanking ranking;
    ranking.count = 2;
    ranking.uids = {{1, 2}};
    ranking.values = {{3, 4}};
    expected = Bytes({0}, 1);
    // Ranking pairs interleave instead: uid 1, value 3, uid 2, value 4, each 4 bytes.
    for (auto part : {Bytes({2}, 2), Bytes({1, 3, 2, 4}, 4)})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(Write(ranking), expected) << "id, value, id, value";
}

TEST(LobbyMessages, OnlineListOfTheLargestCountKeepsEveryEntry)
{
    CGameUserOnline online;
    online.count = 1000;
    for (uint32_t i = 0; i < 1000; ++i) {
        online.uids[i] = i + 1;
        online.values[i] = i * 3;
        online.states[i] = static_cast<uint8_t>(i);
    }
    std::vector<uint8_t> bytes = Write(online);
    // 3 header bytes plus 1000 entries of 4 + 4 + 1 bytes each.
    EXPECT_EQ(bytes.size(), 3u + 9000u);
    // Read rebuilds a message from its id and bytes. The cast below relies on that id producing a
    // CGameUserOnline.
    auto copy = Read(online.id(), bytes);
    const auto& read = static_cast<const CGameUserOnline&>(*copy);
    EXPECT_EQ(read.uids, online.uids);
    EXPECT_EQ(read.values, online.values);
    EXPECT_EQ(read.states, online.states);
}

}  // namespace
