#pragma once
// The connection's own cipher step beneath TLS. It runs over everything of a
// package but its length prefix, and only while m_Encrypt is set; every
// connection forces m_Encrypt off, so the step stays compiled but unused.
//
//   negotiated  useAES  sending                          receiving
//   false       -       ARACrypt with its default keys   ARACrypt keyed with the receive seeds
//   true        true    AES counter mode, m_SendAES       AES counter mode, m_RecvAES
//   true        false   qnp::ICrypt::encrypt              qnp::ICrypt::decrypt

#include <cstddef>
#include <cstdint>

#include "qnp/aes.h"
#include "qnp/crypt_constants.h"

namespace qnp {
class ICrypt;
}

class CCipherStep {
public:
    // crypt is owned by the connection that owns this step; it may be null.
    explicit CCipherStep(qnp::ICrypt* crypt, const CryptConstants& constants = BUILTIN_CRYPT_CONSTANTS);

    // Enciphers n bytes in place; AES pads, so data needs 15 more bytes of room.
    void Encipher(uint8_t* data, size_t n);
    // Deciphers n bytes in place; AES works in whole blocks, so data needs room
    // up to the next multiple of 16 behind it.
    void Decipher(uint8_t* data, size_t n);

    bool m_Encrypt = false;
    bool m_Negotiated = false;
    bool m_UseAES = false;
    AesContext m_SendAES{};
    AesContext m_RecvAES{};
    qnp::ICrypt* m_Crypt;

private:
    const CryptConstants& m_Constants;
};
