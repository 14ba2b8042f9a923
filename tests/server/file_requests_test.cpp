// File requests on the game connection over loopback TLS: pages from the
// pages folder, the ranking lists, what is refused, and what a guest that
// asks without reading costs the server.
#include <gtest/gtest.h>

#include <random>

#include "file_download.h"
#include "net_test_support.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_login.h"
#include "raw_peer.h"
#include "server/account_store.h"
#include "server/server.h"
#include "server_fixture.h"
#include "util/files.h"

namespace {

void LogIn(CLobbyTestClient& client, uint16_t port, const std::string& account)
{
    client.m_Login.account = account;
    client.m_Login.password = "pw";
    client.Connect(port);
    ASSERT_TRUE(client.WaitForPackage(qnp::PID_RESPLOBBYLOGIN));
    qnp::CRespLobbyLogin reply;
    ASSERT_TRUE(client.ReadPackage(qnp::PID_RESPLOBBYLOGIN, reply));
    ASSERT_EQ(reply.result, 0);
}

CServerOptions PagesServerOptions(const std::string& bigPage)
{
    CServerOptions options = TestServerOptions();
    options.pagesFolder = MakeTempFolder("pages");
    WriteFileReplacing(options.pagesFolder + "/ad.html", "<html>ad</html>");
    WriteFileReplacing(options.pagesFolder + "/rules.html", bigPage);
    WriteFileReplacing(options.updateFolder + "/secret.txt", "not a page");
    return options;
}

}  // namespace

TEST(ServerFileRequests, PagesComePlainOrAsLz4AndNamesOutsideThePagesFolderAreRefused)
{
    AddTestAccount("page-reader", "pw");
    std::string bigPage = "<html>";
    for (int i = 0; bigPage.size() < 20000; ++i)
        bigPage += "<p>rule " + std::to_string(i) + "</p>";
    CServerOptions options = PagesServerOptions(bigPage);
    CRunningServer server(options);
    CLobbyTestClient client;
    LogIn(client, server.GamePort(), "page-reader");

    struct Case {
        const char* path;
        bool served;
    };
    const Case cases[] = {
        {"html/ad.html", true},         {"html/rules.html", true},          {"html/missing.html", false},
        {"html/../update/secret.txt", false}, {"html/", false},            {"html/..", false},
        {"ad.html", false},             {"_HTML_LOGIN", false},             {"html/sub\\ad.html", false},
    };
    uint32_t requestId = 100;
    for (const Case& c : cases)
        RequestFile(client, requestId++, c.path);
    requestId = 100;
    for (const Case& c : cases) {
        ReceivedFile file;
        ASSERT_TRUE(WaitForFile(client, requestId++, file)) << c.path;
        EXPECT_EQ(file.lastFlag, c.served ? 0 : 4) << c.path;
        EXPECT_EQ(file.header.name, c.path);
        if (!c.served)
            continue;
        EXPECT_EQ(file.header.name2, "") << c.path;
        EXPECT_EQ(file.header.result, 0) << c.path;
    }

    ReceivedFile ad, rules;
    ASSERT_TRUE(WaitForFile(client, 100, ad));
    EXPECT_EQ(ad.header.mode, 0);
    EXPECT_EQ(ad.bytes, "<html>ad</html>");
    EXPECT_EQ(ad.header.numbers[1], ad.bytes.size());
    ASSERT_TRUE(WaitForFile(client, 101, rules));
    EXPECT_EQ(rules.header.mode, qnp::CRespFileDataHeader::MODE_LZ4);
    EXPECT_EQ(rules.header.numbers[1], rules.stored.size());
    EXPECT_LT(rules.stored.size(), bigPage.size());
    EXPECT_EQ(rules.header.numbers[2], bigPage.size());
    EXPECT_EQ(rules.bytes, bigPage);
}

