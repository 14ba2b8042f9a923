// The cipher side of CCryptV1: two ARACrypt key triples, one per direction.
#include "qnp/aracrypt.h"
#include "qnp/messages_crypt.h"
#include "util/runtime_rand.h"

namespace qnp {

uint16_t CCryptV1::version() const
{
    return m_Version;
}

void CCryptV1::encrypt(uint8_t* buffer, size_t n)
{
    // With role set, this side enciphers with m_Key[0..2] and deciphers with m_Key[3..5], so a
    // peer holding the same keys with the opposite role reads what this side writes.
    const size_t first = m_Role ? 0 : 3;
    ARACrypt cipher;
    cipher.SetKeys(m_Key[first], m_Key[first + 1], m_Key[first + 2]);
    cipher.TransformString(buffer, n);
}

void CCryptV1::decrypt(uint8_t* buffer, size_t n)
{
    const size_t first = m_Role ? 3 : 0;
    ARACrypt cipher;
    cipher.SetKeys(m_Key[first], m_Key[first + 1], m_Key[first + 2]);
    cipher.TransformString(buffer, n);
}

void CCryptV1::makeKeys(bool role)
{
    m_Role = role;
    for (uint32_t& word : m_Key) {
        uint32_t first = static_cast<uint32_t>(WinRand()) % 0xFFFF;
        uint32_t second = static_cast<uint32_t>(WinRand()) % 0xFFFF;
        // Each word is the product of two values in 0..0xFFFE; the largest, 0xFFFC0004, still fits
        // 32 bits.
        word = first * second;
    }
}

}  // namespace qnp
