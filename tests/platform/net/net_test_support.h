#pragma once
// What the loopback tests share: a Qt application for the event loop, a
// message pump with a hang guard, a settings folder of their own, and an
// owner window that routes select events to its connection and records the
// notifications, offering every package to the crypt exchange first as the
// main window's packet switch does.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/win32.h"
#include "platform/net/client_socket.h"

// Makes the Qt application on first use; XDG_CONFIG_HOME points at a fresh folder.
void EnsureApplication();
// A fresh folder under the test's temporary folder.
std::string MakeTempFolder(const std::string& stem);
// Pumps messages until done() holds; false if it still does not after a
// generous guard (a hang, not a speed limit).
bool PumpUntil(const std::function<bool()>& done);
// Pumps for a number of rounds, to show that nothing more arrives.
void PumpRounds(int rounds);

struct Notification {
    WPARAM code;
    intptr_t param0;
    uint16_t id;  // of a package
    std::vector<uint8_t> body;
    bool consumedByCrypt = false;
};

class CTestOwner {
public:
    CTestOwner();
    ~CTestOwner();
    CTestOwner(const CTestOwner&) = delete;
    CTestOwner& operator=(const CTestOwner&) = delete;

    HWND Window() const { return m_Window; }
    int Count(WPARAM code) const;
    // Codes in arrival order, packages consumed by the crypt exchange left out.
    std::vector<WPARAM> Codes() const;

    CClientSocket* m_Socket = nullptr;  // owned by the test
    std::vector<Notification> m_Notes;
    // Per select event handled: the bytes it took from TLS, and the largest
    // receive buffer the connection held afterwards.
    std::vector<uint32_t> m_BytesPerEvent;
    size_t m_LargestReceiveCapacity = 0;
    // Runs inside each notification, after it is recorded.
    std::function<void(const Notification&)> m_OnNotify;

private:
    HWND m_Window;
};
