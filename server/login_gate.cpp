/*
 * Throttles logins by counting failed password checks within a window, spacing out guesses with
 * doubling waits, and limiting checks from a machine that claims to be known. Failures and name
 * guesses live in record tables sized by nameRecords and addressRecords, where Touch may find no
 * place; an account's failures then fall back to its address's record, and guesses fall from name
 * to address to one shared record. Checks still under way are counted apart, so attempts running
 * side by side count before any of them fails. Every RecordFailure and AdmitGuess counts toward a
 * sweep that drops records whose window has passed.
 */
#include "server/login_gate.h"

#include <algorithm>
#include <iterator>

const char* const LOGIN_TEXT_BAD_CREDENTIALS = "用户名或密码错误，云版服务器登录失败。";
const char* const LOGIN_TEXT_VERSION = "客户端版本过低，请更新后再登录。";
const char* const LOGIN_TEXT_KIND = "不支持的登录方式，云版服务器登录失败。";
// A printf-style format whose one %d the caller fills.
const char* const LOGIN_TEXT_WAIT = "该账号登录失败次数过多，请%d秒后再试，云版服务器登录失败。";

namespace {

// Records between two sweeps of the passed counts.
constexpr size_t SWEEP_EVERY = 1024;

template <typename Map, typename Passed>
void EraseIf(Map& map, Passed passed)
{
    // erase returns the next iterator, so the walk stays valid while it erases.
    for (auto it = map.begin(); it != map.end();)
        it = passed(it->second) ? map.erase(it) : std::next(it);
}

// The record of key while within its window; one whose window has passed
// is dropped.
template <typename Key, typename Value, typename Passed>
const Value* FindWithin(CRecentRecords<Key, Value>& records, const Key& key, Passed passed)
{
    // A record whose window has passed is erased here, so callers see none, and a later Touch
    // starts it afresh.
    const Value* record = records.Find(key);
    if (record && passed(*record)) {
        records.Erase(key);
        return nullptr;
    }
    return record;
}

// Takes a guess back from the record of key; one forgiven to none is dropped.
template <typename Key, typename Guesses>
void TakeBackGuess(CRecentRecords<Key, Guesses>& records, const Key& key)
{
    // A record forgiven down to zero guesses is erased rather than kept at zero.
    Guesses* guesses = records.Find(key);
    if (guesses && --guesses->count <= 0)
        records.Erase(key);
}

}  // namespace

CLoginGate::CLoginGate(const LoginGateLimits& limits)
    : m_Limits(limits),
      m_Failures(limits.nameRecords),
      m_FailuresByAddress(limits.addressRecords),
      m_Guesses(limits.nameRecords),
      m_GuessesByAddress(limits.addressRecords)
{
}

// The count is the checks under way plus the recorded failures. With maxFailures 5, two checks
// under way and three failures give 5, which refuses. With knownMachineId, only that machine's own
// checks and failures count, and the address fallback is skipped.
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
    const int64_t window = m_Limits.windowMs;
    auto passed = [&](const Failures& failures) { return nowMs - failures.firstMs >= window; };
    if (const Failures* failures = FindWithin(m_Failures, key, passed)) {
        if (knownMachineId.empty())
            counted += failures->count;
        else if (auto own = failures->byMachine.find(knownMachineId); own != failures->byMachine.end())
            counted += own->second;
    } else if (knownMachineId.empty()) {
        // The address's failures at accounts without a record count for
        // each of them. Without such a record, and no place for one, its
        // failures would be counted nowhere: an address that failed starts
        // no new account then.
        if (const Failures* ofAddress = FindWithin(m_FailuresByAddress, address, passed))
            counted += ofAddress->count;
        else if (!m_Failures.HasPlace(passed) && !m_FailuresByAddress.HasPlace(passed) &&
                 Recent(m_LastAddressFailure, address, nowMs))
            return true;
    }
    return counted >= m_Limits.maxFailures;
}

// Counted before the check finishes, so TooManyFailures sees attempts still in flight; EndCheck
// takes the counts back.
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
    // A machine that CountCheck never counted, such as an empty id, is skipped here, and only the
    // total count drops.
    if (auto own = underWay->second.byMachine.find(machineId); own != underWay->second.byMachine.end())
        if (--own->second <= 0)
            underWay->second.byMachine.erase(own);
    if (--underWay->second.count <= 0)
        m_ChecksUnderWay.erase(underWay);
}

