#pragma once
// Message 4, the key exchange, which is also the connection's cipher object.
// Its message side (id, names, body) is defined in messages_crypt.cpp; its
// cipher operations (version, encrypt, decrypt, makeKeys) with the ciphers in
// crypt_v1.cpp.

#include <array>
#include <cstdint>

#include "qnp/icrypt.h"

namespace qnp {

// Body: the six key words, u32 each. Version and role are not transmitted.
class CCryptV1 : public CMessage<CCryptV1, PID_RESPCRYPTCODE, ICrypt> {
public:
    // Version 1, then makeKeys(true).
    CCryptV1();

    uint16_t version() const override;
    void encrypt(uint8_t* buffer, size_t n) override;
    void decrypt(uint8_t* buffer, size_t n) override;
    void makeKeys(bool role) override;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint16_t m_Version = 1;
    // Two key triples: words 0 to 2 and words 3 to 5.
    std::array<uint32_t, 6> m_Key{};
    // Set: words 0 to 2 encipher and words 3 to 5 decipher; clear: the reverse.
    bool m_Role = false;
};

}  // namespace qnp
