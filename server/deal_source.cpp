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

bool DrawShuffleOrder(size_t size, const RandomBytes& bytes, std::vector<size_t>& order)
{
    order.resize(size);
    for (size_t i = 0; i < size; ++i)
        order[i] = i;
    for (size_t i = size; i > 1; --i) {
        uint32_t j = 0;
        if (!DrawIndex(bytes, static_cast<uint32_t>(i), j))
            return false;
        std::swap(order[i - 1], order[j]);
    }
    return true;
}

void ApplyShuffleOrder(std::vector<CardCode>& deck, const std::vector<size_t>& order)
{
    std::vector<CardCode> shuffled(deck.size());
    for (size_t i = 0; i < deck.size(); ++i)
        shuffled[i] = deck[order[i]];
    deck.swap(shuffled);
}

bool ShuffleFromBytes(std::vector<CardCode>& deck, const RandomBytes& bytes)
{
    std::vector<size_t> order;
    if (!DrawShuffleOrder(deck.size(), bytes, order))
        return false;
    ApplyShuffleOrder(deck, order);
    return true;
}

DealSource SeededDealSource(uint32_t seed)
{
    return DealSource{std::make_unique<CRuntimeRandom>(seed), {}};
}

std::optional<DealSource> DrawnDealSource(const RandomBytes& bytes, int table)
{
    // Everything the deal takes from the source is drawn now, before the
    // hand starts: a source that fails stops the hand before anyone is
    // told of it, never halfway through a shuffle.
    uint32_t seed = 0;
    std::vector<size_t> order;
    if (!bytes(&seed, sizeof seed) || !DrawShuffleOrder(kDeckSize, bytes, order)) {
        Log(3, "table %d: the system's random sources failed: no hand is dealt", table);
        return std::nullopt;
    }
    DealSource source{std::make_unique<CRuntimeRandom>(seed), {}};
    source.shuffle = [order = std::move(order)](std::vector<CardCode>& deck) { ApplyShuffleOrder(deck, order); };
    return source;
}
