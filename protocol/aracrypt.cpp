/*
 * Makes a keystream byte from three shifting 32-bit registers and XORs it into the data. The same
 * call therefore enciphers and deciphers from equal register values. The registers change with
 * every byte, so a later call continues the keystream rather than repeating it.
 */
#include "qnp/aracrypt.h"

namespace {

enum Register { A = 0, B = 1, C = 2 };

}  // namespace

ARACrypt::ARACrypt(const CryptConstants& constants)
    : m_Constants(constants),
      m_RegisterA(constants.registers[A]),
      m_RegisterB(constants.registers[B]),
      m_RegisterC(constants.registers[C])
{
}

void ARACrypt::SetKeys(uint32_t seedA, uint32_t seedB, uint32_t seedC)
{
    // A zero seed keeps that register's constant, so SetKeys(0, 0, 0) restores the starting state.
    m_RegisterA = seedA ? seedA : m_Constants.registers[A];
    m_RegisterB = seedB ? seedB : m_Constants.registers[B];
    m_RegisterC = seedC ? seedC : m_Constants.registers[C];
}

void ARACrypt::TransformChar(uint8_t& byte)
{
    const CryptConstants& k = m_Constants;
    // One shift of register r; its low bit before the shift decides
    // feedback-and-set or clear. Returns that bit.
    auto shift = [&k](uint32_t& value, int r) -> uint32_t {
        if (value & 1) {
            value = ((value ^ k.feedbackMasks[r]) >> 1) | k.setMasks[r];
            return 1;
        }
        value = (value >> 1) & k.clearMasks[r];
        return 0;
    };
    uint32_t outB = m_RegisterB & 1;
    uint32_t outC = m_RegisterC & 1;
    uint32_t keystream = 0;
    for (int step = 0; step < 8; ++step) {
        // A's shifted-out bit chooses whether B or C steps; the other register keeps its last
        // output bit.
        if (shift(m_RegisterA, A))
            outB = shift(m_RegisterB, B);
        else
            outC = shift(m_RegisterC, C);
        keystream = ((keystream << 1) | (outB ^ outC)) & 0xFF;
    }
    byte = static_cast<uint8_t>(byte ^ keystream);
}

void ARACrypt::TransformString(uint8_t* buffer, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        TransformChar(buffer[i]);
}
