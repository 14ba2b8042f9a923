// The failed-login counts: per account and address (with the checks under
// way), per address and machine whatever the account, the guesses at one
// account from unknown origins, and the checks of a known machine; the
// bound on the records per name, the records per address that stand in for
// them there, and the one shared record beyond both, none of which takes an
// account's own record of guesses.
#include <gtest/gtest.h>

#include "server/login_gate.h"

namespace {

LoginGateLimits Limits(int maxFailures, int64_t windowMs)
{
    LoginGateLimits limits;
    limits.maxFailures = maxFailures;
    limits.windowMs = windowMs;
    return limits;
}

// Small bounds on the records per name and per address, in a window of
// 100 s; the first wait is 1 s.
LoginGateLimits BoundedLimits(int maxFailures, int freeGuesses, size_t nameRecords, size_t addressRecords)
{
    LoginGateLimits limits = Limits(maxFailures, 100000);
    limits.freeGuesses = freeGuesses;
    limits.firstWaitMs = 1000;
    limits.nameRecords = nameRecords;
    limits.addressRecords = addressRecords;
    return limits;
}

// The wait of a guess at account from address; a guess let through counts.
int64_t WaitOf(CLoginGate& gate, const std::string& account, int64_t at, const std::string& address = "10.0.0.1")
{
    return gate.AdmitGuess(account, address, at).waitMs;
}

const char* RecordName(GuessRecord record)
{
    switch (record) {
    case GuessRecord::None:
        return "none";
    case GuessRecord::Account:
        return "account";
    case GuessRecord::Name:
        return "name";
    case GuessRecord::Address:
        return "address";
    case GuessRecord::Shared:
        return "shared";
    }
    return "?";
}

// A wrong password at name from address, taken as the server takes it:
// true when it reached the check (and failed there), false when it was
// refused for too many failures or told to wait for its turn.
bool CheckedWrongPassword(CLoginGate& gate, const std::string& name, const std::string& address, int64_t at,
                          bool isAccount)
{
    if (gate.TooManyFailures(name, address, at) || gate.AdmitGuess(name, address, at, isAccount).waitMs > 0)
        return false;
    gate.RecordFailure(name, address, at);
    return true;
}

}  // namespace

TEST(LoginGate, RefusesAfterTheLimitUntilTheWindowHasPassed)
{
    CLoginGate gate(Limits(3, 1000));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(gate.TooManyFailures("ann", "10.0.0.1", 100 + i));
        gate.RecordFailure("ann", "10.0.0.1", 100 + i);
    }
    EXPECT_TRUE(gate.TooManyFailures("ann", "10.0.0.1", 500));
    EXPECT_FALSE(gate.TooManyFailures("bob", "10.0.0.1", 500)) << "counts are per account";
    EXPECT_FALSE(gate.TooManyFailures("ann", "10.0.0.2", 500)) << "counts are per address";
    EXPECT_FALSE(gate.TooManyFailures("ann", "10.0.0.1", 1100)) << "the window runs from the first failure";
    gate.RecordFailure("ann", "10.0.0.1", 1200);
    EXPECT_FALSE(gate.TooManyFailures("ann", "10.0.0.1", 1201));
}

TEST(LoginGate, AKnownMachineIsRefusedOnlyForItsOwnFailures)
{
    CLoginGate gate(Limits(3, 1000));
    for (const char* machine : {"guesser-1", "guesser-2", ""})
        gate.RecordFailure("ann", "10.0.0.1", 0, machine);
    EXPECT_TRUE(gate.TooManyFailures("ann", "10.0.0.1", 1)) << "a login without a known machine counts them all";
    EXPECT_FALSE(gate.TooManyFailures("ann", "10.0.0.1", 1, "owner")) << "others' failures at its address";
    for (int i = 0; i < 3; ++i)
        gate.RecordFailure("ann", "10.0.0.1", 2);
    EXPECT_FALSE(gate.TooManyFailures("ann", "10.0.0.1", 3, "owner")) << "failures without a machine id";
    gate.RecordFailure("ann", "10.0.0.1", 4, "owner");
    gate.RecordFailure("ann", "10.0.0.1", 4, "owner");
    EXPECT_FALSE(gate.TooManyFailures("ann", "10.0.0.1", 5, "owner"));
    gate.RecordFailure("ann", "10.0.0.1", 6, "owner");
    EXPECT_TRUE(gate.TooManyFailures("ann", "10.0.0.1", 7, "owner"));
}

