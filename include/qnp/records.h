#pragma once
// Records carried inside several messages: the player's user record and one
// entry of a ranking list. Each is read by one routine and written by its
// mirror, field for field.

#include <array>
#include <cstdint>
#include <string>

#include "qnp/streams.h"

namespace qnp {

// The player record of the login reply, the global-data message and each
// player the client knows. Field names follow the keys of "simpGlobal".
struct UserRecord {
    static constexpr size_t MAX_NAME = 60;

    std::string username;    // UTF-8 account name, at most 60 bytes
    std::string underwrite;  // UTF-8 signature line, at most 60 bytes
    uint32_t right = 0;      // bit 0: may hold rights
    uint32_t adminright = 0; // top byte 255 or 1 with bit 0 of right: administrator
    uint8_t viplevel = 0;
    uint32_t orgid = 0;
    uint32_t bhid = 0;
    uint8_t sex = 0;
    uint32_t clothid = 0;
    uint16_t isp = 0;

    void read(bistream& in);
    void write(bostream& out) const;
    bool operator==(const UserRecord&) const = default;
};

// One entry of a ranking list; the client keeps it without interpreting it.
struct RankingEntry {
    static constexpr size_t MAX_NAME = 60;

    uint32_t uid = 0;
    std::string name;  // UTF-8, at most 60 bytes
    uint8_t mark = 0;
    int64_t amountA = 0;
    int64_t amountB = 0;
    std::array<uint32_t, 7> counts{};

    void read(bistream& in);
    void write(bostream& out) const;
    bool operator==(const RankingEntry&) const = default;
};

}  // namespace qnp
