#pragma once
// The server's socket addresses as text, and how its listening address is
// resolved. An IPv4 address is written dotted, also when it reaches an IPv6
// socket mapped (::ffff:a.b.c.d), so that one address has one text: an
// address ban covers both, and a game-area list names what an IPv4 client
// connects to. An IPv6 address is written as inet_ntop writes it
// (compressed, lower case, no brackets), the form the certificate's
// addresses are checked in.

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

std::string AddressText(const sockaddr_storage& address);
// 0.0.0.0 or ::: a socket bound there listens on every address of the
// machine, and no client reaches the server at that address.
bool IsUnspecifiedAddress(const sockaddr_storage& address);
// The first address that getaddrinfo gives for listening on address and
// port (numeric port, either family); false when it gives none.
bool ResolveListenAddress(const std::string& address, uint16_t port, sockaddr_storage& resolved,
                          socklen_t& length);
// Whether a server listening on address listens on every address of the machine.
bool ListensOnEveryAddress(const std::string& address);
// The addresses of the machine's network interfaces that are up, each once.
std::vector<std::string> MachineAddresses();