TEST(LoginGate, SuccessClearsTheCountOfItsAddressOnly)
{
    CLoginGate gate(Limits(2, 1000));
    for (const char* address : {"10.0.0.1", "10.0.0.2"}) {
        gate.RecordFailure("ann", address, 0);
        gate.RecordFailure("ann", address, 1);
    }
    gate.ClearFailures("ann", "10.0.0.1");
    EXPECT_FALSE(gate.TooManyFailures("ann", "10.0.0.1", 2));
    EXPECT_TRUE(gate.TooManyFailures("ann", "10.0.0.2", 2));
}

TEST(LoginGate, AFailureMarksItsAddressAndMachineWhateverAccountTheyNamed)
{
    CLoginGate gate(Limits(5, 1000));
    gate.RecordFailure("nobody-1", "10.0.0.1", 100, "machine-a");
    gate.ClearFailures("nobody-1", "10.0.0.1");  // a later success elsewhere does not clean the origin
    struct Case {
        const char* address;
        const char* machine;
        int64_t at;
        bool recent;
    };
    const Case cases[] = {
        {"10.0.0.1", "", 500, true},
        {"10.0.0.1", "machine-b", 500, true},
        {"10.0.0.2", "machine-a", 500, true},
        {"10.0.0.2", "machine-b", 500, false},
        {"10.0.0.2", "", 500, false},
        {"10.0.0.1", "machine-a", 1100, false},  // the window has passed
    };
    for (const Case& row : cases)
        EXPECT_EQ(gate.HasRecentFailures(row.address, row.machine, row.at), row.recent)
            << row.address << " " << row.machine << " at " << row.at;
}

TEST(LoginGate, GuessesAtOneAccountWaitLongerAndLongerAfterTheFreeOnes)
{
    LoginGateLimits limits = Limits(5, 100000);
    limits.freeGuesses = 3;
    limits.firstWaitMs = 1000;
    limits.longestWaitMs = 4000;
    CLoginGate gate(limits);
    struct Case {
        int64_t at;
        int64_t wait;  // 0: let through
    };
    const Case cases[] = {
        {0, 0}, {0, 0}, {0, 0},          // the free ones, however concurrent
        {0, 1000}, {999, 1},             // refused before the first wait has passed
        {1000, 0}, {2999, 1},            // then twice as long
        {3000, 0}, {6999, 1},            // and so on
        {7000, 0}, {10999, 1}, {11000, 0},  // up to the longest
    };
    for (const Case& row : cases)
        EXPECT_EQ(WaitOf(gate, "ann", row.at), row.wait) << "at " << row.at;
    EXPECT_EQ(WaitOf(gate, "bob", 11000), 0) << "counts are per account";
    EXPECT_GT(WaitOf(gate, "ann", 11001), 0);
    EXPECT_EQ(WaitOf(gate, "ann", 11000 + 100000), 0) << "a quiet window starts the count anew";
}

TEST(LoginGate, AGuessWithTheRightPasswordIsForgiven)
{
    LoginGateLimits limits = Limits(5, 100000);
    limits.freeGuesses = 2;
    CLoginGate gate(limits);
    const GuessTurn turn = gate.AdmitGuess("ann", "10.0.0.1", 0);
    EXPECT_EQ(turn.waitMs, 0);
    gate.ForgiveGuess("ann", "10.0.0.1", turn.countedIn);
    EXPECT_EQ(WaitOf(gate, "ann", 0), 0);
    EXPECT_EQ(WaitOf(gate, "ann", 0), 0);
    EXPECT_GT(WaitOf(gate, "ann", 0), 0);
}

