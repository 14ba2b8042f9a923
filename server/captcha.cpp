#include "server/captcha.h"

#include <openssl/rand.h>

#include <cctype>
#include <cstring>

#include "server/captcha_image.h"

namespace {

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
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

}  // namespace

std::string NewCaptchaAnswer()
{
    const size_t alphabetSize = std::strlen(CAPTCHA_ALPHABET);
    const size_t length = 4 + RandomWord() % 2;
    std::string answer;
    for (size_t i = 0; i < length; ++i)
        answer += CAPTCHA_ALPHABET[RandomWord() % alphabetSize];
    return answer;
}

CCaptchaStore::CCaptchaStore(int64_t lifetimeMs, size_t capacity) : m_LifetimeMs(lifetimeMs), m_Capacity(capacity)
{
}

IssuedCaptcha CCaptchaStore::Issue(const std::string& address, int64_t nowMs)
{
    const std::string answer = NewCaptchaAnswer();
    IssuedCaptcha issued;
    issued.picture = DrawCaptcha(answer, RandomWord());

    std::lock_guard lock(m_Mutex);
    DropExpired(nowMs);
    while (m_Entries.size() >= m_Capacity && !m_Order.empty()) {
        m_Entries.erase(m_Order.front());
        m_Order.pop_front();
    }
    do
        issued.id = RandomWord();
    while (issued.id == 0 || m_Entries.count(issued.id));
    m_Entries.emplace(issued.id, Entry{answer, address, nowMs + m_LifetimeMs});
    m_Order.push_back(issued.id);
    return issued;
}

bool CCaptchaStore::Spend(uint32_t id, const std::string& address, const std::string& answer, int64_t nowMs)
{
    std::lock_guard lock(m_Mutex);
    const auto found = m_Entries.find(id);
    if (found == m_Entries.end())
        return false;
    const Entry entry = found->second;
    m_Entries.erase(found);
    return entry.address == address && nowMs < entry.expiresMs && Upper(answer) == entry.answer;
}

size_t CCaptchaStore::Size() const
{
    std::lock_guard lock(m_Mutex);
    return m_Entries.size();
}

std::optional<std::string> CCaptchaStore::PeekAnswer(uint32_t id) const
{
    std::lock_guard lock(m_Mutex);
    const auto found = m_Entries.find(id);
    if (found == m_Entries.end())
        return std::nullopt;
    return found->second.answer;
}

void CCaptchaStore::DropExpired(int64_t nowMs)
{
    // Ids leave the order queue only from its front: spent ones are found
    // missing there and skipped, and expiry follows issue order.
    while (!m_Order.empty()) {
        const auto found = m_Entries.find(m_Order.front());
        if (found != m_Entries.end() && found->second.expiresMs > nowMs)
            break;
        if (found != m_Entries.end())
            m_Entries.erase(found);
        m_Order.pop_front();
    }
}