void CLoginGate::RecordFailure(const std::string& account, const std::string& address, int64_t nowMs,
                               const std::string& machineId)
{
    // One counter is shared with AdmitGuess, so a sweep runs every SWEEP_EVERY calls of either.
    if (++m_RecordsSinceSweep >= SWEEP_EVERY)
        ForgetPassed(nowMs);
    // Kept even when no failure record finds a place; HasRecentFailures and the no-place case of
    // TooManyFailures read it.
    m_LastAddressFailure[address] = nowMs;
    if (!machineId.empty())
        m_LastMachineFailure[machineId] = nowMs;
    const int64_t window = m_Limits.windowMs;
    auto passed = [&](const Failures& failures) { return nowMs - failures.firstMs >= window; };
    Failures* failures = m_Failures.Touch(Key(account, address), passed);
    // Without a place for the account's record, the address's counts it.
    const bool ofAddress = !failures;
    if (ofAddress)
        failures = m_FailuresByAddress.Touch(address, passed);
    if (!failures)
        return;  // the address's mark holds it back (TooManyFailures)
    // The window runs from the first failure. With windowMs 60000 and a first failure at 0,
    // failures up to 59999 add to the count, and one at 60000 restarts it at 1.
    if (failures->count == 0 || passed(*failures)) {
        *failures = Failures{};
        failures->firstMs = nowMs;
    }
    ++failures->count;
    // Only an account's record splits its count by machine; an address's record keeps the total
    // alone.
    if (!ofAddress && !machineId.empty())
        ++failures->byMachine[machineId];
}

void CLoginGate::ClearFailures(const std::string& account, const std::string& address)
{
    // The address's record and the last-failure times stay.
    m_Failures.Erase(Key(account, address));
}

bool CLoginGate::Recent(const std::unordered_map<std::string, int64_t>& lastFailures, const std::string& key,
                        int64_t nowMs) const
{
    auto found = lastFailures.find(key);
    // A failure exactly windowMs old is no longer recent.
    return found != lastFailures.end() && nowMs - found->second < m_Limits.windowMs;
}

bool CLoginGate::HasRecentFailures(const std::string& address, const std::string& machineId, int64_t nowMs)
{
    return Recent(m_LastAddressFailure, address, nowMs) ||
           (!machineId.empty() && Recent(m_LastMachineFailure, machineId, nowMs));
}

// With firstWaitMs 1000 and longestWaitMs 8000, the waits are 1000, 2000, 4000 and 8000 for one to
// four guesses, and then stay at 8000. The loop stops doubling once the longest wait is reached.
int64_t CLoginGate::WaitAfter(int guesses) const
{
    // guesses beyond the free ones: 1 waits the first wait, each more twice as long.
    int64_t wait = m_Limits.firstWaitMs;
    for (int i = 1; i < guesses && wait < m_Limits.longestWaitMs; ++i)
        wait *= 2;
    return std::min(wait, m_Limits.longestWaitMs);
}

// A refused turn changes nothing and returns the time left. With freeGuesses 3, the first two
// guesses set no wait; the third sets nextMs to now + WaitAfter(1), and a fourth after that sets
// now + WaitAfter(2).
int64_t CLoginGate::TakeTurn(Guesses& guesses, int freeGuesses, int64_t nowMs) const
{
    if (guesses.count >= freeGuesses && nowMs < guesses.nextMs)
        return guesses.nextMs - nowMs;
    ++guesses.count;
    guesses.lastMs = nowMs;
    if (guesses.count >= freeGuesses)
        guesses.nextMs = nowMs + WaitAfter(guesses.count - freeGuesses + 1);
    return 0;
}

GuessTurn CLoginGate::AdmitGuess(const std::string& account, const std::string& address, int64_t nowMs,
                                 bool isAccount)
{
    if (++m_RecordsSinceSweep >= SWEEP_EVERY)
        ForgetPassed(nowMs);
    const int64_t window = m_Limits.windowMs;
    auto passed = [&](const Guesses& guesses) { return nowMs - guesses.lastMs >= window; };
    // An account's own record. For a name with no account, the name's
    // record; for a name without one and no place for it, its address's;
    // for an address without one and no place for it either, the shared
    // one, without free guesses.
    GuessRecord countedIn = isAccount ? GuessRecord::Account : GuessRecord::Name;
    const Guesses* record = nullptr;
    if (isAccount) {
        // Account records grow by operator[] with no place check, unlike the name and address
        // tables.
        auto found = m_AccountGuesses.find(account);
        record = found == m_AccountGuesses.end() ? nullptr : &found->second;
    } else {
        record = m_Guesses.Find(account);
        if (!record && !m_Guesses.HasPlace(passed)) {
            countedIn = GuessRecord::Address;
            record = m_GuessesByAddress.Find(address);
            if (!record && !m_GuessesByAddress.HasPlace(passed)) {
                countedIn = GuessRecord::Shared;
                record = &m_SharedGuesses;
            }
        }
    }
    // Works on a copy so that a refused guess leaves every record as it was; the copy is stored
    // only when the guess is let in.
    Guesses guesses = record ? *record : Guesses{};
    if (guesses.count > 0 && passed(guesses))
        guesses = Guesses{};
    const int freeGuesses = countedIn == GuessRecord::Shared ? 0 : m_Limits.freeGuesses;
    // A refusal reports GuessRecord::None, for which ForgiveGuess does nothing.
    if (const int64_t waitMs = TakeTurn(guesses, freeGuesses, nowMs); waitMs > 0)
        return GuessTurn{waitMs, GuessRecord::None};
    // Now the newest (records go by their last guess); Touch makes the
    // record, as there was one or a place for it.
    Guesses* kept = countedIn == GuessRecord::Account   ? &m_AccountGuesses[account]
                    : countedIn == GuessRecord::Name    ? m_Guesses.Touch(account, passed)
                    : countedIn == GuessRecord::Address ? m_GuessesByAddress.Touch(address, passed)
                                                        : &m_SharedGuesses;
    if (kept)
        *kept = guesses;
    return GuessTurn{0, countedIn};
}