TEST(LoginGate, AnAttackGuessingAllTheTimeGetsAboutAHundredGuessesAnHour)
{
    // The default limits; a guess every 100 ms from ever new addresses for two hours.
    CLoginGate gate{LoginGateLimits{}};
    const int64_t hour = 60 * 60 * 1000;
    int firstHour = 0, secondHour = 0;
    for (int64_t at = 0; at < 2 * hour; at += 100)
        if (WaitOf(gate, "ann", at) == 0)
            ++(at < hour ? firstHour : secondHour);
    EXPECT_LE(firstHour, 100);
    EXPECT_LE(secondHour, 100);
    EXPECT_GE(secondHour, 30) << "the owner's own new machine still gets a turn now and then";
}

TEST(LoginGate, ChecksUnderWayCountLikeFailuresUntilTheyEnd)
{
    CLoginGate gate(Limits(3, 1000));
    gate.RecordFailure("ann", "10.0.0.1", 0);
    gate.CountCheck("ann", "10.0.0.1", "");
    gate.CountCheck("ann", "10.0.0.1", "owner");
    EXPECT_TRUE(gate.TooManyFailures("ann", "10.0.0.1", 1)) << "one failure and two checks under way";
    EXPECT_FALSE(gate.TooManyFailures("ann", "10.0.0.1", 1, "owner")) << "a known machine counts its own only";
    EXPECT_FALSE(gate.TooManyFailures("ann", "10.0.0.2", 1)) << "counts are per address";
    gate.EndCheck("ann", "10.0.0.1", "");  // it never ran, or its password was right
    EXPECT_FALSE(gate.TooManyFailures("ann", "10.0.0.1", 1));
    gate.EndCheck("ann", "10.0.0.1", "owner");
    gate.RecordFailure("ann", "10.0.0.1", 2, "owner");
    gate.ClearFailures("ann", "10.0.0.1");
    gate.CountCheck("ann", "10.0.0.1", "owner");
    gate.CountCheck("ann", "10.0.0.1", "owner");
    gate.ClearFailures("ann", "10.0.0.1");  // a right password meanwhile
    gate.CountCheck("ann", "10.0.0.1", "owner");
    EXPECT_TRUE(gate.TooManyFailures("ann", "10.0.0.1", 3, "owner")) << "a right password ends no other check";
    EXPECT_TRUE(gate.TooManyFailures("ann", "10.0.0.1", 5000, "owner")) << "checks under way have no window";
}

TEST(LoginGate, AKnownMachineHoldsAFewChecksAtOnceOrFailedUntilItsRightPassword)
{
    LoginGateLimits limits;
    limits.knownMachineChecks = 3;
    CLoginGate gate(limits);
    // A burst: the checks waiting count like failed ones.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(gate.AdmitKnownMachine("ann", "m1", 0)) << i;
    EXPECT_FALSE(gate.AdmitKnownMachine("ann", "m1", 0));
    EXPECT_TRUE(gate.AdmitKnownMachine("ann", "m2", 0)) << "counts are per machine";
    EXPECT_TRUE(gate.AdmitKnownMachine("bob", "m1", 0)) << "and per account";
    gate.ForgiveKnownMachine("ann", "m1");  // a check that never ran
    EXPECT_TRUE(gate.AdmitKnownMachine("ann", "m1", 0));
    EXPECT_FALSE(gate.KnownMachineFailed("ann", "m1", 0));
    EXPECT_FALSE(gate.KnownMachineFailed("ann", "m1", 0));
    EXPECT_FALSE(gate.AdmitKnownMachine("ann", "m1", 0)) << "failed ones stay counted";
    // The right password, even with a check not counted, clears the failed
    // ones; a check still under way stays counted until it ends.
    gate.ClearKnownMachine("ann", "m1");
    EXPECT_TRUE(gate.AdmitKnownMachine("ann", "m1", 0));
    EXPECT_TRUE(gate.AdmitKnownMachine("ann", "m1", 0));
    EXPECT_FALSE(gate.AdmitKnownMachine("ann", "m1", 0));
    for (int i = 0; i < 3; ++i)
        gate.ForgiveKnownMachine("ann", "m1");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(gate.AdmitKnownMachine("ann", "m1", 0)) << i;
    EXPECT_FALSE(gate.KnownMachineFailed("ann", "m1", 0));
    EXPECT_FALSE(gate.KnownMachineFailed("ann", "m1", 0));
    EXPECT_TRUE(gate.KnownMachineFailed("ann", "m1", 0)) << "the third wrong password: the account forgets it";
    EXPECT_TRUE(gate.AdmitKnownMachine("ann", "m1", 0)) << "the count starts anew";
}

