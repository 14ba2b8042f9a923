/*
 * Tests CKeyValueDB against real files in a temporary folder. Each test writes the file or leaves
 * it out, opens the database through a wide path, reads and sets values, and then checks both the
 * in-memory answers and the bytes saved to disk. Saves are read right after Set calls, and a
 * second CKeyValueDB that reopens the file shows what was kept.
 */
#include <gtest/gtest.h>

#include "client/main/CKeyValueDB.h"
#include "tests/client/main/TempFolder.h"
#include "util/format.h"
#include "util/textconv.h"
#include "util/textfile.h"

namespace {

// The three-byte UTF-8 byte order mark that every saved file is expected to begin with.
const std::string Mark = "\xEF\xBB\xBF";

struct KeyValueDBTest : ::testing::Test {
    TempFolder folder;
    std::string path = folder.File("kvdb.json");
    CKeyValueDB db;

    // Open takes a wide path, so the UTF-8 path is converted first.
    void Open() { db.Open(Utf8ToWide(path)); }
};

}  // namespace

// Reading an absent key returns the default and records the key with a null value, which the next
// save writes out. user7 goes from 0 to 1 to 2 across the two increments. user8 is only read, so
// it is saved as null and still reads back as the default 0.
TEST_F(KeyValueDBTest, MissingFileGivesDefaultsAndReadKeysAreSavedAsNull)
{
    Open();
    EXPECT_TRUE(db.GetBool(CKeyValueDB::KEY_PLAY_SOUND, true));
    std::string user7 = FormatString(CKeyValueDB::KEY_REMIND_USER_SET, 7);
    std::string user8 = FormatString(CKeyValueDB::KEY_REMIND_USER_SET, 8);
    EXPECT_EQ(db.GetInt64(user8, 0), 0);
    db.SetInt64(user7, db.GetInt64(user7, 0) + 1);
    db.SetInt64(user7, db.GetInt64(user7, 0) + 1);

    std::string file = TempFolder::Read(path);
    ASSERT_EQ(file.substr(0, 3), Mark);
    EXPECT_NE(file.find("\n"), std::string::npos);  // indented, not one line
    CKeyValueDB reread;
    reread.Open(Utf8ToWide(path));
    const Json::Value& root = reread.GetRoot();
    EXPECT_TRUE(root.isMember("PlaySound"));
    EXPECT_TRUE(root["PlaySound"].isNull());
    EXPECT_TRUE(root[user8].isNull());
    EXPECT_EQ(root[user7].asInt64(), 2);
    EXPECT_EQ(reread.GetInt64(user8, 0), 0);
}

// A UTF-16LE file with a mark is decoded on Open, and the first Set rewrites it as UTF-8 with the
// mark.
TEST_F(KeyValueDBTest, Utf16FileIsReadAndRewrittenAsUtf8WithMark)
{
    ASSERT_TRUE(WriteTextFile(L"{\"PlaySound\": false, \"名\": 3}", Utf8ToWide(path), kTextUtf16LE, true));
    Open();
    EXPECT_FALSE(db.GetBool("PlaySound", true));
    EXPECT_EQ(db.GetInt64("名", 0), 3);
    db.SetBool("PlaySound", true);
    std::string file = TempFolder::Read(path);
    ASSERT_EQ(file.substr(0, 3), Mark);
    EXPECT_NE(file.find("\"名\""), std::string::npos);  // UTF-8 kept, not escaped
    CKeyValueDB reread;
    reread.Open(Utf8ToWide(path));
    EXPECT_TRUE(reread.GetBool("PlaySound", false));
}

TEST_F(KeyValueDBTest, BadFilesReadAsDefaultsAndOtherTypesConvert)
{
    struct Case {
        const char* file;
        bool sound;
        int64_t count;
    };
    const Case cases[] = {
        {"[]", true, 5},
        {"5", true, 5},
        {"\"x\"", true, 5},
        {"{\"PlaySound\": ", true, 5},                              // truncated
        {"{\"PlaySound\": null, \"n\": null}", true, 5},
        // Other types convert by jsoncpp's rules.
        {"{\"PlaySound\": 0, \"n\": true}", false, 1},
        {"{\"PlaySound\": 7, \"n\": false}", true, 0},
        {"{\"PlaySound\": 0.0, \"n\": -3.9}", false, -3},
        {"{\"PlaySound\": 0.5, \"n\": 2.5}", true, 2},
        // Values the library cannot convert keep the default.
        {"{\"PlaySound\": {}, \"n\": []}", true, 5},
        {"{\"PlaySound\": \"false\", \"n\": \"7\"}", true, 5},
        {"{\"PlaySound\": false, \"n\": 18446744073709551615}", false, 5},  // beyond int64
        {"{\"PlaySound\": false, \"n\": 1e300}", false, 5},
        {"{\"PlaySound\": false, \"n\": -9}", false, -9},
    };
    // The same db object is reopened for each case, so each Open must replace whatever the
    // previous case loaded. For example, -3.9 truncates to -3, 2.5 to 2, and 0.5 reads as true.
    // Strings, containers, 18446744073709551615 and 1e300 fall back to the defaults.
    for (const Case& c : cases) {
        TempFolder::Write(path, c.file);
        Open();
        EXPECT_EQ(db.GetBool("PlaySound", true), c.sound) << c.file;
        EXPECT_EQ(db.GetInt64("n", 5), c.count) << c.file;
        db.SetBool("other", true);  // a non-object root is replaced, no throw
        EXPECT_TRUE(db.GetRoot().isObject());
    }
}

// Clear resets the in-memory values, so reads give defaults again. It does not write, so the file
// keeps the PlaySound=false save.
TEST_F(KeyValueDBTest, ClearLeavesTheFileAsLastSaved)
{
    Open();
    db.SetBool("PlaySound", false);
    std::string saved = TempFolder::Read(path);
    db.Clear();
    EXPECT_TRUE(db.GetBool("PlaySound", true));
    EXPECT_EQ(TempFolder::Read(path), saved);
}