void CLoginGate::ForgiveGuess(const std::string& account, const std::string& address, GuessRecord countedIn)
{
    // Takes back one guess from the record that AdmitGuess named; nextMs is not moved back.
    switch (countedIn) {
    case GuessRecord::Account:
        if (auto found = m_AccountGuesses.find(account);
            found != m_AccountGuesses.end() && --found->second.count <= 0)
            m_AccountGuesses.erase(found);
        break;
    case GuessRecord::Name:
        TakeBackGuess(m_Guesses, account);
        break;
    case GuessRecord::Address:
        TakeBackGuess(m_GuessesByAddress, address);
        break;
    case GuessRecord::Shared:
        // The count is checked first so that it never goes below zero.
        if (m_SharedGuesses.count > 0 && --m_SharedGuesses.count == 0)
            m_SharedGuesses = Guesses{};
        break;
    case GuessRecord::None:
        break;
    }
}

size_t CLoginGate::NameRecords() const
{
    // Both name tables summed, for a count of records kept.
    return m_Guesses.Size() + m_Failures.Size();
}

size_t CLoginGate::AddressRecords() const
{
    return m_GuessesByAddress.Size() + m_FailuresByAddress.Size();
}

void CLoginGate::PassWindow(MachineChecks& checks, int64_t nowMs) const
{
    // Only the failures in the window are cleared; the total in failed stays.
    if (checks.windowFailed > 0 && nowMs - checks.windowStartMs >= m_Limits.windowMs)
        checks.windowFailed = 0;
}

bool CLoginGate::AdmitKnownMachine(const std::string& account, const std::string& machineId, int64_t nowMs)
{
    // try_emplace may make an empty record; a refusal erases it again when it is idle.
    auto found = m_MachineChecks.try_emplace(Key(account, machineId)).first;
    MachineChecks& checks = found->second;
    PassWindow(checks, nowMs);
    // With knownMachineChecks 3, one check waiting and two failed refuse. The second limit counts
    // only the failures within the window.
    if (checks.waiting + checks.failed >= m_Limits.knownMachineChecks ||
        checks.waiting + checks.windowFailed >= m_Limits.knownMachineWindowFailures) {
        if (checks.Idle())
            m_MachineChecks.erase(found);
        return false;
    }
    // Counts checks let in and not yet resolved, so checks side by side count toward the limits.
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
    // Returns true on every knownMachineChecks-th failure and restarts failed. With a limit of 3,
    // failures one and two return false and the third returns true, while windowFailed keeps
    // counting within its window.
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
    // windowFailed stays, so the window limit still holds after a success.
    found->second.failed = 0;
    if (found->second.Idle())
        m_MachineChecks.erase(found);
}

// Checks under way are not swept; only EndCheck removes them.
void CLoginGate::ForgetPassed(int64_t nowMs)
{
    m_RecordsSinceSweep = 0;
    const int64_t window = m_Limits.windowMs;
    auto failuresPassed = [&](const Failures& failures) { return nowMs - failures.firstMs >= window; };
    m_Failures.EraseIf(failuresPassed);
    m_FailuresByAddress.EraseIf(failuresPassed);
    EraseIf(m_LastAddressFailure, [&](int64_t lastMs) { return nowMs - lastMs >= window; });
    EraseIf(m_LastMachineFailure, [&](int64_t lastMs) { return nowMs - lastMs >= window; });
    auto guessesPassed = [&](const Guesses& guesses) { return nowMs - guesses.lastMs >= window; };
    EraseIf(m_AccountGuesses, guessesPassed);
    m_Guesses.EraseIf(guessesPassed);
    m_GuessesByAddress.EraseIf(guessesPassed);
    EraseIf(m_MachineChecks, [&](MachineChecks& checks) {
        // Runs PassWindow first, so a machine whose window has passed and that has nothing else
        // pending counts as idle.
        PassWindow(checks, nowMs);
        return checks.Idle();
    });
}
