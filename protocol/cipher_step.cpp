/*
 * Ciphers a buffer in place. Nothing happens unless m_Encrypt is set. Before negotiation, a fresh
 * register cipher is used per call, seeded with zeros for sending and with receiveSeeds for
 * receiving, so every buffer restarts that keystream. After negotiation, AES counter mode or the
 * ICrypt object is used.
 */
#include "qnp/cipher_step.h"

#include "qnp/aracrypt.h"
#include "qnp/icrypt.h"

CCipherStep::CCipherStep(qnp::ICrypt* crypt, const CryptConstants& constants) : m_Crypt(crypt), m_Constants(constants)
{
}

void CCipherStep::Encipher(uint8_t* data, size_t n)
{
    if (!m_Encrypt)
        return;
    if (!m_Negotiated) {
        ARACrypt cipher(m_Constants);
        cipher.SetKeys(0, 0, 0);
        cipher.TransformString(data, n);
    } else if (m_UseAES) {
        // The buffer needs room up to the next multiple of 16, which the padding zero-fills.
        AesCtrEncrypt(m_SendAES, data, data, n);
    } else if (m_Crypt) {
        m_Crypt->encrypt(data, n);
    }
}

void CCipherStep::Decipher(uint8_t* data, size_t n)
{
    if (!m_Encrypt)
        return;
    if (!m_Negotiated) {
        ARACrypt cipher(m_Constants);
        cipher.SetKeys(m_Constants.receiveSeeds[0], m_Constants.receiveSeeds[1], m_Constants.receiveSeeds[2]);
        cipher.TransformString(data, n);
    } else if (m_UseAES) {
        AesCtrDecrypt(m_RecvAES, data, data, n);
    } else if (m_Crypt) {
        m_Crypt->decrypt(data, n);
    }
}
