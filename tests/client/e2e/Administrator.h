#pragma once
// Makes an account of the end-to-end server an administrator before the
// server starts: "right" bit 0 and "adminright"'s top byte 255, as the
// server reads them at every administrator's command.

#include <gtest/gtest.h>

#include <string>

#include "ServerProcess.h"
#include "server/account_store.h"

inline ::testing::AssertionResult MakeAdministrator(const CServerProcess& server, const std::string& account)
{
    CAccountStore accounts;
    std::string error;
    if (!accounts.Open(server.DataFolder() + "/accounts.sqlite", error))
        return ::testing::AssertionFailure() << error;
    if (accounts.SetAccountValue(account, "right", "1") != AccountChange::Done ||
        accounts.SetAccountValue(account, "adminright", "4278190080") != AccountChange::Done)
        return ::testing::AssertionFailure() << "no account " << account;
    return ::testing::AssertionSuccess();
}
