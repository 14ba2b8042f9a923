#pragma once
// CRefillingBuckets: a bucket per key (a peer address) that holds at most
// `burst` tokens and refills one every refillMs. A key may take its whole
// bucket at once and then one token per refill; a refused take costs
// nothing. So however much a key took before, once it stops taking it has
// a token again one refill later: a burst holds a key back no longer than
// the refill of the last token it took, and keeping a key's bucket empty
// takes one request per refill, for as long as it lasts.
//
// A bucket is kept as the time at which it will be full again (a full
// bucket is what a key without a record has): a take at now is allowed when
// that time is at most (burst - 1) refills ahead of now, and moves it one
// refill on. A record lives only until its bucket is full again, at most
// burst refills after its last take; records are kept in the order of
// their last take and forgotten from the oldest as takes come, never by
// walking them all. At most maxRecords are kept: a new key beyond that
// takes the place of the one that took longest ago, whose bucket then reads
// full (the bound can give a key more than its bucket held, never less).
//
// Thread affinity: its owner's.

#include <cstddef>
#include <cstdint>
#include <string>

#include "server/recent_records.h"

class CRefillingBuckets {
public:
    CRefillingBuckets(size_t burst, int64_t refillMs, size_t maxRecords);

    // Takes one token of key at nowMs: true, or false (taking nothing)
    // when its bucket is empty.
    bool Take(const std::string& key, int64_t nowMs);
    size_t Size() const { return m_FullAt.Size(); }

private:
    const size_t m_Burst;
    const int64_t m_RefillMs;
    CRecentRecords<std::string, int64_t> m_FullAt;
};