TEST(ServerFileRequests, RankingListAsksForTheReportAndTheBackupListIsForAdministratorsOnly)
{
    const uint32_t ranked = AddTestAccount("ranked-player", "pw");
    AddTestAccount("list-admin", "pw");
    {
        CAccountStore store;
        std::string error;
        ASSERT_TRUE(store.Open(TestDataFolder() + "/accounts.sqlite", error));
        store.SetGameData(ranked, "jf", 987654);
        store.SetGameData(ranked, "wi", 3);
        store.SetGameData(ranked, "dw", 1);
        ASSERT_EQ(store.SetAccountValue("list-admin", "right", "1"), AccountChange::Done);
        ASSERT_EQ(store.SetAccountValue("list-admin", "adminright", std::to_string(0xFF000000u)), AccountChange::Done);
    }
    CRunningServer server(PagesServerOptions("<html></html>"));

    CLobbyTestClient player;
    LogIn(player, server.GamePort(), "ranked-player");
    RequestFile(player, 1, "_RANKINGLIST_");
    RequestFile(player, 2, "_BACKUP_RANKINGLIST_");
    ReceivedFile list, refused;
    ASSERT_TRUE(WaitForFile(player, 1, list));
    ASSERT_TRUE(WaitForFile(player, 2, refused));
    EXPECT_EQ(list.lastFlag, 0);
    EXPECT_NE(list.header.result, 0);
    EXPECT_EQ(list.header.name, "_RANKINGLIST_");
    Json::Value document;
    ASSERT_TRUE(qnp::ParseJson(list.bytes, document)) << list.bytes;
    EXPECT_EQ(document["list"][0]["d0"].asString(),
              std::to_string(ranked) + ",ranked-player,1,987654,3,0,0");
    EXPECT_EQ(refused.lastFlag, 4);

    CLobbyTestClient admin;
    LogIn(admin, server.GamePort(), "list-admin");
    RequestFile(admin, 3, "_BACKUP_RANKINGLIST_");
    ReceivedFile backup;
    ASSERT_TRUE(WaitForFile(admin, 3, backup));
    EXPECT_EQ(backup.lastFlag, 0);
    EXPECT_NE(backup.header.result, 0);
    ASSERT_TRUE(qnp::ParseJson(backup.bytes, document)) << backup.bytes;
    EXPECT_EQ(document["list"][0]["d0"].asString().rfind(std::to_string(ranked) + ",", 0), 0u);
}

TEST(ServerFileRequests, AGuestThatAsksAgainAndAgainWithoutReadingIsHeldToASmallShareAndServedOnceItReads)
{
    // A page that does not compress, asked for 100 times in a few KiB of
    // requests, which the kernel's buffers take however little the server
    // reads: about 6 MB of answers, all of it held for a guest that reads
    // nothing unless the server stops reading.
    constexpr int REQUESTS = 100;
    std::mt19937 generator(7);
    std::string page(60000, '\0');
    for (char& byte : page)
        byte = static_cast<char>(generator());
    CServerOptions options = PagesServerOptions(page);
    options.cryptChange = false;  // the raw peer frames without CRC
    CRunningServer server(options);
    CRawPeer guest(server.GamePort(), "127.0.0.1", CRawPeer::Receive::Small);
    ASSERT_NE(LogInGuestAs(guest), 0u);
    for (uint32_t requestId = 1; requestId <= REQUESTS; ++requestId) {
        qnp::CReqFileData request;
        request.requestId = requestId;
        request.path = requestId % 2 ? "html/rules.html" : "_RANKINGLIST_";
        ASSERT_TRUE(guest.SendPackage(request)) << requestId;
    }
    const uint64_t sent = guest.TlsBytesSent();
    const std::vector<SessionHold> sessions = SessionsOnceReadOrHeld(server, sent);
    ASSERT_EQ(sessions.size(), 1u);
    const SessionHold& session = sessions[0];
    // The server holds reading while a reply waits: reading is held, the
    // files it queued are one at most, or it has not read every request.
    // Were reading never held, it would read them all and queue a file for
    // each (a ranking list prepared for each), its send buffer empty all
    // the while.
    EXPECT_TRUE(session.readingHeld || session.filesWaiting <= 1 || session.bytesReceived < sent)
        << session.filesWaiting << " files waiting, " << session.bytesReceived << " of " << sent << " bytes read";
    // Its replies up to the hold, one more, and what one seal left sealed.
    EXPECT_LT(session.unsent, READ_HOLD_BYTES + SEAL_START_KEEPING_UP + 16 * 1024);

    // Once the guest reads, every request is answered, in order.
    FileAnswersInOrder answers;
    ASSERT_TRUE(ReadUntil({{&guest, [&](uint16_t id, qnp::bistream& body) { answers.Take(id, body); }}},
                          [&] { return answers.answered == REQUESTS; }))
        << answers.answered << " answered";
    EXPECT_TRUE(answers.inOrder);
    EXPECT_TRUE(guest.IsOpen());
}
