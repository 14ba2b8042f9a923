#pragma once
// The cipher interface of a connection. A cipher object is also a message
// (CCryptV1 is message 4, the key exchange), so the interface extends the
// message base with the four cipher operations.

#include <cstddef>
#include <cstdint>

#include "qnp/protocolbase.h"

namespace qnp {

class ICrypt : public IProtocol {
public:
    // The crypt version the object implements, compared with CRespCryptVer.
    virtual uint16_t version() const = 0;
    // Enciphers or deciphers n bytes in place.
    virtual void encrypt(uint8_t* buffer, size_t n) = 0;
    virtual void decrypt(uint8_t* buffer, size_t n) = 0;
    // Stores the role (which key triple enciphers) and draws fresh keys.
    virtual void makeKeys(bool role) = 0;
};

}  // namespace qnp
