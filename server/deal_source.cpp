#include "server/deal_source.h"

#include <openssl/rand.h>
#include <sys/random.h>

#include <limits>
#include <utility>

#include "qnp/log.h"

namespace {

// A uniform index below bound (> 0) from bytes.
bool DrawIndex(const RandomBytes& bytes, uint32_t bound, uint32_t& index)
{
    // Words at or past the last whole multiple of bound would favour the
    // low indices: they are drawn again.
    const uint64_t words = uint64_t{std::numeric_limits<uint32_t>::max()} + 1;
    const uint64_t limit = words - words % bound;
    for (;;) {
        uint32_t word = 0;
        if (!bytes(&word, sizeof word))
            return false;
        if (word < limit) {
            index = word % bound;
            return true;
        }
    }
}

}  // namespace

bool SystemRandomBytes(void* out, size_t size)
{
    if (RAND_bytes(static_cast<unsigned char*>(out), static_cast<int>(size)) == 1)
        return true;
    return getrandom(out, size, 0) == static_cast<ssize_t>(size);
}

bool ShuffleFromBytes(std::vector<CardCode>& deck, const RandomBytes& bytes)
{
    for (size_t i = deck.size(); i > 1; --i) {
        uint32_t j = 0;
        if (!DrawIndex(bytes, static_cast<uint32_t>(i), j))
            return false;
        std::swap(deck[i - 1], deck[j]);
    }
    return true;
}

DealSource SeededDealSource(uint32_t seed)
{
    return DealSource{std::make_unique<CRuntimeRandom>(seed), {}};
}

DealSource DrawnDealSource(RandomBytes bytes, int table)
{
    uint32_t seed = 0;
    if (!bytes(&seed, sizeof seed))
        Log(3, "table %d: the system's random source failed for a deal", table);
    DealSource source{std::make_unique<CRuntimeRandom>(seed), {}};
    source.shuffle = [bytes = std::move(bytes), table](std::vector<CardCode>& deck) {
        if (!ShuffleFromBytes(deck, bytes))
            Log(3, "table %d: the system's random source failed for a deal", table);
    };
    return source;
}
