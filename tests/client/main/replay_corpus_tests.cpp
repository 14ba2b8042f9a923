// The replay fuzz target's seed corpus (fuzz/client/replay/corpus): files of
// both writers, the layout's edge files and hostile files, each built here
// from the sample game, pinned byte for byte and loaded or refused as its
// name says. TESSORAN_UPDATE_GOLDEN=1 writes them from the current writers.
#include "client/main/CFPData.h"
#include "platform/core/clock.h"
#include "tests/client/main/ReplayRecords.h"
#include "tests/client/main/TempFolder.h"
#include "util/textconv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

std::string CorpusPath(const std::string& name)
{
    // The seeds are read from and written to the source tree, not a build folder.
    return std::string(TESSORAN_SOURCE_DIR) + "/fuzz/client/replay/corpus/" + name;
}

TEST(ReplayCorpus, SeedsAreTheWritersFilesAndTheirEdges)
{
    CManualClock clock;
    CClientData data(clock, L"/nonexistent/");
    CPlayerList players;
    const replayrecords::Game game = replayrecords::SampleGame();
    const replayrecords::WrittenFiles files = replayrecords::WriteBoth(game, data, players);
    // qns copies the written binary file and applies a change. sjs parses the JSON file past its
    // three-byte byte order mark, changes the document, and writes it back with the mark.
    const auto qns = [&](const std::function<void(std::string&)>& change) {
        std::string bytes = files.qns.bytes;
        change(bytes);
        return bytes;
    };
    const auto sjs = [&](const std::function<void(Json::Value&)>& change) {
        Json::Value document;
        EXPECT_TRUE(qnp::ParseJson(files.sjs.bytes.substr(3), document));
        change(document);
        return "\xEF\xBB\xBF" + qnp::WriteJson(document);
    };
    // This is the record's offset in a .qns file. R + 142 is the 1166 bytes that the loader tests
    // call exactly the header and the fixed record part.
    constexpr size_t R = 1024;

    struct Seed {
        std::string name;
        std::string bytes;
        bool loads;
    };
    // The writer and edge seeds must load, and the last seven must be refused. The full record
    // stops at exactly R + 4096 bytes, one below the refused R + 4097.
    const Seed seeds[] = {
        {"writer-sample.qns", files.qns.bytes, true},
        {"writer-sample.sjs", files.sjs.bytes, true},
        {"edge-bare-record.qns", qns([](std::string& b) { b.resize(R + 142); }), true},
        {"edge-other-seat-first.qns", qns([](std::string& b) {
             b.resize(R + 142);
             b += static_cast<char>(2 << 6 | 3);
         }),
         true},
        {"edge-full-record.qns", qns([](std::string& b) {
             // Alternates one-card plays of seat 2 and seat 3 until the record area is full.
             for (size_t i = 0; b.size() < R + 4096; ++i)
                 b += static_cast<char>(i % 2 == 0 ? (2 << 6 | 3) : (3 << 6 | 4));
         }),
         true},
        {"edge-no-plays.sjs", sjs([](Json::Value& d) { d["outpai"] = ""; }), true},
        {"edge-odd-types.sjs", sjs([](Json::Value& d) {
             d["strtype"] = Json::Value(Json::arrayValue);
             d["players"] = 5;
             d["time"] = "late";
         }),
         true},
        {"hostile-first-seat.qns", qns([](std::string& b) { b[R + 30] = 4; }), false},
        {"hostile-code-56.qns", qns([](std::string& b) { b += static_cast<char>(1 << 6 | 56); }), false},
        {"hostile-record-4097.qns", qns([](std::string& b) { b.resize(R + 4097, static_cast<char>(0x41)); }), false},
        {"hostile-run-28.qns", qns([](std::string& b) { b += std::string(28, static_cast<char>(3 << 6 | 9)); }),
         false},
        {"hostile-no-marker.sjs", sjs([](Json::Value& d) { d["outpai"] = "A4B"; }), false},
        {"hostile-deal-107.sjs",
         sjs([](Json::Value& d) { d["startpai"]["pai"] = d["startpai"]["pai"].asString().substr(1); }), false},
        {"hostile-play-28.sjs", sjs([](Json::Value& d) { d["outpai"] = "4" + std::string(28, 'A'); }), false},
    };
    TempFolder folder;
    for (const Seed& seed : seeds) {
        // With TESSORAN_UPDATE_GOLDEN set, each seed is written first, so the comparison after it
        // passes. Otherwise the checked-in file must equal the bytes built here.
        if (std::getenv("TESSORAN_UPDATE_GOLDEN"))
            TempFolder::Write(CorpusPath(seed.name), seed.bytes);
        EXPECT_EQ(TempFolder::Read(CorpusPath(seed.name)), seed.bytes) << seed.name;
        // Each seed is loaded from a copy under its own name, since the loader picks the format
        // from the path.
        TempFolder::Write(folder.File(seed.name), seed.bytes);
        CFPData record;
        record.Load(Utf8ToWide(folder.File(seed.name)));
        // A refused file leaves the deal all zero, so a nonzero first card marks a successful
        // load.
        EXPECT_EQ(record.m_Deal.cards[0] != 0, seed.loads) << seed.name;
    }
}

}  // namespace