TEST(LoginGate, AKnownMachineFailsAFewTimesAWindowWhateverRightPasswordsComeBetween)
{
    LoginGateLimits limits = Limits(5, 1000);
    limits.knownMachineChecks = 3;
    limits.knownMachineWindowFailures = 7;
    CLoginGate gate(limits);
    // A copy fails twice, the owner's right password comes, and again: the
    // owner's logins clear the count since the last one, not the window's.
    int admitted = 0;
    for (int64_t at = 0; at < 100; at += 10) {
        for (int i = 0; i < 2; ++i) {
            if (gate.AdmitKnownMachine("ann", "m1", at)) {
                ++admitted;
                gate.KnownMachineFailed("ann", "m1", at);
            }
        }
        gate.ClearKnownMachine("ann", "m1");
    }
    EXPECT_EQ(admitted, limits.knownMachineWindowFailures);
    EXPECT_TRUE(gate.AdmitKnownMachine("bob", "m1", 100)) << "counts are per account";
    EXPECT_FALSE(gate.AdmitKnownMachine("ann", "m1", 999)) << "the window runs from the first failure";
    EXPECT_TRUE(gate.AdmitKnownMachine("ann", "m1", 1000));
    // Checks waiting count towards the window's bound too.
    gate.ForgiveKnownMachine("ann", "m1");
    for (int i = 0; i < 6; ++i) {
        gate.KnownMachineFailed("ann", "m1", 1000 + i);
        gate.ClearKnownMachine("ann", "m1");
    }
    EXPECT_TRUE(gate.AdmitKnownMachine("ann", "m1", 1010));
    EXPECT_FALSE(gate.AdmitKnownMachine("ann", "m1", 1010));
}

TEST(LoginGate, RecordsPerAccountNameAndPerAddressAreBoundedAndNoneWithinItsWindowGivesWay)
{
    const LoginGateLimits limits = BoundedLimits(1, 1, 100, 100);
    CLoginGate gate(limits);
    // Two accounts are guessed at until they wait and refuse their address.
    for (const char* account : {"first", "kept"}) {
        EXPECT_EQ(WaitOf(gate, account, 0), 0);
        gate.RecordFailure(account, "10.0.0.1", 0);
    }
    // Ever new names within one window, each a guess and a failure from an
    // address of its own; "kept" is tried again now and then meanwhile.
    int admitted = 0;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "nobody-" + std::to_string(i);
        const std::string address = "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256);
        if (WaitOf(gate, name, 1, address) == 0) {
            ++admitted;
            EXPECT_FALSE(gate.TooManyFailures(name, address, 1));
            gate.RecordFailure(name, address, 1);
        }
        if (i % 50 == 0) {
            EXPECT_GT(WaitOf(gate, "kept", 1), 0) << i;
            EXPECT_TRUE(gate.TooManyFailures("kept", "10.0.0.1", 1)) << i;
        }
    }
    EXPECT_EQ(gate.NameRecords(), 2 * limits.nameRecords);
    EXPECT_EQ(gate.AddressRecords(), 2 * limits.addressRecords);
    // Names beyond the bound had their addresses' free guesses, and beyond
    // the addresses' bound too one turn in all.
    EXPECT_EQ(admitted, static_cast<int>(limits.nameRecords) - 2 + static_cast<int>(limits.addressRecords) + 1);
    EXPECT_GT(WaitOf(gate, "another", 1, "10.3.0.0"), 0) << "beyond both bounds a name waits the shared turn";
    EXPECT_GT(WaitOf(gate, "another", 1, "10.1.0.98"), 0) << "an address with a record waits its own";
    // The records within their window stay, the first ones too.
    for (const char* account : {"first", "kept"}) {
        EXPECT_GT(WaitOf(gate, account, 1), 0) << account;
        EXPECT_TRUE(gate.TooManyFailures(account, "10.0.0.1", 1)) << account;
    }
    EXPECT_TRUE(gate.TooManyFailures("nobody-0", "10.1.0.0", 1));
    // An address whose record of failures at accounts without a record
    // holds the limit is refused at those; one whose failures are counted
    // nowhere starts no new account while both bounds hold; a clean one
    // does, and so does a machine the account knows.
    for (const char* address : {"10.1.0.98", "10.1.0.0", "10.1.0.198"}) {
        EXPECT_TRUE(gate.TooManyFailures("nobody-new", address, 1)) << address;
        EXPECT_FALSE(gate.TooManyFailures("nobody-new", address, 1, "owner")) << address;
    }
    EXPECT_FALSE(gate.TooManyFailures("nobody-new", "10.2.0.0", 1));
    // Once the window has passed, new names take the places of the oldest.
    EXPECT_EQ(gate.AdmitGuess("late", "10.1.0.0", 100000).countedIn, GuessRecord::Name);
    EXPECT_EQ(gate.AdmitGuess("late-2", "10.1.0.0", 100000).countedIn, GuessRecord::Name);
    gate.RecordFailure("late", "10.0.0.1", 100000);
    EXPECT_TRUE(gate.TooManyFailures("late", "10.0.0.1", 100000));
}

