#pragma once
// The game-area list a server serves as "_JSON_GAME_AREA" when none is
// configured (--game-areas): one area, and the guest-login, lobby and update
// servers, all at the address the server listens on with the ports it has
// bound. A client replaces its own list with the one it downloads, so this
// list must name this server, whatever ports it was started with.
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

std::string MakeGameAreaList(const std::string& address, const ListeningPorts& ports);
