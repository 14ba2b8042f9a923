#pragma once
// CCaptchaStore: the captchas handed out and not yet used. Each has a random
// non-zero 32-bit id, an answer of 4 or 5 characters of CAPTCHA_ALPHABET,
// the address it was given to and an expiry time. A captcha is single use:
// Spend removes it whatever the outcome.
//
// The store holds at most capacity captchas, and an address at most
// perAddress of them. Expired captchas are dropped as new ones are made.
// Beyond that, a new captcha for an address that holds its bound takes the
// place of that address's oldest, and one for a full store takes the place
// of the oldest of the address that holds the most (the asking address
// itself when it is one of those). So asking at other addresses reaches an
// address's captchas only once every address in the store holds no more
// than it: a user holding one keeps it for its lifetime unless as many
// other addresses as the store holds captchas ask within that time.
//
// Every operation costs the logarithm of the addresses held at most, never
// a walk over the store.
//
// Thread affinity: the event loop's thread; PeekAnswer (a test seam) may be
// called from any thread, so the store keeps its own lock.

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

constexpr int64_t CAPTCHA_LIFETIME_MS = 5 * 60 * 1000;
constexpr size_t CAPTCHA_CAPACITY = 20000;

struct IssuedCaptcha {
    uint32_t id = 0;
    std::vector<uint8_t> picture;  // PNG
};

class CCaptchaStore {
public:
    explicit CCaptchaStore(int64_t lifetimeMs = CAPTCHA_LIFETIME_MS, size_t capacity = CAPTCHA_CAPACITY,
                           size_t perAddress = CAPTCHA_CAPACITY);

    IssuedCaptcha Issue(const std::string& address, int64_t nowMs);
    // True when id was given to address, has not expired and answer matches
    // (letters in any case). The captcha is gone afterwards in every case.
    bool Spend(uint32_t id, const std::string& address, const std::string& answer, int64_t nowMs);
    size_t Size() const;
    size_t HeldBy(const std::string& address) const;

    // Test seam: the answer of a captcha still held.
    std::optional<std::string> PeekAnswer(uint32_t id) const;

private:
    // Each address's captchas, oldest first.
    using Holders = std::map<std::string, std::list<uint32_t>>;
    struct Entry {
        std::string answer;
        int64_t expiresMs = 0;
        Holders::iterator holder;
        std::list<uint32_t>::iterator inOrder;
        std::list<uint32_t>::iterator inHolder;
    };
    using Entries = std::unordered_map<uint32_t, Entry>;
    void Drop(Entries::iterator entry);
    void DropOldestOf(Holders::iterator holder);
    void DropExpired(int64_t nowMs);

    const int64_t m_LifetimeMs;
    const size_t m_Capacity;
    const size_t m_PerAddress;
    mutable std::mutex m_Mutex;
    Entries m_Entries;
    std::list<uint32_t> m_Order;  // every captcha held, in issue (and so expiry) order
    Holders m_Holders;
    // Each holder by how many it holds (its key in m_Holders stands for it).
    std::set<std::pair<size_t, const std::string*>> m_ByCount;
};

// Random answer text and id (from the system's secure random source).
std::string NewCaptchaAnswer();