TEST(LoginGate, AGuessForgivenToNoneLeavesNoRecord)
{
    LoginGateLimits limits = Limits(5, 100000);
    limits.freeGuesses = 1;
    limits.nameRecords = 10;
    CLoginGate gate(limits);
    EXPECT_EQ(WaitOf(gate, "guessed", 0), 0);
    EXPECT_GT(WaitOf(gate, "guessed", 0), 0);
    // Logins at ever new names whose checks never ran (or were right).
    auto forgivenGuesses = [&](const std::string& prefix, int64_t at) {
        for (int i = 0; i < 100; ++i) {
            const std::string address = "10.1.0." + std::to_string(i);
            const GuessTurn turn = gate.AdmitGuess(prefix + std::to_string(i), address, at);
            EXPECT_EQ(turn.waitMs, 0) << prefix << i;
            gate.ForgiveGuess(prefix + std::to_string(i), address, turn.countedIn);
        }
    };
    forgivenGuesses("nobody-", 1);
    EXPECT_EQ(gate.NameRecords(), 1u);
    EXPECT_GT(WaitOf(gate, "guessed", 1), 0);
    // And so at the bound: no address keeps a record of them.
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(WaitOf(gate, "filled-" + std::to_string(i), 2), 0);
    forgivenGuesses("beyond-", 3);
    EXPECT_EQ(gate.NameRecords(), 10u);
    EXPECT_EQ(gate.AddressRecords(), 0u);
}

TEST(LoginGate, AtTheNameBoundEachAddressWaitsOnlyItsOwnTurns)
{
    LoginGateLimits limits = BoundedLimits(5, 2, 4, 3);
    limits.longestWaitMs = 4000;
    CLoginGate gate(limits);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(WaitOf(gate, "name-" + std::to_string(i), 0), 0);
    // Pollers at one address guess at new names all the time; an owner at a
    // new place and a new account come from addresses of their own.
    struct Case {
        int64_t at;
        const char* account;
        const char* address;
        int64_t wait;  // 0: let through
        GuessRecord countedIn;
    };
    const char* const pollers = "10.0.0.9";
    const Case cases[] = {
        {1, "new-1", pollers, 0, GuessRecord::Address},  // the address's free guesses
        {1, "new-2", pollers, 0, GuessRecord::Address},
        {1, "new-3", pollers, 1000, GuessRecord::None},  // then its turns
        {500, "new-4", pollers, 501, GuessRecord::None},
        {600, "owner", "10.0.0.5", 0, GuessRecord::Address},  // others keep their free guesses
        {600, "added", "10.0.0.6", 0, GuessRecord::Address},
        {1001, "new-5", pollers, 0, GuessRecord::Address},  // the pollers' turn is theirs
        {1001, "new-6", pollers, 2000, GuessRecord::None},
        {1001, "owner", "10.0.0.5", 0, GuessRecord::Address},
        {1001, "owner", "10.0.0.5", 1000, GuessRecord::None},
        {1001, "name-0", pollers, 0, GuessRecord::Name},  // a name with a record counts there
        // Beyond the bound of addresses, those without a record share one
        // record without free guesses.
        {1001, "late", "10.0.0.7", 0, GuessRecord::Shared},
        {1001, "late", "10.0.0.8", 2000, GuessRecord::None},
        {2001, "new-7", pollers, 1000, GuessRecord::None},
        {3001, "late", "10.0.0.8", 0, GuessRecord::Shared},
        // A quiet window later, names have records again.
        {200000, "new-8", pollers, 0, GuessRecord::Name},
    };
    for (const Case& row : cases) {
        const GuessTurn turn = gate.AdmitGuess(row.account, row.address, row.at);
        EXPECT_EQ(turn.waitMs, row.wait) << row.account << " from " << row.address << " at " << row.at;
        EXPECT_STREQ(RecordName(turn.countedIn), RecordName(row.countedIn))
            << row.account << " from " << row.address << " at " << row.at;
    }
    EXPECT_LE(gate.AddressRecords(), limits.addressRecords);
}

