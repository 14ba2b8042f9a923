/*
 * Logs test players into a running server and fences their traffic. LogInPlayerWithEnergy stores
 * the account's "en" game data before it logs in.
 */
#include "lobby_life_support.h"

#include "net_test_support.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_lobby.h"
#include "qnp/messages_login.h"
#include "server/account_store.h"

TestPlayer LogInPlayer(CRunningServer& server, const std::string& account, const std::string& password)
{
    TestPlayer player;
    player.client = std::make_unique<CLobbyTestClient>();
    // An empty account logs in as a guest.
    player.client->m_Login.guest = account.empty();
    player.client->m_Login.account = account;
    player.client->m_Login.password = password;
    const qnp::CRespLobbyLogin reply = player.client->ConnectAndLogIn(server.LobbyPort());
    player.uid = reply.uid;
    player.name = reply.user.username;
    return player;
}

TestPlayer LogInPlayerWithEnergy(CRunningServer& server, const std::string& account, int64_t energy)
{
    const uint32_t uid = AddTestAccount(account, "pw");
    CAccountStore store;
    std::string error;
    // Any failure gives an empty player with no client and no uid, which callers must check.
    if (uid == 0 || !store.Open(TestDataFolder() + "/accounts.sqlite", error) || !store.SetGameData(uid, "en", energy))
        return {};
    return LogInPlayer(server, account, "pw");
}

bool Fence(CLobbyTestClient& client, uint32_t uid)
{
    std::string text;
    int answered = 0;
    // Counts the resp_quit answers already at hand, so the wait below stops only on a new one
    // answering this request.
    while (client.ReadJson("resp_quit", text, answered))
        ++answered;
    Json::Value ask;
    ask["proto"] = "req_quit";
    ask["uid"] = uid;
    return client.m_Socket.SendJSON(0, qnp::WriteJson(ask)) &&
           PumpUntil([&] { return client.ReadJson("resp_quit", text, answered); });
}

bool Fence(TestPlayer& player)
{
    return Fence(*player.client, player.uid);
}
