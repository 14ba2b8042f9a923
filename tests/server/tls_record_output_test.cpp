// The room a session's record output gives a peer that keeps up: answered
// from what was measured while it lasts, spent by what is sent, measured
// anew once spent, none for a peer found behind until it has read, and
// never more than the socket's unsent limit. The kernel's answers (the
// bytes unacknowledged, the send buffer's size) are the test's own, so
// what is checked is what the output decides from them, not what a loopback
// socket takes on a busy machine; the records go to a local socket pair.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "server/tls_record_output.h"

namespace {

constexpr size_t SEAL = 32 * 1024;
constexpr size_t BEHIND = 4 * 1024;
constexpr size_t SEND_BUFFER = 512 * 1024;

// A record output whose socket says what the test tells it, and counts the
// questions asked of it.
class CToldRecordOutput : public CTlsRecordOutput {
public:
    explicit CToldRecordOutput(int fd) : CTlsRecordOutput(fd) {}

    size_t unacknowledged = 0;
    size_t sendBuffer = SEND_BUFFER;
    mutable int questions = 0;

protected:
    std::optional<size_t> Unacknowledged() const override
    {
        ++questions;
        return unacknowledged;
    }
    std::optional<size_t> SendBufferSize() const override { return sendBuffer; }
};

// Where the records go: a local stream pair, whose reading end is emptied
// after each send so that it never refuses.
struct LocalPair {
    int ends[2] = {-1, -1};
    LocalPair() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends); }
    ~LocalPair()
    {
        for (int end : ends)
            if (end >= 0)
                close(end);
    }
    void Empty() const
    {
        std::vector<char> buffer(64 * 1024);
        while (recv(ends[1], buffer.data(), buffer.size(), 0) > 0) {
        }
    }
};

// Sends bytes through output, as a session's write does.
void SendThrough(CTlsRecordOutput& output, const LocalPair& pair, size_t bytes)
{
    const std::vector<uint8_t> records(bytes, 0x5a);
    output.Append(records.data(), records.size());
    ASSERT_EQ(output.Send(), CTlsRecordOutput::SendResult::Done);
    pair.Empty();
}

}  // namespace

TEST(TlsRecordOutput, APeerKeepingUpIsAskedAgainOnlyOnceItsRoomIsSpentAndABehindOneHasNoneUntilItReads)
{
    LocalPair pair;
    ASSERT_GE(pair.ends[0], 0);
    CToldRecordOutput output(pair.ends[0]);
    const size_t room = output.RoomKeepingUp(SEAL, BEHIND);
    EXPECT_EQ(room, SEND_BUFFER / 4) << "nothing sent yet: a quarter of the send buffer";
    EXPECT_EQ(output.questions, 1);

    // Half the room goes out and stays unacknowledged, far more than
    // BEHIND: the answer still comes from the room, now half spent, and
    // the socket is not asked.
    SendThrough(output, pair, room / 2);
    output.unacknowledged = room / 2;
    EXPECT_EQ(output.RoomKeepingUp(SEAL, BEHIND), room - room / 2);
    EXPECT_EQ(output.questions, 1) << "the room lasts: no question";

    // Wanting more than is left asks the socket, which finds the peer behind.
    EXPECT_EQ(output.RoomKeepingUp(room, BEHIND), 0u);
    EXPECT_EQ(output.questions, 2);
    EXPECT_EQ(output.RoomKeepingUp(SEAL, BEHIND), 0u) << "asked again: still behind";
    EXPECT_EQ(output.questions, 3);

    // Once it has acknowledged all but a little, it is measured anew, less
    // that little.
    output.unacknowledged = BEHIND / 2;
    EXPECT_EQ(output.RoomKeepingUp(SEAL, BEHIND), SEND_BUFFER / 4 - BEHIND / 2);

    // A peer found behind by a question of its own loses the room as well.
    SendThrough(output, pair, SEAL);
    output.unacknowledged = BEHIND;
    EXPECT_FALSE(output.PeerKeepsUp(BEHIND));
    EXPECT_EQ(output.RoomKeepingUp(SEAL, BEHIND), 0u);
    output.unacknowledged = 0;
    EXPECT_TRUE(output.PeerKeepsUp(BEHIND));
}

TEST(TlsRecordOutput, TheRoomIsNeverMoreThanTheSocketsUnsentLimitLeaves)
{
    LocalPair pair;
    ASSERT_GE(pair.ends[0], 0);
    constexpr size_t UNSENT_LIMIT = 64 * 1024;
    struct Case {
        size_t sendBuffer;
        size_t unacknowledged;
        size_t room;
    };
    const Case cases[] = {
        {SEND_BUFFER, 0, UNSENT_LIMIT},                        // the limit is less than a quarter of the buffer
        {SEND_BUFFER, BEHIND / 2, UNSENT_LIMIT - BEHIND / 2},  // less what may not have been sent yet
        {128 * 1024, 0, 32 * 1024},                            // a quarter of the buffer is less than the limit
    };
    for (const Case& c : cases) {
        CToldRecordOutput fresh(pair.ends[0]);
        fresh.LimitUnsent(UNSENT_LIMIT);  // a local socket has no such option: only the room is held to it
        fresh.sendBuffer = c.sendBuffer;
        fresh.unacknowledged = c.unacknowledged;
        EXPECT_EQ(fresh.RoomKeepingUp(SEAL, BEHIND), c.room) << c.sendBuffer << " / " << c.unacknowledged;
    }
}
