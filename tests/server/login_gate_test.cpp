// The failed-login count per account and address.
#include <gtest/gtest.h>

#include "server/login_gate.h"

TEST(LoginGate, RefusesAfterTheLimitUntilTheWindowHasPassed)
{
    CLoginGate gate(3, 1000);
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

TEST(LoginGate, SuccessClearsTheCountOfItsAddressOnly)
{
    CLoginGate gate(2, 1000);
    for (const char* address : {"10.0.0.1", "10.0.0.2"}) {
        gate.RecordFailure("ann", address, 0);
        gate.RecordFailure("ann", address, 1);
    }
    gate.ClearFailures("ann", "10.0.0.1");
    EXPECT_FALSE(gate.TooManyFailures("ann", "10.0.0.1", 2));
    EXPECT_TRUE(gate.TooManyFailures("ann", "10.0.0.2", 2));
}
