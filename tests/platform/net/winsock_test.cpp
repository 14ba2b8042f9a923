// The WinSock-style event layer over plain loopback TCP.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "net_test_support.h"
#include "platform/net/winsock.h"
#include "tls_test_peer.h"

namespace {

// Message id under which the socket layer posts select notifications to the recorder's window; the
// handler ignores every other message.
constexpr UINT WM_TEST_SELECT = WM_USER + 77;

struct Event {
    long event;
    int error;
};

// Records the select messages of one socket.
class CSelectRecorder {
public:
    // Sets up the application before creating the window. The handler captures this, so a recorder
    // must not be moved or copied while its window exists. Each WM_TEST_SELECT message adds its
    // event and error, both taken from lParam, to m_Events.
    CSelectRecorder()
    {
        EnsureApplication();
        m_Window = CreateWindowHandle([this](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
            if (message == WM_TEST_SELECT)
                m_Events.push_back({WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam)});
            return 0;
        });
    }
    ~CSelectRecorder() { DestroyWindow(m_Window); }

    // Counts the recorded notifications of exactly this event; each match adds 1 as the bool
    // converts to int.
    int Count(long event) const
    {
        int count = 0;
        for (const auto& e : m_Events)
            count += e.event == event;
        return count;
    }

    HWND m_Window;
    std::vector<Event> m_Events;
};

// A plain TCP listener on loopback; Accept hands out the server end.
class CPlainListener {
public:
    // The zeroed address leaves port 0, so bind takes a free port, which getsockname then reads
    // back into m_Port. A backlog of 1 covers the single connection each test makes.
    CPlainListener()
    {
        m_Fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_Fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_Fd, 1);
        socklen_t size = sizeof address;
        getsockname(m_Fd, reinterpret_cast<sockaddr*>(&address), &size);
        m_Port = ntohs(address.sin_port);
    }
    ~CPlainListener() { ::close(m_Fd); }
    // Blocks until a client connects and returns the server end's descriptor.
    int Accept() { return ::accept(m_Fd, nullptr, nullptr); }

    int m_Fd;
    uint16_t m_Port;
};

TEST(WinSockEvents, WriteReportedOnceAfterConnectAndAgainOnlyAfterABlockedWrite)
{
    CSelectRecorder recorder;
    CPlainListener listener;
    SOCKET socket = CreateTcpSocket();
    ASSERT_NE(socket, INVALID_SOCKET);
    // Only connect and close are selected at first, so the connect notification arrives alone and
    // is m_Events[0].
    WSAAsyncSelect(socket, recorder.m_Window, WM_TEST_SELECT, FD_CONNECT | FD_CLOSE);
    ConnectSocket(socket, "127.0.0.1", listener.m_Port);
    int server = listener.Accept();
    ASSERT_TRUE(PumpUntil([&] { return recorder.Count(FD_CONNECT) == 1; }));
    EXPECT_EQ(recorder.m_Events[0].error, 0);

    // Selecting FD_WRITE on a connected socket with room owes one write notification, so m_Events
    // then holds exactly the connect and that write.
    WSAAsyncSelect(socket, recorder.m_Window, WM_TEST_SELECT, FD_READ | FD_WRITE | FD_CLOSE);
    ASSERT_TRUE(PumpUntil([&] { return recorder.Count(FD_WRITE) == 1; }));
    PumpRounds(50);  // idle: nothing more is owed
    EXPECT_EQ(recorder.m_Events.size(), 2u);

    // Sends 64 KiB chunks until a send is refused. sent counts the calls that accepted bytes, and
    // the loop ends on WSAEWOULDBLOCK once the buffers are full.
    std::vector<uint8_t> chunk(65536, 'w');
    int sent = 0;
    while (SocketSend(socket, chunk.data(), static_cast<int>(chunk.size())) > 0)
        ++sent;
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_GT(sent, 0);
    PumpRounds(20);
    EXPECT_EQ(recorder.Count(FD_WRITE), 1);  // still full: no write event yet

    // Draining the server end without blocking on each pump round frees room, and that alone must
    // bring the second write notification.
    std::vector<uint8_t> sink(1 << 20);
    EXPECT_TRUE(PumpUntil([&] {
        ::recv(server, sink.data(), sink.size(), MSG_DONTWAIT);
        return recorder.Count(FD_WRITE) == 2;
    }));
    CloseSocket(socket);
    ::close(server);
}

