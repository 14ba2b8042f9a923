#include "server/login_gate.h"

const char* const LOGIN_TEXT_BAD_CREDENTIALS = "用户名或密码错误，云版服务器登录失败。";
const char* const LOGIN_TEXT_VERSION = "客户端版本过低，请更新后再登录。";
const char* const LOGIN_TEXT_KIND = "不支持的登录方式，云版服务器登录失败。";

bool CLoginGate::TooManyFailures(const std::string& account, int64_t nowMs)
{
    auto found = m_Failures.find(account);
    if (found == m_Failures.end())
        return false;
    if (nowMs - found->second.firstMs >= m_WindowMs) {
        m_Failures.erase(found);
        return false;
    }
    return found->second.count >= m_MaxFailures;
}

void CLoginGate::RecordFailure(const std::string& account, int64_t nowMs)
{
    Failures& failures = m_Failures[account];
    if (failures.count == 0 || nowMs - failures.firstMs >= m_WindowMs)
        failures = Failures{0, nowMs};
    ++failures.count;
}