TEST(LoginGate, AtTheNameBoundAnAccountGuessedFromManyAddressesGetsNoMoreChecksThanBefore)
{
    // Records for 4 names and 64 addresses; 3 free guesses at a name, then
    // waits of 1 s doubling up to 4 s.
    LoginGateLimits limits = BoundedLimits(5, 3, 4, 64);
    limits.longestWaitMs = 4000;
    // Wrong passwords before the guessing, each at a name of its own: from
    // one address or each from its own, at names with no account or at
    // other accounts.
    struct Case {
        const char* filled;
        int names;
        bool fromOneAddress;
        bool accounts;
    };
    const Case cases[] = {
        {"nothing", 0, true, false},
        {"the name records", 4, true, false},
        {"the name records and those of addresses", 4 + 64, false, false},
        {"more than both hold", 200, false, false},
        {"other accounts, from one address", 100, true, true},
        {"other accounts, each from its own address", 100, false, true},
    };
    // Then 48 addresses that took no part in that guess in turn at one
    // account, each every 250 ms for 20 s: the checks it gets.
    auto checksAtTheAccount = [&limits](const Case& row) {
        CLoginGate gate(limits);
        for (int i = 0; i < row.names; ++i) {
            const std::string from =
                row.fromOneAddress ? "10.9.0.0" : "10.8." + std::to_string(i / 256) + "." + std::to_string(i % 256);
            CheckedWrongPassword(gate, "filler-" + std::to_string(i), from, 0, row.accounts);
        }
        int checks = 0;
        for (int64_t at = 1; at < 20000; at += 250)
            for (int address = 0; address < 48; ++address)
                checks += CheckedWrongPassword(gate, "guessed", "10.1.0." + std::to_string(address), at, true);
        return checks;
    };
    // Before the bound: the free guesses, then the turns at 1, 3, 7, 11, 15 and 19 s.
    ASSERT_EQ(checksAtTheAccount(cases[0]), 3 + 6);
    for (const Case& row : cases)
        EXPECT_EQ(checksAtTheAccount(row), 3 + 6) << "filled: " << row.filled;
}

