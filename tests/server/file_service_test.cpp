// The file service's parts without a network: its settings, the ranking
// lists' document, the update key and setup signing, and the shared copies
// of the files it serves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "scratch_folder.h"
#include "qnp/json_helpers.h"
#include "qnp/setup_signature.h"
#include "server/file_transfer.h"
#include "server/ranking_lists.h"
#include "server/server_options.h"
#include "server/shared_files.h"
#include "server/update_role.h"
#include "server/update_signing.h"
#include "util/files.h"

TEST(FileServiceOptions, SettingsAndCommandsAreReadAndBadValuesRefused)
{
    CommandLine line = ParseCommandLine({"--pages-folder", "/srv/pages", "--setup", "/srv/setup.bin", "--push-setup",
                                         "--save-replies", "binary", "--sign-setup", "in", "out", "1.2.3.4"});
    ASSERT_TRUE(line.error.empty()) << line.error;
    EXPECT_EQ(line.options.pagesFolder, "/srv/pages");
    EXPECT_EQ(line.options.setupFile, "/srv/setup.bin");
    EXPECT_TRUE(line.options.pushSetup);
    EXPECT_TRUE(line.options.binarySaveReplies);
    EXPECT_EQ(line.command, "--sign-setup");

    // With only a command given, every option keeps its default, and the pages folder still gets a
    // path ending in "/server-pages".
    CommandLine defaults = ParseCommandLine({"--make-update-key"});
    ASSERT_TRUE(defaults.error.empty()) << defaults.error;
    EXPECT_FALSE(defaults.options.binarySaveReplies);
    EXPECT_FALSE(defaults.options.pushSetup);
    EXPECT_TRUE(defaults.options.setupFile.empty());
    EXPECT_TRUE(defaults.options.pagesFolder.ends_with("/server-pages")) << defaults.options.pagesFolder;

    // Each case must be refused: a save-replies form other than binary, "--sign-setup" with two
    // arguments, "--make-update-key" with an argument, and "--setup" with no value.
    const std::vector<std::vector<std::string>> refused = {
        {"--save-replies", "xml"}, {"--sign-setup", "in", "out"}, {"--make-update-key", "extra"}, {"--setup"}};
    for (const std::vector<std::string>& arguments : refused)
        EXPECT_FALSE(ParseCommandLine(arguments).error.empty()) << arguments[0];
}

// Both rows end up in one list entry, as strings d0 and d1 under a header that names the seven
// fields in order.
TEST(RankingLists, OneListOfRowsWithEscapedNamesAndTheGenerationTime)
{
    const std::vector<RankingRow> rows = {
        {10001, "ann", 5, 250, 3, 1, 0},
        {10002, "<b>x,y</b>&", 4, 100, 1, 2, 1},
    };
    Json::Value document;
    ASSERT_TRUE(qnp::ParseJson(BuildRankingListJson(rows, 0), document));
    ASSERT_EQ(document["list"].size(), 1u);
    const Json::Value& list = document["list"][0];
    EXPECT_EQ(list["header"].asString(), "$UID,$USERNAME,$DW,$JF,$WIN,$LOSE,$DRAW");
    EXPECT_EQ(list["count"].asUInt(), 2u);
    EXPECT_EQ(list["d0"].asString(), "10001,ann,5,250,3,1,0");
    // The name is HTML-escaped, and its ASCII comma becomes a full-width comma, so the row still
    // splits into exactly seven fields.
    EXPECT_EQ(list["d1"].asString(), "10002,&lt;b&gt;x，y&lt;/b&gt;&amp;,4,100,1,2,1");
    EXPECT_EQ(document["time"].asString().size(), 19u);
    EXPECT_GE(document["width"].asUInt(), 50u);

    // An empty row list still yields one list entry, with a count of zero.
    ASSERT_TRUE(qnp::ParseJson(BuildRankingListJson({}, 0), document));
    EXPECT_EQ(document["list"][0]["count"].asUInt(), 0u);
}

TEST(UpdateSigning, KeyIsPrivateAndKeptAndSignedSetupsVerifyWithItsPublicHalf)
{
    const std::string data = MakeScratchFolder("update-key");
    std::string publicKey, again, error;
    ASSERT_TRUE(MakeUpdateKey(data, publicKey, error)) << error;
    EXPECT_EQ(publicKey.size(), 44u);
    struct stat key {};
    ASSERT_EQ(stat(UpdateKeyPath(data).c_str(), &key), 0);
    // Only the owner may read or write the private key file.
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    // A second call in the same folder returns the same public key, so the key is kept on disk,
    // not made anew.
    ASSERT_TRUE(MakeUpdateKey(data, again, error)) << error;
    EXPECT_EQ(again, publicKey);

    const std::string program = "#!/bin/sh\necho updated\n";
    ASSERT_TRUE(WriteFileReplacing(data + "/program.sh", program));
    ASSERT_TRUE(SignSetupFile(data, data + "/program.sh", data + "/setup.bin", 0x01020305, error)) << error;
    std::optional<std::string> file = ReadWholeFile(data + "/setup.bin");
    ASSERT_TRUE(file);
    // The signed file verifies against the public half alone and gives back both the version
    // number and the exact program bytes.
    std::optional<qnp::SignedSetupParts> parts = qnp::VerifySignedSetup(*file, publicKey);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->version, 0x01020305u);
    EXPECT_EQ(parts->payload, program);

    std::shared_ptr<const ServedSetup> served = LoadServedSetup(data + "/setup.bin", error);
    ASSERT_TRUE(served) << error;
    EXPECT_EQ(served->version, 0x01020305u);
    EXPECT_EQ(served->file, *file);

    // An unsigned file and a missing file are both refused, and signing in a folder that has no
    // key fails.
    EXPECT_FALSE(LoadServedSetup(data + "/program.sh", error));
    EXPECT_FALSE(LoadServedSetup(data + "/missing.bin", error));
    EXPECT_FALSE(SignSetupFile(MakeScratchFolder("no-key"), data + "/program.sh", data + "/other.bin", 1, error));
}

