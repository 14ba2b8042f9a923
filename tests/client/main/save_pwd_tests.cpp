/*
 * Checks the saved-login store, which keeps accounts with their passwords and area names in a
 * UTF-16LE file of hex text, with passwords sealed under a separate key file. The fixture gives
 * every test a fresh temporary folder and paths for the data and key files, plus helpers that
 * write an unsealed file directly, read permission bits and list the byte forms a password could
 * show up in. Tests cover the hex form, a save-and-reload round trip, reading and resealing an
 * older clear file, sealed fields that are moved, damaged or lack their key, case-insensitive
 * account matching, an empty list and a failed write.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "client/main/CSavePwd.h"
#include "tests/client/main/TempFolder.h"
#include "util/textconv.h"
#include "util/textfile.h"

namespace {

struct SavePwdTest : ::testing::Test {
    TempFolder folder;
    std::string dataPath = folder.File("kavrelL/klp.dat");
    std::string keyPath = folder.File("config/quenlo/klp.key");

    // Only the data file's folder is made here; the key's folders do not exist beforehand, so a
    // successful Save that leaves the key with mode 0600 shows the store creates them.
    void SetUp() override { std::filesystem::create_directories(folder.File("kavrelL")); }

    void WriteLegacy(const std::wstring& plain)
    {
        // Writes the text in the store's own hex form as a UTF-16LE file without sealing, so tests
        // can plant clear or hand-edited records.
        ASSERT_TRUE(WriteTextFile(CSavePwd::TextToHex(plain), Utf8ToWide(dataPath), kTextUtf16LE, true));
    }

    static unsigned Mode(const std::string& path)
    {
        struct stat info {};
        // Only the permission bits are kept; a failed stat returns 0, so a missing file fails a
        // 0600 check instead of passing it.
        return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
    }

    // Every byte form a password could take in the file.
    static std::vector<std::string> Forms(const std::wstring& password)
    {
        std::string utf8 = WideToUtf8(password);
        std::wstring hex16 = CSavePwd::TextToHex(password);
        std::string utf16;
        // The hex text as UTF-16LE bytes, each digit followed by a zero byte, so hex 6100 becomes
        // the bytes '6', 0, '1', 0, '0', 0, '0', 0.
        for (wchar_t c : hex16)
            utf16 += static_cast<char>(c), utf16 += '\0';
        std::string plain16;
        // The password's own UTF-16 units, low byte first, as they would sit unencoded in the
        // file.
        for (char16_t unit : std::u16string(password.begin(), password.end()))
            plain16 += static_cast<char>(unit & 0xFF), plain16 += static_cast<char>(unit >> 8);
        return {utf8, plain16, WideToUtf8(hex16), utf16};
    }
};

}  // namespace

TEST(CSavePwdHex, HexFormIsFourDigitsPerUnitLowByteFirst)
{
    // Each UTF-16 unit becomes four lower-case hex digits, low byte first: a is 0x0061, written
    // 6100, and the emoji is the surrogate pair D83D DE00, written 3dd8 00de.
    EXPECT_EQ(CSavePwd::TextToHex(L"abc"), L"610062006300");
    EXPECT_EQ(CSavePwd::TextToHex(L"\U0001F600"), L"3dd800de");
    EXPECT_EQ(CSavePwd::HexToText(L"610062006300"), L"abc");
    // Non-hex characters are skipped, digits are taken four at a time, upper case is accepted, and
    // a trailing group shorter than four digits, here 63, is dropped.
    EXPECT_EQ(CSavePwd::HexToText(L"61 00-62\n00x63"), L"ab");  // strays skipped, partial unit dropped
    EXPECT_EQ(CSavePwd::HexToText(L"3DD800DE"), L"\U0001F600");
    EXPECT_EQ(CSavePwd::HexToText(L""), L"");
}

TEST_F(SavePwdTest, PasswordsAreSealedAndNeverInTheFile)
{
    struct Record {
        const wchar_t* account;
        std::wstring password;
        std::wstring area;
    };
    // Added in this order, so listed newest (last) first.
    const std::vector<Record> records = {
        {L"u1", L"p,ss,word", L"一区"},           // commas in the password survive
        {L"u2", L"密码123", L""},
        {L"u3", L"\U0001F600x", L"一区"},
        {L"u4", L"aZ9!q", L"二区"},
        {L"u5", L"", L"二区"},
        {L"alice", L"secret1", L"华东,一区"},     // the area keeps its commas
        {L"u6", L"", L"华东,一区,"},
        {L"u7", L"a,b", L",华,东"},
    };
    {
        CSavePwd store(dataPath, keyPath);
        for (const Record& record : records)
            store.Add(record.account, record.password, record.area);
        ASSERT_TRUE(store.Save());
    }
    std::string file = TempFolder::Read(dataPath);
    // The saved file opens with FF FE, the UTF-16LE byte-order mark.
    ASSERT_EQ(file.substr(0, 2), std::string("\xFF\xFE"));
    for (const Record& record : records) {
        // An empty password is skipped because each of its forms is the empty string, which find
        // locates at position 0.
        if (record.password.empty())
            continue;
        for (const std::string& form : Forms(record.password))
            EXPECT_EQ(file.find(form), std::string::npos) << WideToUtf8(record.password);
    }
    // Both the data file and the key file must be readable and writable by the owner alone.
    EXPECT_EQ(Mode(dataPath), 0600u);
    EXPECT_EQ(Mode(keyPath), 0600u);

    CSavePwd store(dataPath, keyPath);
    ASSERT_EQ(store.GetCount(), static_cast<int>(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& record = records[i];
        // Index size-1-i: the record added last reads back at index 0.
        EXPECT_EQ(store.GetAccount(static_cast<int>(records.size() - 1 - i)), record.account);  // newest first
        EXPECT_EQ(store.GetPassword(record.account), record.password) << WideToUtf8(record.account);
        EXPECT_EQ(store.GetAreaName(record.account), record.area) << WideToUtf8(record.account);
    }
}

TEST_F(SavePwdTest, AnOldClearFileIsReadAndSealedAtTheNextSave)
{
    // One record per line: the first comma ends the account, the next ends the password, and the
    // rest, commas included, is the area; a line with no comma is an account alone.
    WriteLegacy(L"alice,pa,ss,一区\nbob,,二区\n\ncarol\ndave,pw\neve,secret,");
    CSavePwd store(dataPath, keyPath);
    // Six lines, one of them empty and skipped, give five accounts.
    ASSERT_EQ(store.GetCount(), 5);
    // A comma ends the password; the rest of the record is the area.
    EXPECT_EQ(store.GetPassword(L"alice"), L"pa");
    EXPECT_EQ(store.GetAreaName(L"alice"), L"ss,一区");
    EXPECT_EQ(store.GetPassword(L"bob"), L"");
    EXPECT_EQ(store.GetAreaName(L"bob"), L"二区");
    EXPECT_EQ(store.GetPassword(L"carol"), L"");
    EXPECT_EQ(store.GetAreaName(L"carol"), L"");
    EXPECT_EQ(store.GetPassword(L"dave"), L"pw");
    EXPECT_EQ(store.GetAreaName(L"eve"), L"");
    ASSERT_TRUE(store.Save());

    std::string file = TempFolder::Read(dataPath);
    for (const wchar_t* password : {L"pa", L"secret"})
        for (const std::string& form : Forms(password))
            EXPECT_EQ(file.find(form), std::string::npos);
    EXPECT_EQ(Mode(dataPath), 0600u);
    CSavePwd reread(dataPath, keyPath);
    EXPECT_EQ(reread.GetPassword(L"alice"), L"pa");
    EXPECT_EQ(reread.GetAreaName(L"alice"), L"ss,一区");
    EXPECT_EQ(reread.GetPassword(L"eve"), L"secret");
    // Resealing keeps the records in the order the old file listed them.
    EXPECT_EQ(reread.GetAccount(0), L"alice");  // the order is kept
}

TEST_F(SavePwdTest, PasswordsThatDoNotOpenReadAsEmpty)
{
    {
        CSavePwd store(dataPath, keyPath);
        store.Add(L"bob", L"hunter2", L"一区");
        store.Add(L"amy", L"swordfish", L"二区");
        ASSERT_TRUE(store.Save());
    }
    // Decoding the saved hex gives the records one per line, newest first, so the first line
    // belongs to the account added second.
    std::wstring plain = CSavePwd::HexToText(ReadTextFile(Utf8ToWide(dataPath), kTextDetect));
    size_t newline = plain.find(L'\n');
    ASSERT_NE(newline, std::wstring::npos);
    std::wstring amyLine = plain.substr(0, newline);
    std::wstring bobLine = plain.substr(newline + 1);
    // amy's sealed field under bob's name: bound to its account, it does not open.
    std::wstring moved = L"bob" + amyLine.substr(amyLine.find(L','));
    WriteLegacy(amyLine + L"\n" + moved);
    {
        CSavePwd store(dataPath, keyPath);
        EXPECT_EQ(store.GetPassword(L"amy"), L"swordfish");
        EXPECT_EQ(store.GetPassword(L"bob"), L"");
        EXPECT_EQ(store.GetAreaName(L"bob"), L"二区");
    }
    // A damaged field.
    std::wstring damaged = bobLine;
    // Flips the low bit of the character eight places after the start of the six-character marker,
    // inside the sealed data; a field whose data is not hex at all, as zz, also reads as empty.
    damaged[damaged.find(L"$gcm1$") + 8] ^= 1;
    WriteLegacy(damaged + L"\nbob2,$gcm1$zz,a");
    {
        CSavePwd store(dataPath, keyPath);
        EXPECT_EQ(store.GetPassword(L"bob"), L"");
        EXPECT_EQ(store.GetPassword(L"bob2"), L"");
    }
    // No key at all: accounts and areas stay, passwords are empty.
    WriteLegacy(amyLine + L"\n" + bobLine);
    // With the key file gone the sealed fields cannot open, yet both records still load with their
    // areas.
    std::filesystem::remove(keyPath);
    CSavePwd store(dataPath, keyPath);
    ASSERT_EQ(store.GetCount(), 2);
    EXPECT_EQ(store.GetPassword(L"amy"), L"");
    EXPECT_EQ(store.GetAreaName(L"amy"), L"二区");
    EXPECT_EQ(store.GetPassword(L"bob"), L"");
}

TEST_F(SavePwdTest, AccountsCompareAfterUnicodeLowerCasing)
{
    CSavePwd store(dataPath, keyPath);
    // Accounts match after Unicode lower-casing, so the later case variant replaces the first
    // record: the count stays at two, and the entry takes the newest spelling, password and area
    // and moves to index 0.
    store.Add(L"ÄBC", L"1", L"x");
    store.Add(L"other", L"2", L"y");
    store.Add(L"äbc", L"3", L"z");
    ASSERT_EQ(store.GetCount(), 2);
    EXPECT_EQ(store.GetAccount(0), L"äbc");
    EXPECT_EQ(store.GetPassword(L"ÄBC"), L"3");
    EXPECT_EQ(store.GetAreaName(L"ÄbC"), L"z");
    // Remove matches the same way and reports whether a record went; GetAccount outside 0 to
    // count-1 returns an empty string.
    EXPECT_FALSE(store.Remove(L"nobody"));
    EXPECT_EQ(store.GetCount(), 2);
    EXPECT_TRUE(store.Remove(L"OTHER"));
    EXPECT_EQ(store.GetCount(), 1);
    EXPECT_EQ(store.GetAccount(5), L"");
    EXPECT_EQ(store.GetAccount(-1), L"");
}

TEST_F(SavePwdTest, AnEmptyListSavesOnlyTheMark)
{
    CSavePwd store(dataPath, keyPath);
    EXPECT_EQ(store.GetCount(), 0);
    ASSERT_TRUE(store.Save());
    // With no records the file holds only the two-byte mark, and it still gets mode 0600.
    EXPECT_EQ(TempFolder::Read(dataPath), std::string("\xFF\xFE"));
    EXPECT_EQ(Mode(dataPath), 0600u);
}

TEST_F(SavePwdTest, AnUnwritableFileReportsFailure)
{
    std::filesystem::create_directories(folder.File("blocked"));
    // The data path names an existing folder, so the write cannot open it as a file and Save
    // returns false.
    CSavePwd blocked(folder.File("blocked"), keyPath);  // a folder, not a file
    blocked.Add(L"a", L"", L"b");
    EXPECT_FALSE(blocked.Save());
}
