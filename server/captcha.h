#pragma once
// CCaptchaStore: the captchas handed out and not yet used. Each has a random
// non-zero 32-bit id, an answer of 4 or 5 characters of CAPTCHA_ALPHABET,
// the address it was given to and an expiry time. A captcha is single use:
// Spend removes it whatever the outcome. Expired captchas are dropped as new
// ones are made, and the store never holds more than its capacity (the
// oldest go first).
//
// Thread affinity: the event loop's thread; PeekAnswer (a test seam) may be
// called from any thread, so the store keeps its own lock.

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

constexpr int64_t CAPTCHA_LIFETIME_MS = 5 * 60 * 1000;
constexpr size_t CAPTCHA_CAPACITY = 20000;

struct IssuedCaptcha {
    uint32_t id = 0;
    std::vector<uint8_t> picture;  // PNG
};

class CCaptchaStore {
public:
    explicit CCaptchaStore(int64_t lifetimeMs = CAPTCHA_LIFETIME_MS, size_t capacity = CAPTCHA_CAPACITY);

    IssuedCaptcha Issue(const std::string& address, int64_t nowMs);
    // True when id was given to address, has not expired and answer matches
    // (letters in any case). The captcha is gone afterwards in every case.
    bool Spend(uint32_t id, const std::string& address, const std::string& answer, int64_t nowMs);
    size_t Size() const;

    // Test seam: the answer of a captcha still held.
    std::optional<std::string> PeekAnswer(uint32_t id) const;

private:
    struct Entry {
        std::string answer;
        std::string address;
        int64_t expiresMs = 0;
    };
    void DropExpired(int64_t nowMs);

    const int64_t m_LifetimeMs;
    const size_t m_Capacity;
    mutable std::mutex m_Mutex;
    std::unordered_map<uint32_t, Entry> m_Entries;
    std::deque<uint32_t> m_Order;  // ids in issue order; spent ones are skipped
};

// Random answer text and id (from the system's secure random source).
std::string NewCaptchaAnswer();
