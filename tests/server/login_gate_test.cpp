// The failed-login counts: per account and address (with the checks under
// way), per address and machine whatever the account, the guesses at one
// account from unknown origins, and the checks of a known machine; and the
// bound on the records per account name.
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
        EXPECT_EQ(gate.AdmitGuess("ann", row.at), row.wait) << "at " << row.at;
    EXPECT_EQ(gate.AdmitGuess("bob", 11000), 0) << "counts are per account";
    EXPECT_GT(gate.AdmitGuess("ann", 11001), 0);
    EXPECT_EQ(gate.AdmitGuess("ann", 11000 + 100000), 0) << "a quiet window starts the count anew";
}

TEST(LoginGate, AGuessWithTheRightPasswordIsForgiven)
{
    LoginGateLimits limits = Limits(5, 100000);
    limits.freeGuesses = 2;
    CLoginGate gate(limits);
    EXPECT_EQ(gate.AdmitGuess("ann", 0), 0);
    gate.ForgiveGuess("ann");
    EXPECT_EQ(gate.AdmitGuess("ann", 0), 0);
    EXPECT_EQ(gate.AdmitGuess("ann", 0), 0);
    EXPECT_GT(gate.AdmitGuess("ann", 0), 0);
}

TEST(LoginGate, AnAttackGuessingAllTheTimeGetsAboutAHundredGuessesAnHour)
{
    // The default limits; a guess every 100 ms from ever new addresses for two hours.
    CLoginGate gate{LoginGateLimits{}};
    const int64_t hour = 60 * 60 * 1000;
    int firstHour = 0, secondHour = 0;
    for (int64_t at = 0; at < 2 * hour; at += 100)
        if (gate.AdmitGuess("ann", at) == 0)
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

TEST(LoginGate, RecordsPerAccountNameAreBoundedAndNoneWithinItsWindowGivesWay)
{
    LoginGateLimits limits = Limits(1, 100000);
    limits.freeGuesses = 1;
    limits.firstWaitMs = 1000;
    limits.nameRecords = 100;
    CLoginGate gate(limits);
    // Two accounts are guessed at until they wait and refuse their address.
    for (const char* account : {"first", "kept"}) {
        EXPECT_EQ(gate.AdmitGuess(account, 0), 0);
        gate.RecordFailure(account, "10.0.0.1", 0);
    }
    // Ever new names within one window, each a guess and a failure from an
    // address of its own; "kept" is tried again now and then meanwhile.
    int admitted = 0;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "nobody-" + std::to_string(i);
        const std::string address = "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256);
        if (gate.AdmitGuess(name, 1) == 0) {
            ++admitted;
            EXPECT_FALSE(gate.TooManyFailures(name, address, 1));
            gate.RecordFailure(name, address, 1);
        }
        if (i % 50 == 0) {
            EXPECT_GT(gate.AdmitGuess("kept", 1), 0) << i;
            EXPECT_TRUE(gate.TooManyFailures("kept", "10.0.0.1", 1)) << i;
        }
    }
    EXPECT_EQ(gate.NameRecords(), 2 * limits.nameRecords);
    // Names beyond the bound are guesses past their free ones: one turn in all.
    EXPECT_EQ(admitted, static_cast<int>(limits.nameRecords) - 2 + 1);
    EXPECT_GT(gate.AdmitGuess("another", 1), 0) << "a name beyond the bound waits its turn";
    // The records within their window stay, the first ones too.
    for (const char* account : {"first", "kept"}) {
        EXPECT_GT(gate.AdmitGuess(account, 1), 0) << account;
        EXPECT_TRUE(gate.TooManyFailures(account, "10.0.0.1", 1)) << account;
    }
    EXPECT_TRUE(gate.TooManyFailures("nobody-0", "10.1.0.0", 1));
    // An address that failed starts no new account while the records are
    // full; a clean one does, and so does a machine the account knows.
    EXPECT_TRUE(gate.TooManyFailures("nobody-new", "10.1.0.0", 1));
    EXPECT_FALSE(gate.TooManyFailures("nobody-new", "10.1.0.0", 1, "owner"));
    EXPECT_FALSE(gate.TooManyFailures("nobody-new", "10.2.0.0", 1));
    // Once the window has passed, new names take the places of the oldest.
    EXPECT_EQ(gate.AdmitGuess("late", 100000), 0);
    EXPECT_EQ(gate.AdmitGuess("late-2", 100000), 0);
    gate.RecordFailure("late", "10.0.0.1", 100000);
    EXPECT_TRUE(gate.TooManyFailures("late", "10.0.0.1", 100000));
}

TEST(LoginGate, AGuessForgivenToNoneLeavesNoRecord)
{
    LoginGateLimits limits = Limits(5, 100000);
    limits.freeGuesses = 1;
    limits.nameRecords = 10;
    CLoginGate gate(limits);
    EXPECT_EQ(gate.AdmitGuess("guessed", 0), 0);
    EXPECT_GT(gate.AdmitGuess("guessed", 0), 0);
    // Logins at ever new names whose checks never ran (or were right).
    for (int i = 0; i < 100; ++i) {
        const std::string name = "nobody-" + std::to_string(i);
        EXPECT_EQ(gate.AdmitGuess(name, 1), 0) << i;
        gate.ForgiveGuess(name);
    }
    EXPECT_EQ(gate.NameRecords(), 1u);
    EXPECT_GT(gate.AdmitGuess("guessed", 1), 0);
}
