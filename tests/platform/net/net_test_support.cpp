/*
 * Sets up the loopback test harness: one Qt application with its own config folder, message pumps
 * that either poll a condition or run a fixed number of rounds, and an owner window. The window
 * passes select events for m_Socket to CClientSocket and records every socket notification. Tests
 * set m_Socket before pumping, then read m_Notes, Count, Codes and the per-event byte log.
 */
#include "net_test_support.h"

#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "qnp/streams.h"

void EnsureApplication()
{
    // QCoreApplication keeps references to argc and argv, so both are statics that outlive it.
    static int argc = 1;
    static char name[] = "platform_net_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = [] {
        // Runs once, before the application exists, so Qt reads the fresh config folder instead of
        // the user's own.
        setenv("XDG_CONFIG_HOME", MakeTempFolder("config").c_str(), 1);
        // The test peer writes to sockets the client may already have closed.
        signal(SIGPIPE, SIG_IGN);
        return new QCoreApplication(argc, argv);
    }();
    (void)application;
}

std::string MakeTempFolder(const std::string& stem)
{
    std::string pattern = (std::filesystem::temp_directory_path() / ("tessoran-net-" + stem + "-XXXXXX")).string();
    // mkdtemp fills in the XXXXXX in place; if it fails, the function returns an empty string.
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

bool PumpUntil(const std::function<bool()>& done)
{
    // 20000 rounds of at least a millisecond each bound the wait at over twenty seconds. The check
    // after the loop still counts a condition met in the last round.
    for (int round = 0; round < 20000; ++round) {
        if (done())
            return true;
        ProcessMessages();
        Sleep(1);
    }
    return done();
}

void PumpRounds(int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        ProcessMessages();
        Sleep(1);
    }
}

CTestOwner::CTestOwner()
{
    m_Window = CreateWindowHandle([this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_SOCKET_SELECT && m_Socket && wParam == m_Socket->GetSocket()) {
            // The bytes taken by this one event are the difference in the counter before and after
            // OnSelectEvent.
            const uint32_t before = m_Socket->GetBytesReceived();
            m_Socket->OnSelectEvent(wParam, lParam);
            m_BytesPerEvent.push_back(m_Socket->GetBytesReceived() - before);
            m_LargestReceiveCapacity = std::max(m_LargestReceiveCapacity, m_Socket->GetReceiveCapacity());
        } else if (message == WM_SOCKET_NOTIFY) {
            auto* socket = reinterpret_cast<CClientSocket*>(lParam);
            Notification note{wParam, socket->GetParam(0), 0, {}};
            if (wParam == SOCKNOTIFY_PACKET) {
                const auto* data = reinterpret_cast<const uint8_t*>(socket->GetParam(0));
                size_t length = static_cast<size_t>(socket->GetParam(1));
                // A package starts with a little-endian id, so bytes 0x34 0x12 give id 0x1234. The
                // rest is the body, which is also offered to the crypt exchange.
                note.id = static_cast<uint16_t>(data[0] | data[1] << 8);
                note.body.assign(data + 2, data + length);
                qnp::bistream in(data + 2, length - 2);
                note.consumedByCrypt = socket->HandleCryptProtocol(note.id, in);
            }
            m_Notes.push_back(note);
            if (m_OnNotify)
                m_OnNotify(note);
        }
        return 0;
    });
}

CTestOwner::~CTestOwner()
{
    DestroyWindow(m_Window);
}

int CTestOwner::Count(WPARAM code) const
{
    int count = 0;
    for (const auto& note : m_Notes)
        count += note.code == code && !note.consumedByCrypt;
    return count;
}

std::vector<WPARAM> CTestOwner::Codes() const
{
    std::vector<WPARAM> codes;
    for (const auto& note : m_Notes)
        if (!note.consumedByCrypt)
            codes.push_back(note.code);
    return codes;
}