TEST(SharedFiles, OneCopyPerVersionOnDiskAndNoneForWhatCannotBeServed)
{
    const std::string folder = MakeScratchFolder("shared-files");
    const std::string page = folder + "/page.html";
    ASSERT_TRUE(WriteFileReplacing(page, std::string(6000, 'a')));
    CSharedFiles files;

    // Asked twice: one copy, compressed once; plain it is a copy of its own.
    const std::shared_ptr<const PreparedFile> first = files.Get(page, true, 1 << 20);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->lz4);
    EXPECT_EQ(first->fullSize, 6000u);
    // A second compressed request returns the very same shared object, not a new copy.
    EXPECT_EQ(files.Get(page, true, 1 << 20), first);
    // The plain request gets its own object, with the uncompressed bytes.
    const std::shared_ptr<const PreparedFile> plain = files.Get(page, false, 1 << 20);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->stored, std::string(6000, 'a'));

    // Changed on disk: read again; what was sent before keeps its copy.
    ASSERT_TRUE(WriteFileReplacing(page, std::string(7000, 'b')));
    const std::shared_ptr<const PreparedFile> changed = files.Get(page, false, 1 << 20);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->stored, std::string(7000, 'b'));
    // The copy handed out before the rewrite still holds the old 6000 bytes, because a held shared
    // pointer keeps its contents.
    EXPECT_EQ(plain->stored, std::string(6000, 'a'));

    // Too large, missing, or a folder: nothing served, nothing kept.
    EXPECT_FALSE(files.Get(page, false, 6999));
    EXPECT_FALSE(files.Get(folder + "/missing.html", false, 1 << 20));
    EXPECT_FALSE(files.Get(folder, false, 1 << 20));
    // The page's path holds one entry, even though it was asked for compressed, plain and again
    // after being rewritten; refused requests add none.
    EXPECT_EQ(files.Count(), 1u);

    // Past the most it keeps, the file used longest ago goes.
    for (size_t i = 0; i < MAX_SHARED_FILES; ++i) {
        const std::string other = folder + "/other" + std::to_string(i) + ".html";
        ASSERT_TRUE(WriteFileReplacing(other, "x"));
        ASSERT_TRUE(files.Get(other, false, 1 << 20));
    }
    EXPECT_EQ(files.Count(), MAX_SHARED_FILES);
    // Filling the store with MAX_SHARED_FILES other files pushes the page out, so asking for it
    // again builds a new object.
    EXPECT_NE(files.Get(page, true, 1 << 20), first);
}

// A file rewritten in place while the server reads it (the reader below
// rewrites it, longer each time, and hands back half of the old bytes and
// half of the new, as a read across the rewrite would): read again while
// that happens, refused when it happens at every read; never served torn.
TEST(SharedFiles, AFileRewrittenWhileReadIsReadAgainOrRefusedNeverServedTorn)
{
    struct Case {
        const char* name;
        int rewrites;  // the reads that rewrite the file
        bool served;
    };
    const Case cases[] = {
        {"rewritten during the first read", 1, true},
        {"rewritten during all but the last read", MAX_FILE_READS - 1, true},
        {"rewritten during every read", MAX_FILE_READS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string areas = MakeScratchFolder("torn-file") + "/areas.json";
        ASSERT_TRUE(WriteFileReplacing(areas, std::string(5000, 'a')));
        int reads = 0;
        // The reader is called once for each read attempt, and reads counts those calls.
        CSharedFiles files([&](const std::string& path) {
            std::optional<std::string> before = ReadWholeFile(path);
            // Once c.rewrites calls have rewritten the file, later calls return the file as it is
            // on disk.
            if (!before || reads++ >= c.rewrites)
                return before;
            // Each rewrite is 1000 bytes longer and uses a new fill character, so a torn read
            // never matches what is on disk.
            const std::string after(before->size() + 1000, static_cast<char>('b' + reads));
            std::ofstream(path, std::ios::trunc) << after;
            // On the first call, before is 5000 'a' and after is 6000 'c'. The call returns 2500
            // 'a' followed by 3500 'c': 6000 bytes, the same size as the file on disk but torn.
            return std::optional<std::string>(before->substr(0, before->size() / 2) + after.substr(before->size() / 2));
        });
        const std::shared_ptr<const PreparedFile> file = files.Get(areas, false, 1 << 20);
        // Expected reads: one per rewrite plus one clean read, capped at MAX_FILE_READS. For
        // example, when every read rewrites the file, there are exactly MAX_FILE_READS reads.
        EXPECT_EQ(reads, std::min(c.rewrites + 1, MAX_FILE_READS));
        if (!c.served) {
            EXPECT_FALSE(file);
            // A refused file leaves nothing behind in the store.
            EXPECT_EQ(files.Count(), 0u);
            continue;
        }
        ASSERT_TRUE(file);
        const std::string onDisk = ReadWholeFile(areas).value_or("");
        // The served bytes must match the final file on disk.
        EXPECT_TRUE(file->stored == onDisk) << file->stored.size() << " bytes served, " << onDisk.size() << " on disk";
        EXPECT_EQ(files.Count(), 1u);
    }
}
