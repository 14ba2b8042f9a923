// The message side of CCryptV1; its cipher operations live in crypt_v1.cpp.
#include "qnp/messages_crypt.h"

namespace qnp {

CCryptV1::CCryptV1()
{
    makeKeys(true);
}

void CCryptV1::read(bistream& in)
{
    for (uint32_t& word : m_Key)
        in >> word;
}

void CCryptV1::write(bostream& out) const
{
    for (uint32_t word : m_Key)
        out << word;
}

}  // namespace qnp
