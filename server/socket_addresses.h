#pragma once
// The server's socket addresses as text, and how its listening address is
// resolved. An IPv4 address is written dotted, also when it reaches an IPv6
// socket mapped (::ffff:a.b.c.d), so that one address has one text: an
// address ban covers both, and a game-area list names what an IPv4 client
// connects to. An IPv6 address is written as inet_ntop writes it
// (compressed, lower case, no brackets), the form the certificate's
// addresses are checked in.
//
// A peer's origin is what the server's bounds per address count it by: an
// IPv4 address (also one mapped into IPv6) is its own origin, written as
// AddressText writes it; an IPv6 address counts by its /64, the share that
// one host or one home network is given and within which a host takes a
// fresh address whenever it likes (privacy addresses), written as the
// prefix with its length ("2001:db8:1:2::/64"), which no address text is.
// The origin keys the login gate's records and the accounts' known origins
// (login_gate.h, login_origins.h), the sessions not logged in and the
// guests per address (unlogged_sessions.h, lobby_presence.h), the password
// checks' share per address (hash_workers.h) and the registration desk's
// pictures, captchas and registrations made (registration.h). The logs, the
// administrator's views and the account's registration record show the
// whole address; an address ban names an address or a prefix, an origin's
// text among them, and is kept in the same writing (address_ban.h).

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

std::string AddressText(const sockaddr_storage& address);
// The origin of a peer at address (see above).
std::string AddressOrigin(const sockaddr_storage& address);
// The same for an address given as text, in any form inet_pton reads; a
// text that is no address is its own origin.
std::string AddressOrigin(const std::string& address);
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
