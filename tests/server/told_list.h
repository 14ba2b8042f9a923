#pragma once
// The lobby list as a client keeps it from what it is told: an online list
// replaces or extends it, an arrival moves the player to its end, a
// departure removes the player. For the loopback tests and benchmarks that
// read a peer's packages (raw_peer.h).

#include <cstdint>
#include <functional>
#include <vector>

#include "qnp/protocolbase.h"

struct ToldList {
    std::vector<uint32_t> order;
    int replacements = 0;
    int arrivals = 0;
    int departures = 0;

    // Takes one package the client was sent; others than the lists,
    // arrivals and departures change nothing.
    void Apply(uint16_t id, qnp::bistream& body);
    // Apply as a peer's package handler; this list must outlive it.
    std::function<void(uint16_t id, qnp::bistream& body)> Handler();
    std::vector<uint32_t> Sorted() const;
};
