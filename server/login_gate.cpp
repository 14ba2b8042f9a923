#include "server/login_gate.h"

#include <algorithm>
#include <iterator>

const char* const LOGIN_TEXT_BAD_CREDENTIALS = "用户名或密码错误，云版服务器登录失败。";
const char* const LOGIN_TEXT_VERSION = "客户端版本过低，请更新后再登录。";
const char* const LOGIN_TEXT_KIND = "不支持的登录方式，云版服务器登录失败。";
const char* const LOGIN_TEXT_WAIT = "该账号登录失败次数过多，请%d秒后再试，云版服务器登录失败。";

namespace {

// Records between two sweeps of the passed counts.
constexpr size_t SWEEP_EVERY = 1024;

template <typename Map, typename Passed>
void EraseIf(Map& map, Passed passed)
{
    for (auto it = map.begin(); it != map.end();)
        it = passed(it->second) ? map.erase(it) : std::next(it);
}

}  // namespace

CLoginGate::CLoginGate(const LoginGateLimits& limits)
    : m_Limits(limits), m_Failures(limits.nameRecords), m_Guesses(limits.nameRecords)
{
}

bool CLoginGate::TooManyFailures(const std::string& account, const std::string& address, int64_t nowMs,
                                 const std::string& knownMachineId)
{
    const Key key(account, address);
    const Failures* failures = m_Failures.Find(key);
    if (!failures)
        return false;
    if (nowMs - failures->firstMs >= m_Limits.windowMs) {
        m_Failures.Erase(key);
        return false;
    }
    if (knownMachineId.empty())
        return failures->count >= m_Limits.maxFailures;
    auto own = failures->byMachine.find(knownMachineId);
    return own != failures->byMachine.end() && own->second >= m_Limits.maxFailures;
}

void CLoginGate::RecordFailure(const std::string& account, const std::string& address, int64_t nowMs,
                               const std::string& machineId)
{
    if (++m_RecordsSinceSweep >= SWEEP_EVERY)
        ForgetPassed(nowMs);
    Failures& failures = m_Failures.Touch(Key(account, address));
    if (failures.count == 0 || nowMs - failures.firstMs >= m_Limits.windowMs) {
        failures = Failures{};
        failures.firstMs = nowMs;
    }
    ++failures.count;
    m_AddressFailures[address] = nowMs;
    if (!machineId.empty()) {
        ++failures.byMachine[machineId];
        m_MachineFailures[machineId] = nowMs;
    }
}

void CLoginGate::ClearFailures(const std::string& account, const std::string& address)
{
    m_Failures.Erase(Key(account, address));
}

bool CLoginGate::Recent(const std::unordered_map<std::string, int64_t>& lastFailures, const std::string& key,
                        int64_t nowMs) const
{
    auto found = lastFailures.find(key);
    return found != lastFailures.end() && nowMs - found->second < m_Limits.windowMs;
}

bool CLoginGate::HasRecentFailures(const std::string& address, const std::string& machineId, int64_t nowMs)
{
    return Recent(m_AddressFailures, address, nowMs) ||
           (!machineId.empty() && Recent(m_MachineFailures, machineId, nowMs));
}

int64_t CLoginGate::WaitAfter(int guesses) const
{
    // guesses beyond the free ones: 1 waits the first wait, each more twice as long.
    int64_t wait = m_Limits.firstWaitMs;
    for (int i = 1; i < guesses && wait < m_Limits.longestWaitMs; ++i)
        wait *= 2;
    return std::min(wait, m_Limits.longestWaitMs);
}

int64_t CLoginGate::AdmitGuess(const std::string& account, int64_t nowMs)
{
    if (++m_RecordsSinceSweep >= SWEEP_EVERY)
        ForgetPassed(nowMs);
    Guesses& guesses = m_Guesses.Touch(account);
    if (guesses.count > 0 && nowMs - guesses.lastMs >= m_Limits.windowMs)
        guesses = Guesses{};
    if (guesses.count >= m_Limits.freeGuesses && nowMs < guesses.nextMs)
        return guesses.nextMs - nowMs;
    ++guesses.count;
    guesses.lastMs = nowMs;
    if (guesses.count >= m_Limits.freeGuesses)
        guesses.nextMs = nowMs + WaitAfter(guesses.count - m_Limits.freeGuesses + 1);
    return 0;
}

void CLoginGate::ForgiveGuess(const std::string& account)
{
    if (Guesses* guesses = m_Guesses.Find(account); guesses && guesses->count > 0)
        --guesses->count;
}

size_t CLoginGate::NameRecords() const
{
    return m_Guesses.Size() + m_Failures.Size();
}

bool CLoginGate::AdmitKnownMachine(const std::string& account, const std::string& machineId)
{
    MachineChecks& checks = m_MachineChecks[Key(account, machineId)];
    if (checks.waiting + checks.failed >= m_Limits.knownMachineChecks)
        return false;
    ++checks.waiting;
    return true;
}

void CLoginGate::ForgiveKnownMachine(const std::string& account, const std::string& machineId)
{
    auto found = m_MachineChecks.find(Key(account, machineId));
    if (found == m_MachineChecks.end())
        return;
    if (found->second.waiting > 0)
        --found->second.waiting;
    if (found->second.waiting == 0 && found->second.failed == 0)
        m_MachineChecks.erase(found);
}

bool CLoginGate::KnownMachineFailed(const std::string& account, const std::string& machineId)
{
    auto found = m_MachineChecks.find(Key(account, machineId));
    if (found == m_MachineChecks.end())
        return false;
    MachineChecks& checks = found->second;
    if (checks.waiting > 0)
        --checks.waiting;
    if (++checks.failed < m_Limits.knownMachineChecks)
        return false;
    m_MachineChecks.erase(found);
    return true;
}

void CLoginGate::ClearKnownMachine(const std::string& account, const std::string& machineId)
{
    m_MachineChecks.erase(Key(account, machineId));
}

void CLoginGate::ForgetPassed(int64_t nowMs)
{
    m_RecordsSinceSweep = 0;
    const int64_t window = m_Limits.windowMs;
    m_Failures.EraseIf([&](const Failures& failures) { return nowMs - failures.firstMs >= window; });
    EraseIf(m_AddressFailures, [&](int64_t lastMs) { return nowMs - lastMs >= window; });
    EraseIf(m_MachineFailures, [&](int64_t lastMs) { return nowMs - lastMs >= window; });
    m_Guesses.EraseIf([&](const Guesses& guesses) { return nowMs - guesses.lastMs >= window; });
}
