/*
 * Serializes two records that messages embed in their own layouts. UserRecord writes its two
 * bounded texts before its numeric fields. RankingEntry writes a uid, a bounded name, three
 * numbers and a fixed counts array.
 */
#include "qnp/records.h"

#include "qnp/wire_fields.h"

namespace qnp {

void UserRecord::read(bistream& in)
{
    ReadText(in, username, MAX_NAME);
    ReadText(in, underwrite, MAX_NAME);
    in >> right >> adminright >> viplevel >> orgid >> bhid >> sex >> clothid >> isp;
}

void UserRecord::write(bostream& out) const
{
    WriteText(out, username, MAX_NAME);
    WriteText(out, underwrite, MAX_NAME);
    out << right << adminright << viplevel << orgid << bhid << sex << clothid << isp;
}

void RankingEntry::read(bistream& in)
{
    in >> uid;
    ReadText(in, name, MAX_NAME);
    in >> mark >> amountA >> amountB;
    for (uint32_t& value : counts)
        in >> value;
}

void RankingEntry::write(bostream& out) const
{
    out << uid;
    WriteText(out, name, MAX_NAME);
    out << mark << amountA << amountB;
    for (uint32_t value : counts)
        out << value;
}

}  // namespace qnp
