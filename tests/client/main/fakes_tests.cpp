/*
 * Checks that the recording fakes behave the way the handler tests rely on. The recording socket
 * shares a base with the real CClientSocket, stores each sent package as bytes with the id first,
 * low byte then high byte, keeps the JSON text it sends, and refuses an oversized JSON body. The
 * lobby and table fakes record calls as strings and answer from values the test sets beforehand.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "platform/net/client_socket.h"
#include "qnp/messages_game.h"
#include "tests/client/support/CRecordingClientSocket.h"
#include "tests/client/support/CRecordingLobbyServices.h"
#include "tests/client/support/CRecordingTableServices.h"

// Compile-time check that the interface the fakes implement is the one the real socket derives
// from.
static_assert(std::is_base_of_v<IClientSocket, CClientSocket>, "the connection handlers use is the real one's base");

TEST(RecordingClientSocket, RecordsEachPackageAsTheSwitchWouldSeeIt)
{
    CRecordingClientSocket socket;
    qnp::CGameClientStart start;
    start.uid = 0x01020304;
    start.option = 9;
    ASSERT_TRUE(socket.SendProtocol(start));
    ASSERT_TRUE(socket.SendJSON(0, "{\"proto\":\"x\"}\n"));
    // A body of 0x8000 bytes is refused and not recorded, so only two packages remain.
    EXPECT_FALSE(socket.SendJSON(0, std::string(0x8000, 'a')));
    ASSERT_EQ(socket.m_SentPackages.size(), 2u);
    const std::vector<uint8_t>& bytes = socket.m_SentPackages[0];
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(bytes[0], qnp::PID_GAME_CLIENT_START & 0xFF);
    EXPECT_EQ(bytes[1], qnp::PID_GAME_CLIENT_START >> 8);
    EXPECT_EQ(bytes[2], 0x04);  // the body follows the id, little-endian
    EXPECT_EQ(socket.SentIds(), (std::vector<uint16_t>{qnp::PID_GAME_CLIENT_START, qnp::PID_PROTOCOL_JSON}));
    EXPECT_EQ(socket.m_SentJson, (std::vector<std::string>{"{\"proto\":\"x\"}\n"}));
    socket.Close(false);
    EXPECT_FALSE(socket.IsConnected());
    EXPECT_EQ(socket.CallsOf("Close"), (std::vector<std::string>{"Close(0)"}));
}

TEST(RecordingServices, RecordCallsAndAnswerFromTheScript)
{
    CRecordingLobbyServices lobby;
    lobby.m_MessageBoxAnswers = {7, 32000};
    EXPECT_EQ(lobby.ShowMessageBox(0x24, 0, L"za", L"继续?"), 7);
    EXPECT_EQ(lobby.ShowMessageBox(0x30, 10000, L"za", L"x"), 32000);
    // With both scripted answers used up, the box answers 1.
    EXPECT_EQ(lobby.ShowMessageBox(0, 0, L"a", L"b"), 1);
    EXPECT_EQ(lobby.m_Calls[0], "ShowMessageBox(36,0,za,继续?)");
    EXPECT_TRUE(lobby.OpenLink(L"https://example.org/"));
    // The https link is accepted and the file link refused.
    EXPECT_FALSE(lobby.OpenLink(L"file:///etc/passwd"));
    lobby.AppendRichText(RichEdit::reChatLobby, 0x007F00, L"欢迎", true, false, false, false);
    EXPECT_EQ(lobby.m_Calls.back(), "AppendRichText(reChatLobby,32512,欢迎,1,0,0,0)");
    EXPECT_FALSE(lobby.RunLoginDialog().m_Ok);  // nothing scripted: cancelled

    CRecordingTableServices table;
    table.m_CreateSceneResult = 1;
    EXPECT_EQ(table.CreateScene(L""), 1);
    EXPECT_FALSE(table.IsVisible(L"button start"));
    table.SetVisible(L"button start", true);
    EXPECT_TRUE(table.IsVisible(L"button start"));
    table.m_Effects[L"pai\\deal.wav"] = 6;
    EXPECT_EQ(table.GetEffect(L"pai\\deal.wav"), 6u);
    // An effect name that was never set gives 0.
    EXPECT_EQ(table.GetEffect(L"x"), 0u);
    table.LoadPicture(L"root", L"images\\backgrounds\\bg.png");
    EXPECT_EQ(table.GetPicturePath(L"root"), L"images\\backgrounds\\bg.png");
    // Only calls that change state are recorded; IsVisible, GetEffect and GetPicturePath leave no
    // entry.
    EXPECT_EQ(table.m_Calls, (std::vector<std::string>{"CreateScene()", "SetVisible(button start,1)",
                                                       "LoadPicture(root,images\\backgrounds\\bg.png)"}));
}
