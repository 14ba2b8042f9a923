#pragma once
// The window messages between a client connection and its owner window, the
// notification codes, close reasons and connection states.

#include <cstdint>

#include "platform/core/win32.h"

// WinSock's select message for the connection's socket: wParam the socket,
// lParam event | error << 16. The owner hands it to CClientSocket::OnSelectEvent.
constexpr UINT WM_SOCKET_SELECT = WM_USER + 1001;
// Sent synchronously by the connection: wParam a SOCKNOTIFY_ code, lParam the connection.
constexpr UINT WM_SOCKET_NOTIFY = WM_USER + 1002;

constexpr WPARAM SOCKNOTIFY_PACKET = 0;    // GetParam 0: id and body, 1: length, 2: raw length
constexpr WPARAM SOCKNOTIFY_CLOSED = 2;    // GetParam 0: a CLOSE_ reason
constexpr WPARAM SOCKNOTIFY_READY = 3;     // messages may flow
constexpr WPARAM SOCKNOTIFY_CRYPTVER = 4;  // crypt version mismatch; SOCKNOTIFY_CLOSED follows

constexpr intptr_t CLOSE_ERROR = 1;   // the socket reported an error, or TLS failed
constexpr intptr_t CLOSE_NORMAL = 2;  // the connection closed it
constexpr intptr_t CLOSE_CERTIFICATE = 3;  // TLS failed: the server's certificate did not pass the check

// Bits, so that a message's state mask can name several.
constexpr uint8_t SOCKSTATE_CLOSED = 0;
constexpr uint8_t SOCKSTATE_CONNECTED = 1;  // TCP up, TLS handshake running
constexpr uint8_t SOCKSTATE_WAITCRYPT = 2;  // crypt version agreed, waiting for the key words
constexpr uint8_t SOCKSTATE_READY = 4;
constexpr uint8_t SOCKSTATE_LOGIN = 8;      // set by the owner after its login
