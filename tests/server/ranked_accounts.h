#pragma once
// Many accounts with game data, written into an accounts database at once
// (one transaction, one password hash shared by all), for tests and
// benchmarks of a server with a realistic account base. Each account has 8
// game-data items; most have played and are ranked, every 15th has no games
// and every 10th sits at level 0; points repeat, so ties are many.

#include <cstdint>
#include <string>

// Adds count accounts named prefix + number (1 on) with password, hashed
// with iterations, to the database at path (made when missing); false when
// it cannot be written.
bool WriteRankedAccounts(const std::string& path, int count, const std::string& prefix, const std::string& password,
                         uint32_t iterations);
