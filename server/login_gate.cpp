#include "server/login_gate.h"

#include <iterator>

const char* const LOGIN_TEXT_BAD_CREDENTIALS = "用户名或密码错误，云版服务器登录失败。";
const char* const LOGIN_TEXT_VERSION = "客户端版本过低，请更新后再登录。";
const char* const LOGIN_TEXT_KIND = "不支持的登录方式，云版服务器登录失败。";

namespace {

// Records between two sweeps of the passed counts.
constexpr size_t SWEEP_EVERY = 1024;

}  // namespace

bool CLoginGate::TooManyFailures(const std::string& account, const std::string& address, int64_t nowMs)
{
    auto found = m_Failures.find(Key(account, address));
    if (found == m_Failures.end())
        return false;
    if (nowMs - found->second.firstMs >= m_WindowMs) {
        m_Failures.erase(found);
        return false;
    }
    return found->second.count >= m_MaxFailures;
}

void CLoginGate::RecordFailure(const std::string& account, const std::string& address, int64_t nowMs)
{
    if (++m_RecordsSinceSweep >= SWEEP_EVERY)
        ForgetPassed(nowMs);
    Failures& failures = m_Failures[Key(account, address)];
    if (failures.count == 0 || nowMs - failures.firstMs >= m_WindowMs)
        failures = Failures{0, nowMs};
    ++failures.count;
}

void CLoginGate::ClearFailures(const std::string& account, const std::string& address)
{
    m_Failures.erase(Key(account, address));
}

void CLoginGate::ForgetPassed(int64_t nowMs)
{
    m_RecordsSinceSweep = 0;
    for (auto it = m_Failures.begin(); it != m_Failures.end();)
        it = nowMs - it->second.firstMs >= m_WindowMs ? m_Failures.erase(it) : std::next(it);
}
