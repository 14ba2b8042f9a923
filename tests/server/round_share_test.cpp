// A round's share over loopback TLS: one peer that pipelines costly
// requests (the ranking list of a store of thousands of accounts) gets its
// share of a round of the server's loop, and a reader's question sent behind
// them is answered in the same round; the requests left over, already read
// from the socket, are answered in later rounds with no further event.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "net_test_support.h"
#include "qnp/messages_control.h"
#include "qnp/messages_files.h"
#include "qnp/messages_login.h"
#include "ranked_accounts.h"
#include "raw_peer.h"
#include "server/server.h"
#include "server/server_session.h"
#include "server_fixture.h"

namespace {

constexpr int RANKED_ACCOUNTS = 3000;
// More than a round's share, few enough that all their answers fit the
// piper's socket unread (so nothing but the share holds its reading).
constexpr uint32_t PIPELINED = 3 * READ_PACKAGES_PER_ROUND;

// Waits (with the hang guard) until the server's side has taken all the peer sent.
bool AllTaken(const CRawPeer& peer)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(CRawPeer::HANG_GUARD_MS);
    while (peer.Unacknowledged() > 0)
        if (std::chrono::steady_clock::now() > end)
            return false;
        else
            std::this_thread::yield();
    return true;
}

}  // namespace

TEST(ServerRoundShare, AReadersQuestionIsAnsweredInTheRoundAnotherPeersPipelinedRankingRequestsCameIn)
{
    CServerOptions options = TestServerOptions();
    options.dataFolder = MakeTempFolder("ranked");
    options.cryptChange = false;  // the raw peers frame without CRC
    ASSERT_TRUE(WriteRankedAccounts(options.dataFolder + "/accounts.sqlite", RANKED_ACCOUNTS, "ranked", "pw", 1000));
    CRunningServer server(options);
    ASSERT_TRUE(server.Started());
    CRawPeer piper(server.GamePort()), reader(server.GamePort());
    const uint32_t piperUid = LogInGuestAs(piper);
    const uint32_t readerUid = LogInGuestAs(reader);
    ASSERT_NE(piperUid, 0u);
    ASSERT_NE(readerUid, 0u);
    // Both have read all they were sent so far.
    const PackageHandler ignore = [](uint16_t, qnp::bistream&) {};
    ASSERT_TRUE(AskAndReadTheAnswer(piper, ignore));
    ASSERT_TRUE(AskAndReadTheAnswer(reader, ignore));

    // The loop is held while the requests come, so that both peers' arrive
    // before its next round: the piper's first, each in a TLS record of its
    // own (TLS reads them ahead, all at once), then the reader's question.
    // (What the loop's tasks touch is shared: a failed test may leave before they run.)
    auto held = std::make_shared<std::promise<void>>();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    server.Server().Loop().Post([held, released] {
        held->set_value();
        released.wait_for(std::chrono::milliseconds(CRawPeer::HANG_GUARD_MS));
    });
    ASSERT_EQ(held->get_future().wait_for(std::chrono::milliseconds(CRawPeer::HANG_GUARD_MS)),
              std::future_status::ready);
    for (uint32_t requestId = 1; requestId <= PIPELINED; ++requestId) {
        qnp::CReqFileData request;
        request.requestId = requestId;
        request.path = "_RANKINGLIST_";
        ASSERT_TRUE(piper.SendPackage(request));
    }
    ASSERT_TRUE(AllTaken(piper));
    qnp::CProtocolJSON question;
    question.text = "{\"proto\":\"req_quit\",\"uid\":0}\n";
    ASSERT_TRUE(reader.SendPackage(question));
    ASSERT_TRUE(AllTaken(reader));

    // Looked at right after the round that read them (posted now, it runs
    // behind that round's socket events).
    struct Seen {
        uint64_t piperRead = 0;
        uint64_t readerRead = 0;
        size_t readerAnswer = 0;
        std::promise<void> looked;
    };
    auto seen = std::make_shared<Seen>();
    server.Server().Loop().Post([seen, &running = server.Server(), piperUid, readerUid] {
        running.VisitSessions([&](const CServerSession& session) {
            if (session.Player().uid == piperUid)
                seen->piperRead = session.BytesReceived();
            if (session.Player().uid == readerUid) {
                seen->readerRead = session.BytesReceived();
                seen->readerAnswer = session.PendingSendSize();
            }
        });
        seen->looked.set_value();
    });
    release.set_value();
    ASSERT_EQ(seen->looked.get_future().wait_for(std::chrono::milliseconds(CRawPeer::HANG_GUARD_MS)),
              std::future_status::ready);
    EXPECT_EQ(seen->readerRead, reader.TlsBytesSent()) << "the reader's question was not read in that round";
    EXPECT_GT(seen->readerAnswer, 0u) << "the reader's answer was not framed in that round";
    EXPECT_LT(seen->piperRead, piper.TlsBytesSent())
        << "every pipelined request was taken before the reader's question";

    // The rest came with no further event of the piper's socket: all are
    // answered, in order, and the reader's answer comes.
    FileAnswersInOrder answers;
    bool readerAnswered = false;
    ASSERT_TRUE(ReadUntil({{&piper, [&](uint16_t id, qnp::bistream& body) { answers.Take(id, body); }},
                           {&reader,
                            [&](uint16_t id, qnp::bistream& body) {
                                if (id != qnp::PID_PROTOCOL_JSON)
                                    return;
                                qnp::CProtocolJSON json;
                                json.read(body);
                                readerAnswered = readerAnswered || json.text.find("\"resp_quit\"") != std::string::npos;
                            }}},
                          [&] { return answers.answered == PIPELINED && readerAnswered; }))
        << answers.answered << " answered";
    EXPECT_TRUE(answers.inOrder);
}