TEST(WinSockEvents, ReadReportedAgainOnlyAfterARecvThenCloseAfterTheData)
{
    CSelectRecorder recorder;
    CPlainListener listener;
    SOCKET socket = CreateTcpSocket();
    WSAAsyncSelect(socket, recorder.m_Window, WM_TEST_SELECT, FD_CONNECT | FD_CLOSE);
    ConnectSocket(socket, "127.0.0.1", listener.m_Port);
    int server = listener.Accept();
    ASSERT_TRUE(PumpUntil([&] { return recorder.Count(FD_CONNECT) == 1; }));
    WSAAsyncSelect(socket, recorder.m_Window, WM_TEST_SELECT, FD_READ | FD_CLOSE);

    ::send(server, "abc", 3, 0);
    ::close(server);
    // The server sent three bytes and closed before anything was read.
    ASSERT_TRUE(PumpUntil([&] { return recorder.Count(FD_READ) == 1; }));
    PumpRounds(30);
    EXPECT_EQ(recorder.Count(FD_READ), 1);  // unread data is reported once
    EXPECT_EQ(recorder.Count(FD_CLOSE), 0);  // and the end only after it

    char bytes[8];
    // Reading one of the three bytes leaves two, so FD_READ is reported again. Reading those two
    // lets the close through with error 0, and a further read returns 0.
    EXPECT_EQ(SocketRecv(socket, bytes, 1), 1);
    ASSERT_TRUE(PumpUntil([&] { return recorder.Count(FD_READ) == 2; }));
    EXPECT_EQ(SocketRecv(socket, bytes, sizeof bytes), 2);
    ASSERT_TRUE(PumpUntil([&] { return recorder.Count(FD_CLOSE) == 1; }));
    EXPECT_EQ(recorder.m_Events.back().error, 0);
    EXPECT_EQ(SocketRecv(socket, bytes, sizeof bytes), 0);
    CloseSocket(socket);
}

TEST(WinSockEvents, FailedConnectArrivesAsConnectEventWithItsError)
{
    struct Case {
        const char* name;
        std::string address;
        int error;
    };
    const Case cases[] = {
        {"refused_port", "127.0.0.1", WSAECONNREFUSED},
        {"empty_address", "", WSAEADDRNOTAVAIL},
    };
    // Each case gets its own recorder and socket, and connects to a port where nothing listens.
    for (const auto& c : cases) {
        CSelectRecorder recorder;
        SOCKET socket = CreateTcpSocket();
        WSAAsyncSelect(socket, recorder.m_Window, WM_TEST_SELECT, FD_CONNECT | FD_CLOSE);
        ConnectSocket(socket, c.address.c_str(), RefusingPort());
        EXPECT_TRUE(recorder.m_Events.empty()) << c.name;  // never reported synchronously
        ASSERT_TRUE(PumpUntil([&] { return recorder.Count(FD_CONNECT) == 1; })) << c.name;
        EXPECT_EQ(recorder.m_Events[0].error, c.error) << c.name;
        char byte;
        // After a failed connect the socket counts as unconnected, so a read fails with
        // WSAENOTCONN.
        EXPECT_EQ(SocketRecv(socket, &byte, 1), SOCKET_ERROR) << c.name;
        EXPECT_EQ(WSAGetLastError(), WSAENOTCONN) << c.name;
        CloseSocket(socket);
    }
}

// The second socket must get a new handle, so closing the first one again fails with WSAENOTSOCK
// instead of closing the second.
TEST(WinSockEvents, ClosedSocketHandlesAreNeverReused)
{
    EnsureApplication();
    SOCKET first = CreateTcpSocket();
    CloseSocket(first);
    SOCKET second = CreateTcpSocket();
    EXPECT_NE(first, second);
    EXPECT_EQ(CloseSocket(first), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    CloseSocket(second);
}

}  // namespace