TEST(LoginGate, EveryGuessIsGivenBackToTheRecordThatCountedItOnly)
{
    CLoginGate gate(BoundedLimits(5, 1, 1, 1));
    struct Case {
        const char* account;
        const char* address;
        GuessRecord countedIn;
    };
    // One guess in each record: an account's, a name's, then (with the
    // names' bound reached) the address's, then (with that one reached) the
    // shared one.
    const Case cases[] = {
        {"an-account", "10.0.0.1", GuessRecord::Account},
        {"named", "10.0.0.1", GuessRecord::Name},
        {"new-2", "10.0.0.2", GuessRecord::Address},
        {"new-3", "10.0.0.3", GuessRecord::Shared},
    };
    auto isAccount = [](const Case& row) { return row.countedIn == GuessRecord::Account; };
    for (const Case& row : cases) {
        const GuessTurn turn = gate.AdmitGuess(row.account, row.address, 0, isAccount(row));
        EXPECT_EQ(turn.waitMs, 0) << row.account;
        EXPECT_STREQ(RecordName(turn.countedIn), RecordName(row.countedIn)) << row.account;
    }
    // Whether the next guess counted where row's was is let through; one
    // let through is given back at once, so the probe leaves the counts.
    auto letThrough = [&](const Case& row) {
        const GuessTurn turn = gate.AdmitGuess(row.account, row.address, 1, isAccount(row));
        gate.ForgiveGuess(row.account, row.address, turn.countedIn);
        return turn.waitMs == 0;
    };
    for (const Case& row : cases)
        EXPECT_FALSE(letThrough(row)) << row.account << " holds its record's next guess back";
    // Each guess given back (a right password, or a check that never ran)
    // frees its own record's next guess and no other's. (The last first: a
    // record forgiven to none is dropped, which leaves a place for a new
    // one below it.)
    for (size_t given = std::size(cases); given-- > 0;) {
        gate.ForgiveGuess(cases[given].account, cases[given].address, cases[given].countedIn);
        for (size_t probed = 0; probed < std::size(cases); ++probed)
            EXPECT_EQ(letThrough(cases[probed]), probed >= given)
                << cases[given].account << " given back; " << cases[probed].account << " probed";
    }
}

TEST(LoginGate, AtTheFailureBoundAnAddressIsRefusedAtAccountsWithoutARecordOnlyAtItsLimit)
{
    LoginGateLimits limits = Limits(3, 1000);
    limits.nameRecords = 2;
    limits.addressRecords = 2;
    CLoginGate gate(limits);
    // The records per account and address are filled from 10.0.0.1.
    gate.RecordFailure("a", "10.0.0.1", 0);
    gate.RecordFailure("b", "10.0.0.1", 0);
    EXPECT_FALSE(gate.TooManyFailures("c", "10.0.0.1", 5)) << "no limit was reached at c";
    // Its failures at accounts without a record count for all of them.
    for (const char* account : {"c", "d", "e"}) {
        EXPECT_FALSE(gate.TooManyFailures(account, "10.0.0.1", 10)) << account;
        gate.RecordFailure(account, "10.0.0.1", 10);
    }
    struct Case {
        const char* account;
        const char* address;
        const char* knownMachine;
        int64_t at;
        bool refused;
    };
    const Case cases[] = {
        {"f", "10.0.0.1", "", 20, true},        // the address's limit at accounts without a record
        {"c", "10.0.0.1", "", 20, true},
        {"f", "10.0.0.1", "owner", 20, false},  // a machine the account knows is not held back
        {"a", "10.0.0.1", "", 20, false},       // an account with a record counts its own
        {"f", "10.0.0.2", "", 20, false},       // nor are other addresses
        {"f", "10.0.0.1", "", 1009, true},      // until the window has passed since the first
        {"f", "10.0.0.1", "", 1010, false},
    };
    for (const Case& row : cases)
        EXPECT_EQ(gate.TooManyFailures(row.account, row.address, row.at, row.knownMachine), row.refused)
            << row.account << " from " << row.address << " '" << row.knownMachine << "' at " << row.at;

    // With the addresses' bound reached too (10.0.0.1 and 10.0.0.2 hold
    // records), an address whose failure was counted nowhere is refused at
    // accounts without a record while there is no place for its count.
    CLoginGate full(limits);
    full.RecordFailure("a", "10.0.0.1", 0);
    full.RecordFailure("b", "10.0.0.1", 0);
    full.RecordFailure("c", "10.0.0.1", 0);
    full.RecordFailure("c", "10.0.0.2", 0);
    EXPECT_EQ(full.AddressRecords(), limits.addressRecords);
    full.RecordFailure("c", "10.0.0.3", 10);
    EXPECT_EQ(full.AddressRecords(), limits.addressRecords);
    EXPECT_TRUE(full.TooManyFailures("d", "10.0.0.3", 20));
    EXPECT_FALSE(full.TooManyFailures("d", "10.0.0.3", 20, "owner"));
    EXPECT_FALSE(full.TooManyFailures("d", "10.0.0.4", 20));
    EXPECT_TRUE(full.TooManyFailures("d", "10.0.0.3", 999));
    EXPECT_FALSE(full.TooManyFailures("d", "10.0.0.3", 1000)) << "the records' window has passed";
}
