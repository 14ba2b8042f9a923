/*
 * Reads and writes three fixed-field control messages; each write emits exactly the fields its
 * read takes, in the same order.
 */
#include "qnp/messages_control.h"

namespace qnp {

void CReqCryptVer::read(bistream& in)
{
    in >> option >> version;
}

void CReqCryptVer::write(bostream& out) const
{
    out << option << version;
}

void CRespCryptVer::read(bistream& in)
{
    in >> version;
}

void CRespCryptVer::write(bostream& out) const
{
    out << version;
}

void CCheckAct::read(bistream& in)
{
    in >> tick;
}

void CCheckAct::write(bostream& out) const
{
    out << tick;
}

}  // namespace qnp
