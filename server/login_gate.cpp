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
    int counted = 0;
    if (auto underWay = m_ChecksUnderWay.find(key); underWay != m_ChecksUnderWay.end()) {
        if (knownMachineId.empty()) {
            counted = underWay->second.count;
        } else if (auto own = underWay->second.byMachine.find(knownMachineId);
                   own != underWay->second.byMachine.end()) {
            counted = own->second;
        }
    }
    const Failures* failures = m_Failures.Find(key);
    if (failures && nowMs - failures->firstMs >= m_Limits.windowMs) {
        m_Failures.Erase(key);
        failures = nullptr;
    }
    if (!failures) {
        // Its failures would not be counted: an address that failed
        // starts no new account while the records are full.
        if (m_Failures.Full() && knownMachineId.empty() && Recent(m_AddressFailures, address, nowMs))
            return true;
    } else if (knownMachineId.empty()) {
        counted += failures->count;
    } else if (auto own = failures->byMachine.find(knownMachineId); own != failures->byMachine.end()) {
        counted += own->second;
    }
    return counted >= m_Limits.maxFailures;
}

void CLoginGate::CountCheck(const std::string& account, const std::string& address, const std::string& machineId)
{
    ChecksUnderWay& underWay = m_ChecksUnderWay[Key(account, address)];
    ++underWay.count;
    if (!machineId.empty())
        ++underWay.byMachine[machineId];
}

void CLoginGate::EndCheck(const std::string& account, const std::string& address, const std::string& machineId)
{
    auto underWay = m_ChecksUnderWay.find(Key(account, address));
    if (underWay == m_ChecksUnderWay.end())
        return;
    if (auto own = underWay->second.byMachine.find(machineId); own != underWay->second.byMachine.end())
        if (--own->second <= 0)
            underWay->second.byMachine.erase(own);
    if (--underWay->second.count <= 0)
        m_ChecksUnderWay.erase(underWay);
}

void CLoginGate::RecordFailure(const std::string& account, const std::string& address, int64_t nowMs,
                               const std::string& machineId)
{
    if (++m_RecordsSinceSweep >= SWEEP_EVERY)
        ForgetPassed(nowMs);
    m_AddressFailures[address] = nowMs;
    if (!machineId.empty())
        m_MachineFailures[machineId] = nowMs;
    const int64_t window = m_Limits.windowMs;
    Failures* failures = m_Failures.Touch(
        Key(account, address), [&](const Failures& oldest) { return nowMs - oldest.firstMs >= window; });
    if (!failures)
        return;  // the address's mark holds it back (TooManyFailures)
    if (failures->count == 0 || nowMs - failures->firstMs >= window) {
        *failures = Failures{};
        failures->firstMs = nowMs;
    }
    ++failures->count;
    if (!machineId.empty())
        ++failures->byMachine[machineId];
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
    const int64_t window = m_Limits.windowMs;
    auto passed = [&](const Guesses& guesses) { return nowMs - guesses.lastMs >= window; };
    Guesses* record = m_Guesses.Find(account);
    // A name without a record while every record is within its window
    // shares the one without free guesses.
    const bool overflow = !record && m_Guesses.Full() && !passed(m_Guesses.Oldest());
    Guesses guesses = record ? *record : overflow ? m_OverflowGuesses : Guesses{};
    const int freeGuesses = overflow ? 0 : m_Limits.freeGuesses;
    if (guesses.count > 0 && passed(guesses))
        guesses = Guesses{};
    if (guesses.count >= freeGuesses && nowMs < guesses.nextMs)
        return guesses.nextMs - nowMs;
    ++guesses.count;
    guesses.lastMs = nowMs;
    if (guesses.count >= freeGuesses)
        guesses.nextMs = nowMs + WaitAfter(guesses.count - freeGuesses + 1);
    if (overflow)
        m_OverflowGuesses = guesses;
    else if (Guesses* kept = m_Guesses.Touch(account, passed))  // now the newest: records go by their last guess
        *kept = guesses;
    return 0;
}

void CLoginGate::ForgiveGuess(const std::string& account)
{
    Guesses* guesses = m_Guesses.Find(account);
    if (guesses && --guesses->count <= 0)
        m_Guesses.Erase(account);
}

size_t CLoginGate::NameRecords() const
{
    return m_Guesses.Size() + m_Failures.Size();
}

void CLoginGate::PassWindow(MachineChecks& checks, int64_t nowMs) const
{
    if (checks.windowFailed > 0 && nowMs - checks.windowStartMs >= m_Limits.windowMs)
        checks.windowFailed = 0;
}

bool CLoginGate::AdmitKnownMachine(const std::string& account, const std::string& machineId, int64_t nowMs)
{
    auto found = m_MachineChecks.try_emplace(Key(account, machineId)).first;
    MachineChecks& checks = found->second;
    PassWindow(checks, nowMs);
    if (checks.waiting + checks.failed >= m_Limits.knownMachineChecks ||
        checks.waiting + checks.windowFailed >= m_Limits.knownMachineWindowFailures) {
        if (checks.Idle())
            m_MachineChecks.erase(found);
        return false;
    }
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
    if (found->second.Idle())
        m_MachineChecks.erase(found);
}

bool CLoginGate::KnownMachineFailed(const std::string& account, const std::string& machineId, int64_t nowMs)
{
    MachineChecks& checks = m_MachineChecks[Key(account, machineId)];
    if (checks.waiting > 0)
        --checks.waiting;
    PassWindow(checks, nowMs);
    if (checks.windowFailed++ == 0)
        checks.windowStartMs = nowMs;
    if (++checks.failed < m_Limits.knownMachineChecks)
        return false;
    checks.failed = 0;
    return true;
}

void CLoginGate::ClearKnownMachine(const std::string& account, const std::string& machineId)
{
    auto found = m_MachineChecks.find(Key(account, machineId));
    if (found == m_MachineChecks.end())
        return;
    found->second.failed = 0;
    if (found->second.Idle())
        m_MachineChecks.erase(found);
}

void CLoginGate::ForgetPassed(int64_t nowMs)
{
    m_RecordsSinceSweep = 0;
    const int64_t window = m_Limits.windowMs;
    m_Failures.EraseIf([&](const Failures& failures) { return nowMs - failures.firstMs >= window; });
    EraseIf(m_AddressFailures, [&](int64_t lastMs) { return nowMs - lastMs >= window; });
    EraseIf(m_MachineFailures, [&](int64_t lastMs) { return nowMs - lastMs >= window; });
    m_Guesses.EraseIf([&](const Guesses& guesses) { return nowMs - guesses.lastMs >= window; });
    EraseIf(m_MachineChecks, [&](MachineChecks& checks) {
        PassWindow(checks, nowMs);
        return checks.Idle();
    });
}
