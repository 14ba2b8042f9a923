#pragma once
// ARACrypt: a byte cipher built from three linear-feedback shift registers.
// Register A clocks every step and decides which of B and C clocks; the
// output bits of B and C are XORed into the keystream byte. Enciphering and
// deciphering are the same call, so every package uses a freshly keyed object.

#include <cstddef>
#include <cstdint>

#include "qnp/crypt_constants.h"

class ARACrypt {
public:
    // Registers to their defaults and masks to the constants of the set.
    explicit ARACrypt(const CryptConstants& constants = BUILTIN_CRYPT_CONSTANTS);

    // A seed of 0 puts that register back to its default.
    void SetKeys(uint32_t seedA, uint32_t seedB, uint32_t seedC);
    void TransformChar(uint8_t& byte);
    void TransformString(uint8_t* buffer, size_t n);

private:
    const CryptConstants& m_Constants;
    uint32_t m_RegisterA;
    uint32_t m_RegisterB;
    uint32_t m_RegisterC;
};
