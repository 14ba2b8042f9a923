#pragma once
// The built-in constants of the connection's own cipher step, kept in this one
// place. Client, registration program and stand-in server all read this set,
// so the two ends of a connection always agree on it.
//
// The cipher step beneath TLS is compiled but switched off: every connection
// forces its encrypt flag to false, so no byte on the wire depends on these
// values today. They key the pre-negotiation cipher only:
//   - registers: the default contents of ARACrypt's registers A, B and C
//     (never zero; SetKeys with a zero seed restores the default);
//   - feedback, clear and set masks: the taps and bounds of the three shift
//     registers of 32, 30 and 28 significant bits;
//   - receiveSeeds: the keys of the ARACrypt that deciphers received packages
//     before negotiation (the server enciphers with the same three words).
// Changing a value breaks interoperation with every peer built with the old set.

#include <cstdint>

struct CryptConstants {
    uint32_t registers[3];
    uint32_t feedbackMasks[3];
    uint32_t clearMasks[3];
    uint32_t setMasks[3];
    uint32_t receiveSeeds[3];
};

inline constexpr CryptConstants BUILTIN_CRYPT_CONSTANTS = {
    {0x13579BDFu, 0x2468ACE0u, 0x0DB97531u},
    {0x80000062u, 0x20000042u, 0x08000006u},
    {0x7FFFFFFFu, 0x3FFFFFFFu, 0x0FFFFFFFu},
    {0x80000000u, 0xC0000000u, 0xF0000000u},
    {0x5A3C96E1u, 0x1F2E3D4Cu, 0x6B7A8998u},
};
