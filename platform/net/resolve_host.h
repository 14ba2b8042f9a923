#pragma once
// Host name resolution for connections and the login dialog. It blocks the
// calling thread while the resolver runs.

#include <cstdint>
#include <string>
#include <vector>

// One IPv4 address of name as dotted text, chosen by the current second
// modulo the number of addresses; empty when the name does not resolve.
std::string ResolveHost(const std::string& name);
// The address at index now modulo the count, in the resolver's order; empty
// for no addresses.
std::string ChooseAddress(const std::vector<std::string>& addresses, int64_t now);
