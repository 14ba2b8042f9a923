// The failed-login count per account.
#include <gtest/gtest.h>

#include "server/login_gate.h"

TEST(LoginGate, RefusesAfterTheLimitUntilTheWindowHasPassed)
{
    CLoginGate gate(3, 1000);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(gate.TooManyFailures("ann", 100 + i));
        gate.RecordFailure("ann", 100 + i);
    }
    EXPECT_TRUE(gate.TooManyFailures("ann", 500));
    EXPECT_FALSE(gate.TooManyFailures("bob", 500)) << "counts are per account";
    EXPECT_FALSE(gate.TooManyFailures("ann", 1100)) << "the window runs from the first failure";
    gate.RecordFailure("ann", 1200);
    EXPECT_FALSE(gate.TooManyFailures("ann", 1201));
}

TEST(LoginGate, SuccessClearsTheCount)
{
    CLoginGate gate(2, 1000);
    gate.RecordFailure("ann", 0);
    gate.RecordFailure("ann", 1);
    gate.ClearFailures("ann");
    EXPECT_FALSE(gate.TooManyFailures("ann", 2));
}
