#pragma once
// Players of the lobby-life tests: test clients logged in to a running
// server, with their user id and name as the login reply gave them.

#include <cstdint>
#include <memory>
#include <string>

#include "lobby_test_client.h"
#include "server_fixture.h"

struct TestPlayer {
    std::unique_ptr<CLobbyTestClient> client;
    uint32_t uid = 0;
    std::string name;
};

// Logs in with account and password, or as a guest when account is empty;
// waits until the lobby's online list has come.
TestPlayer LogInPlayer(CRunningServer& server, const std::string& account = {}, const std::string& password = {});
// Makes the account (password "pw") with energy ("en"), then logs it in.
TestPlayer LogInPlayerWithEnergy(CRunningServer& server, const std::string& account, int64_t energy);
// Sends "req_quit" (with uid) and waits for its answer: everything the
// server sent the client before it, in answer to what the client sent
// before it, has come then; and, once the client has been shown the lobby,
// so has all news of other players the server had when it answered, however
// long that news would still have waited for its presence flush (the answer
// takes it along).
bool Fence(CLobbyTestClient& client, uint32_t uid = 0);
bool Fence(TestPlayer& player);
