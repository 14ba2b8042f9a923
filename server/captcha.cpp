/*
 * Makes captcha answers and ids from OpenSSL's random bytes and keeps the store's four structures
 * in step. m_Entries is keyed by id, m_Order keeps issue order, m_Holders lists each address's ids
 * oldest first, and m_ByCount orders addresses by how many they hold. Issue and Drop update all
 * four together, and each entry keeps iterators into the lists and the holder map, so a removal
 * needs no search. Public methods take m_Mutex; the private helpers expect it held.
 */
#include "server/captcha.h"

#include <openssl/rand.h>

#include <cctype>
#include <cstring>
#include <iterator>

#include "server/captcha_image.h"

namespace {

// A failed RAND_bytes gives 0, not whatever bytes it may have left in value; Issue's id loop
// rejects 0.
uint32_t RandomWord()
{
    uint32_t value = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
        value = 0;
    return value;
}

std::string Upper(const std::string& text)
{
    std::string result = text;
    // Each byte on its own; the cast is needed because toupper takes an unsigned char value.
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

}  // namespace

std::string NewCaptchaAnswer()
{
    const size_t alphabetSize = std::strlen(CAPTCHA_ALPHABET);
    // 4 or 5 characters: a word of 7 gives 4 + 7 % 2 = 5.
    const size_t length = 4 + RandomWord() % 2;
    std::string answer;
    for (size_t i = 0; i < length; ++i)
        answer += CAPTCHA_ALPHABET[RandomWord() % alphabetSize];
    return answer;
}

// With a capacity of at least 1, a full store is never empty, so Issue's full-store branch always
// finds a holder in m_ByCount.
CCaptchaStore::CCaptchaStore(int64_t lifetimeMs, size_t capacity, size_t perAddress)
    : m_LifetimeMs(lifetimeMs), m_Capacity(capacity < 1 ? 1 : capacity), m_PerAddress(perAddress < 1 ? 1 : perAddress)
{
}

IssuedCaptcha CCaptchaStore::Issue(const std::string& address, int64_t nowMs)
{
    const std::string answer = NewCaptchaAnswer();
    IssuedCaptcha issued;
    // Drawn before the lock is taken, so the drawing happens outside it; the picture gets its own
    // random seed.
    issued.picture = DrawCaptcha(answer, RandomWord());

    std::lock_guard lock(m_Mutex);
    // Expired captchas go first so they never count against the bounds below.
    DropExpired(nowMs);
    // One drop per bound is enough because each Issue adds one captcha: an address at perAddress
    // is left with perAddress - 1 before its new one.
    if (auto own = m_Holders.find(address); own != m_Holders.end() && own->second.size() >= m_PerAddress)
        DropOldestOf(own);
    if (m_Entries.size() >= m_Capacity) {
        // From the address holding the most; the asking one among them first.
        const auto own = m_Holders.find(address);
        // Example: capacity 3 holding A:2 and B:1. If B asks, A holds the most and loses its
        // oldest, and B ends with 2. If A asks, its count equals the maximum, so A's own oldest
        // goes.
        const bool ownIsMost = own != m_Holders.end() && own->second.size() == m_ByCount.rbegin()->first;
        DropOldestOf(ownIsMost ? own : m_Holders.find(*m_ByCount.rbegin()->second));
    }
    // Drawn again until non-zero and unused, so 0 never names a captcha.
    do
        issued.id = RandomWord();
    while (issued.id == 0 || m_Entries.count(issued.id));

    // m_ByCount is keyed by count, so the holder's pair is taken out and put back around the push.
    // The pointer to the map key stays valid because std::map nodes never move.
    const Holders::iterator holder = m_Holders.try_emplace(address).first;
    std::list<uint32_t>& held = holder->second;
    m_ByCount.erase({held.size(), &holder->first});
    held.push_back(issued.id);
    m_ByCount.insert({held.size(), &holder->first});
    m_Order.push_back(issued.id);
    // The entry keeps iterators to its place in m_Order and in its holder's list. std::list
    // iterators stay valid as other elements come and go, which Drop relies on.
    m_Entries.emplace(issued.id,
                      Entry{answer, nowMs + m_LifetimeMs, holder, std::prev(m_Order.end()), std::prev(held.end())});
    return issued;
}

bool CCaptchaStore::Spend(uint32_t id, const std::string& address, const std::string& answer, int64_t nowMs)
{
    std::lock_guard lock(m_Mutex);
    const auto found = m_Entries.find(id);
    if (found == m_Entries.end())
        return false;
    // At nowMs equal to expiresMs the answer is refused, just as DropExpired would drop it. Only
    // the offered answer is upper-cased.
    const bool right =
        found->second.holder->first == address && nowMs < found->second.expiresMs && Upper(answer) == found->second.answer;
    // Dropped whatever the result, so each id gets a single guess.
    Drop(found);
    return right;
}

size_t CCaptchaStore::Size() const
{
    std::lock_guard lock(m_Mutex);
    return m_Entries.size();
}

size_t CCaptchaStore::HeldBy(const std::string& address) const
{
    std::lock_guard lock(m_Mutex);
    const auto found = m_Holders.find(address);
    return found == m_Holders.end() ? 0 : found->second.size();
}

std::optional<std::string> CCaptchaStore::PeekAnswer(uint32_t id) const
{
    std::lock_guard lock(m_Mutex);
    const auto found = m_Entries.find(id);
    if (found == m_Entries.end())
        return std::nullopt;
    return found->second.answer;
}

// The holder's count pair comes out before its list shrinks and goes back with the new size. A
// holder left with nothing is erased instead, so m_ByCount never names an empty address.
void CCaptchaStore::Drop(Entries::iterator entry)
{
    const Holders::iterator holder = entry->second.holder;
    std::list<uint32_t>& held = holder->second;
    m_ByCount.erase({held.size(), &holder->first});
    held.erase(entry->second.inHolder);
    if (held.empty())
        m_Holders.erase(holder);
    else
        m_ByCount.insert({held.size(), &holder->first});
    m_Order.erase(entry->second.inOrder);
    m_Entries.erase(entry);
}

void CCaptchaStore::DropOldestOf(Holders::iterator holder)
{
    // front is the oldest because Issue appends. A holder is never empty, since Drop erases empty
    // ones.
    Drop(m_Entries.find(holder->second.front()));
}

void CCaptchaStore::DropExpired(int64_t nowMs)
{
    // Every captcha has the same lifetime, so they expire in issue order.
    while (!m_Order.empty()) {
        // Stops at the first unexpired captcha. For example, at now 1000 with expiries 900, 1000
        // and 1200, the first two are dropped.
        const auto oldest = m_Entries.find(m_Order.front());
        if (oldest->second.expiresMs > nowMs)
            break;
        Drop(oldest);
    }
}
