#pragma once
// The game-area list a server serves as "_JSON_GAME_AREA" when none is
// configured (--game-areas): one area, and the guest-login, lobby and update
// servers, all at one address with the ports the server has bound. A client
// replaces its own list with the one it downloads, so this list must name
// this server, whatever ports it was started with, at an address the client
// can connect to and the server's certificate covers: the address the
// server listens on, or, when it listens on every address (0.0.0.0, ::),
// the address the client's update connection reached (an IPv4 one dotted,
// also over IPv6; certificate_authority.h covers the machine's addresses).
//
// Its timestamp is 1, the built-in list's: a client takes it in place of a
// list with the same or an older timestamp that differs (its own list of
// this server's ports, or the built-in one), and keeps a newer one that was
// configured for it.

#include <cstdint>
#include <string>

struct ListeningPorts {
    uint16_t game = 0;
    uint16_t lobby = 0;
    uint16_t update = 0;
};

std::string MakeGameAreaList(const std::string& host, const ListeningPorts& ports);
