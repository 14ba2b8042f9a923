// The room a session's record output gives a peer that keeps up, over a
// loopback pair whose reading end reads only when told: answered from what
// was measured while it lasts, spent by what is sent, measured anew once
// spent, and none for a peer found behind until it has read.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "server/tls_record_output.h"

namespace {

constexpr size_t SEAL = 32 * 1024;
constexpr size_t BEHIND = 4 * 1024;

// A connected loopback pair: the sending end non-blocking, the reading end
// with the smallest receive buffer, so what it leaves unread stays
// unacknowledged at the sender.
struct LoopbackPair {
    int sender = -1;
    int reader = -1;

    LoopbackPair()
    {
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (listener >= 0)
                close(listener);
            return;
        }
        reader = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int smallest = 1;
        setsockopt(reader, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
        if (connect(reader, reinterpret_cast<sockaddr*>(&address), length) == 0)
            sender = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        close(listener);
    }
    ~LoopbackPair()
    {
        if (sender >= 0)
            close(sender);
        if (reader >= 0)
            close(reader);
    }
    // Reads bytes (blocking, at most a few seconds).
    bool Read(size_t bytes) const
    {
        std::vector<char> buffer(64 * 1024);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (bytes > 0 && std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = recv(reader, buffer.data(), std::min(buffer.size(), bytes), 0);
            if (n <= 0)
                return false;
            bytes -= static_cast<size_t>(n);
        }
        return bytes == 0;
    }
};

}  // namespace

TEST(TlsRecordOutput, APeerKeepingUpIsAskedAgainOnlyOnceItsRoomIsSpentAndABehindOneHasNoneUntilItReads)
{
    LoopbackPair pair;
    ASSERT_GE(pair.sender, 0);
    CTlsRecordOutput output(pair.sender);
    const size_t room = output.RoomKeepingUp(SEAL, BEHIND);
    ASSERT_GE(room, 4 * SEAL) << "nothing sent yet: a quarter of the send buffer";

    // Half the room goes out and stays unread, far more than BEHIND: the
    // answer still comes from the room, now half spent.
    const std::vector<uint8_t> half(room / 2, 0x5a);
    output.Append(half.data(), half.size());
    ASSERT_EQ(output.Send(), CTlsRecordOutput::SendResult::Done);
    EXPECT_EQ(output.RoomKeepingUp(SEAL, BEHIND), room - half.size());

    // Wanting more than is left asks the socket, which finds the peer behind.
    EXPECT_EQ(output.RoomKeepingUp(room, BEHIND), 0u);
    EXPECT_EQ(output.RoomKeepingUp(SEAL, BEHIND), 0u) << "asked again: still behind";

    // Once it has read all, it is measured anew.
    ASSERT_TRUE(pair.Read(half.size()));
    size_t measured = 0;
    for (int i = 0; i < 500 && measured == 0; ++i) {
        measured = output.RoomKeepingUp(SEAL, BEHIND);
        if (measured == 0)
            usleep(1000);  // the last acknowledgement on its way
    }
    EXPECT_GE(measured, 4 * SEAL);

    // A peer found behind by a question of its own loses the room as well.
    output.Append(half.data(), half.size());
    ASSERT_EQ(output.Send(), CTlsRecordOutput::SendResult::Done);
    EXPECT_FALSE(output.PeerKeepsUp(BEHIND));
    EXPECT_EQ(output.RoomKeepingUp(SEAL, BEHIND), 0u);
}
