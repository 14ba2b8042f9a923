// The version and login family: the version check, the cipher change, the
// login request's bytes, the refusal texts, and what a successful login sets
// up, in order.

#include "client/main/CLoginHandlers.h"
#include "client/main/CPacketSwitch.h"
#include "client/main/CSavePwd.h"
#include "client/main/ILoginRestart.h"
#include "platform/net/socket_notify.h"
#include "qnp/messages_login.h"
#include "tests/client/main/LoginFixture.h"

#include <algorithm>

namespace {

// Counts requests for a new login, so a refusal test can check that exactly one was made.
class CRecordingRestart : public ILoginRestart {
public:
    void LoginAgainAfterRefusal() override { ++m_Count; }
    int m_Count = 0;
};

// The body of a message as the packet switch hands it on.
std::vector<uint8_t> Package(const qnp::IProtocol& message)
{
    // A 64 KiB buffer. After writing, tell() gives the number of bytes used and the vector is cut
    // to that length.
    std::vector<uint8_t> buffer(1 << 16);
    qnp::bostream out(buffer.data(), buffer.size());
    // The id goes first and then the body, the layout HandlePacket reads.
    out << message.id();
    message.write(out);
    buffer.resize(static_cast<size_t>(out.tell()));
    return buffer;
}

class LoginHandlers : public LoginFixture {
protected:
    // The handlers get references to the fixture's fakes and to m_Restart. m_Restart and m_Switch
    // are declared before m_Handlers, so both already exist when the handlers are built and
    // registered.
    LoginHandlers() : m_Handlers(m_Data, m_Players, m_Table, m_Lobby, m_Clock, m_Host, m_System, m_Restart)
    {
        m_Handlers.RegisterWith(m_Switch);
    }

    // Encodes the message and feeds it to the switch as if it had arrived on connection.
    void Deliver(const qnp::IProtocol& message, IClientSocket* connection)
    {
        const std::vector<uint8_t> bytes = Package(message);
        m_Switch.HandlePacket(connection, bytes.data(), bytes.size());
    }
    // Every login reply carries uid 4711 and user name ann. In the tests below, result 0 succeeds,
    // and flag 1 on a connected game socket sets m_MidGameJoin.
    void DeliverLogin(uint8_t result, uint32_t flag = 0, const std::string& text = {})
    {
        qnp::CRespLobbyLogin reply;
        reply.result = result;
        reply.flag = flag;
        reply.uid = 4711;
        reply.user.username = "ann";
        reply.text = text;
        Deliver(reply, &m_Game);
    }

    CRecordingRestart m_Restart;
    CPacketSwitch m_Switch;
    CLoginHandlers m_Handlers;
};

// A version reply equal to the client's own version sends the login request at once. The expected
// bytes are a fixed head holding the user name and password, then the 32-character machine id,
// then a fixed tail. The id is the one the account case below derives from its GUID.
TEST_F(LoginHandlers, LoginRequestBytes)
{
    m_Data.m_UserName = L"ann";
    m_Data.m_Password = L"pw";
    qnp::CRespLobbyVersion reply;
    reply.minVersion = m_System.m_Version;
    Deliver(reply, &m_Game);
    ASSERT_EQ(m_Game.m_SentPackages.size(), 1u);
    std::vector<uint8_t> expected = {0xFB, 0x2A, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 'a', 'n', 'n', 2, 'p', 'w', 32};
    const std::string id = "123456789ABCdef0123456789ABCDEF0";
    expected.insert(expected.end(), id.begin(), id.end());
    expected.insert(expected.end(), {0, 0x4C, 0x00, 0x01, 0x06});
    EXPECT_EQ(m_Game.m_SentPackages[0], expected);
}

// One request case: the guest flag and GUID to set, whether an OS version is known, and the kind,
// machine id and OS number the request must carry.
struct RequestCase {
    const char* name;
    bool guest;
    std::wstring guid;
    bool osKnown;
    uint8_t kind;
    std::string machineId;
    uint32_t osVersion;
};

// The machine id is the GUID without braces and dashes, kept only up to 50 bytes, so 51 letters
// give an empty id. The OS number packs major 6, minor 1 and build 76 as 0x0601004C, and is 0 when
// no version is known. A guest sends kind 3 instead of 2.
TEST_F(LoginHandlers, LoginRequestKindMachineIdAndSystemVersion)
{
    const std::vector<RequestCase> cases = {
        {"account", false, L"{12345678-9ABC-def0-1234-56789ABCDEF0}", true, 2, "123456789ABCdef0123456789ABCDEF0",
         0x0601004C},
        {"guest", true, L"{12345678-9ABC-def0-1234-56789ABCDEF0}", true, 3, "123456789ABCdef0123456789ABCDEF0",
         0x0601004C},
        {"50 bytes left is kept", false, L"{" + std::wstring(50, L'a') + L"}", true, 2, std::string(50, 'a'),
         0x0601004C},
        {"51 bytes left is empty", false, L"{" + std::wstring(51, L'a') + L"--}", true, 2, "", 0x0601004C},
        {"no system version", false, L"{1-2}", false, 2, "12", 0},
    };
    for (const RequestCase& row : cases) {
        m_Players.m_Guest = row.guest;
        m_System.m_Guid = row.guid;
        m_System.m_Os = row.osKnown ? std::optional<OsVersionInfo>(OsVersionInfo{6, 1, 76, "x", 0, 0}) : std::nullopt;
        qnp::CReqLobbyLogin request;
        m_Handlers.BuildLobbyLogin(request);
        EXPECT_EQ(request.kind, row.kind) << row.name;
        EXPECT_EQ(request.machineId, row.machineId) << row.name;
        EXPECT_EQ(request.osVersion, row.osVersion) << row.name;
        EXPECT_TRUE(request.extra.empty()) << row.name;
    }
}

// A newer minimum version sends nothing, closes the socket and clears the login socket. It then
// shows the update box and closes the main window last.
TEST_F(LoginHandlers, VersionEqualLogsInAndBelowShowsTheBoxAndCloses)
{
    qnp::CRespLobbyVersion reply;
    reply.minVersion = m_System.m_Version;
    Deliver(reply, &m_Game);
    EXPECT_EQ(m_Game.SentIds(), (std::vector<uint16_t>{qnp::PID_REQLOBBYLOGIN}));

    m_Game.m_SentPackages.clear();
    m_Data.m_LoginSocket = &m_Game;
    reply.minVersion = m_System.m_Version + 1;
    Deliver(reply, &m_Game);
    EXPECT_TRUE(m_Game.m_SentPackages.empty());
    EXPECT_EQ(m_Data.m_LoginSocket, nullptr);
    EXPECT_EQ(m_Game.CallsOf("Close"), (std::vector<std::string>{"Close(0)"}));
    const std::vector<std::string> boxes = m_Lobby.CallsOf("ShowMessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "ShowMessageBox(48,0,za,游戏客户端版本已更新，请稍候重新启动游戏！)");
    EXPECT_EQ(m_Lobby.m_Calls.back(), "CloseMainWindow()");
}

struct CryptCase {
    uint8_t cipher;
    std::vector<std::string> calls;
};

// Every cipher ends with the same CRC and compression calls and sends the login request. Cipher 0
// switches negotiation on and then off again. Ciphers 2 to 4 also switch on AES with key type
// cipher − 2. Any other value only marks negotiation.
TEST_F(LoginHandlers, CipherChangeModes)
{
    const std::vector<std::string> frame = {"SetCRC(1)", "SetCompressMode(1)", "SetCompressLevel(9)"};
    // Appends the shared compression calls to a list of cipher calls.
    auto with = [&](std::vector<std::string> calls) {
        calls.insert(calls.end(), frame.begin(), frame.end());
        return calls;
    };
    const std::vector<CryptCase> cases = {
        {0, with({"SetCryptNegotiated(1)", "SetCryptNegotiated(0)"})},
        {1, with({"SetCryptNegotiated(1)"})},
        {2, with({"SetCryptNegotiated(1)", "SetAES(1)"})},
        {3, with({"SetCryptNegotiated(1)", "SetAES(1)"})},
        {4, with({"SetCryptNegotiated(1)", "SetAES(1)"})},
        {5, with({"SetCryptNegotiated(1)"})},
        {200, with({"SetCryptNegotiated(1)"})},
    };
    for (const CryptCase& row : cases) {
        CRecordingClientSocket socket;
        qnp::CCryptChange change;
        change.crc = 1;
        change.compressMode = 1;
        change.compressLevel = 9;
        change.cipher = row.cipher;
        // Block b is filled with 0x10 × (b + 1), so block 1 holds 0x20 and block 3 holds 0x40, the
        // counter values checked below.
        for (size_t block = 0; block < 4; ++block)
            change.blocks[block].fill(static_cast<uint8_t>(0x10 * (block + 1)));
        Deliver(change, &socket);
        std::vector<std::string> calls = socket.m_Calls;
        // Sent packets are recorded as SendProtocol calls; they are removed here and checked by id
        // instead.
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                                   [](const std::string& call) { return call.rfind("SendProtocol", 0) == 0; }),
                    calls.end());
        EXPECT_EQ(calls, row.calls) << int{row.cipher};
        EXPECT_EQ(socket.SentIds(), (std::vector<uint16_t>{qnp::PID_REQLOBBYLOGIN})) << int{row.cipher};
        if (row.cipher >= 2 && row.cipher <= 4) {
            // Sending counts from block 1, receiving from block 3.
            EXPECT_EQ(socket.m_SendAES.counter[0], 0x20);
            EXPECT_EQ(socket.m_RecvAES.counter[0], 0x40);
            EXPECT_EQ(socket.m_SendAES.keyType, row.cipher - 2);
            EXPECT_EQ(socket.m_RecvAES.keyType, row.cipher - 2);
        }
    }
}

// Code 1 shows the server's text as given, and codes 2 to 11 have fixed texts. Any other code gets
// a text ending in its number. With code 1 and an empty server text, the result is empty.
TEST_F(LoginHandlers, RefusalTexts)
{
    const std::vector<std::pair<int, std::wstring>> texts = {
        {1, L"服务器说不"},
        {2, L"用户名不存在，云版服务器登录失败。"},
        {3, L"该用户名不允许登录，云版服务器登录失败。"},
        {4, L"该IP地址不允许登录，云版服务器登录失败。"},
        {5, L"该电脑不允许登录，云版服务器登录失败。"},
        {6, L"密码错误，云版服务器登录失败。"},
        {7, L"非授权电脑，云版服务器登录失败。"},
        {8, L"网络忙，云版服务器登录失败。"},
        {9, L"已达到登录尝试次数上限，云版服务器登录失败。"},
        {10, L"用户名已锁定，云版服务器登录失败。"},
        {11, L"游戏服务器正在更新程序，请稍候再登录。"},
        {12, L"云版服务器登录失败，游戏将退出，错误代码为: 12"},
        {255, L"云版服务器登录失败，游戏将退出，错误代码为: 255"},
    };
    for (const auto& [result, text] : texts)
        EXPECT_EQ(LoginRefusalText(result, "服务器说不"), text) << result;
    EXPECT_EQ(LoginRefusalText(1, ""), L"");
}

// A refusal closes the socket before anything else and forgets the login socket and connect tick.
// It hides the wait dialog before the box and asks m_Restart for one new login, without reaching
// the login state.
TEST_F(LoginHandlers, RefusalClosesClearsTheAttemptAndLogsInAgain)
{
    m_Data.m_LoginSocket = &m_Game;
    m_Data.m_ConnectTick = 1234;
    DeliverLogin(6);
    EXPECT_EQ(m_Game.m_Calls.front(), "Close(0)");
    EXPECT_EQ(m_Data.m_LoginSocket, nullptr);
    EXPECT_EQ(m_Data.m_ConnectTick, 0u);
    EXPECT_EQ(m_Lobby.m_Calls, (std::vector<std::string>{"SetWaitConnectTag(0)", "HideWaitConnectDlg()",
                                                         "ShowMessageBox(48,0,za,密码错误，云版服务器登录失败。)"}));
    EXPECT_EQ(m_Restart.m_Count, 1);
    EXPECT_NE(m_Game.m_State, SOCKSTATE_LOGIN);
}

// A full success with a remembered password and a named area. The socket reaches the login state,
// the logged-in player takes the reply's uid and name, and the lobby calls, table calls and sent
// packets follow in a fixed order.
TEST_F(LoginHandlers, SuccessStepsInOrder)
{
    m_Data.m_UserName = L"ann";
    m_Data.m_Password = L"secret";
    m_Data.m_RememberPwd = true;
    m_Data.m_AreaName = L"东区";
    m_Data.m_ConnectTick = 99;
    WriteGameAreas(TwoServerAreas);
    DeliverLogin(0);

    EXPECT_EQ(m_Game.m_State, SOCKSTATE_LOGIN);
    EXPECT_EQ(m_Data.m_LoginSocket, &m_Game);
    EXPECT_EQ(m_Data.m_ConnectTick, 0u);
    EXPECT_EQ(m_Players.m_Self->m_Uid, 4711u);
    EXPECT_EQ(m_Players.m_Self->m_Info.username, "ann");
    EXPECT_EQ(m_Data.m_LoginTick, 5000u);
    // The lobby, in order: the reset's lists and room page, the panels, the
    // welcome, the help caption, the command window, the wait notice.
    EXPECT_EQ(m_Lobby.m_Calls,
              (std::vector<std::string>{"SetUserListCaption(1,用户名)", "SetUserListCount(0)", "RefreshUserList()",
                                        "SetTableUserListCount(0)", "RefreshTableUserList()", "ShowTableTab(0)",
                                        "SetActivePage(Room)", "ShowRichEdit(reChatLobby,1)",
                                        "ShowRichEdit(reChatTable,0)", "UpdatePlayerButtons()", "ShowMatchInfoPanel(0)",
                                        "AppendRichText(reChatLobby,32512,欢迎您来到\",0,0,0,0)",
                                        "AppendRichText(reChatLobby,32512,东区,1,0,0,0)",
                                        "AppendRichText(reChatLobby,32512,\"游戏分区.\n,0,0,0,0)",
                                        "SetHelpCaption(游戏说明)", "CmdWndSetUid(4711)", "SetWaitConnectTag(0)",
                                        "HideWaitConnectDlg()"}));
    EXPECT_FALSE(m_Table.CallsOf("SetDesktopBGMsg").empty());
    EXPECT_EQ(m_Table.CallsOf("SetDesktopBGMsg").back(), "SetDesktopBGMsg(东区欢迎你,,黑体,-65536,-20)");
    EXPECT_EQ(m_Table.CallsOf("ShowRightPanel"), (std::vector<std::string>{"ShowRightPanel(1)"}));
    // Sent, in order: "cltinfo", the advertisement page, "loginflymsg".
    EXPECT_EQ(m_Game.SentIds(),
              (std::vector<uint16_t>{qnp::PID_PROTOCOL_JSON, qnp::PID_REQFILEDATA, qnp::PID_PROTOCOL_JSON}));
    // Only two of the three sent packets are JSON texts. Keys in each are sorted, and each text
    // ends with a line feed.
    ASSERT_EQ(m_Game.m_SentJson.size(), 2u);
    EXPECT_EQ(m_Game.m_SentJson[0],
              "{\"BuildNumber\":76,\"CSDVersion\":\"Debian GNU/Linux 12 (bookworm)\",\"MajorVersion\":6,"
              "\"MinorVersion\":1,\"SPMajor\":0,\"SPMinor\":0,\"cx\":1920,\"cy\":1080,"
              "\"guid\":\"{12345678-9ABC-def0-1234-56789ABCDEF0}\",\"proto\":\"cltinfo\"}\n");
    EXPECT_EQ(m_Game.m_SentJson[1], "{\"os\":\"windows\",\"platform\":\"pc\",\"proto\":\"loginflymsg\"}\n");
    // One file request is pending, for the advertisement page ad.html.
    EXPECT_EQ(m_Data.m_FileRequests.size(), 1u);
    EXPECT_EQ(m_Data.m_FileRequests.begin()->second, "ad.html");

    // The account is remembered with its password, sealed.
    CSavePwd remembered;
    // A new CSavePwd reads the stored accounts, so a count of 1 shows that the login saved the
    // account with its password and area.
    ASSERT_EQ(remembered.GetCount(), 1);
    EXPECT_EQ(remembered.GetAccount(0), L"ann");
    EXPECT_EQ(remembered.GetPassword(L"ann"), L"secret");
    EXPECT_EQ(remembered.GetAreaName(L"ann"), L"东区");
}

// A guest login shows no welcome, sets no background text and saves no account. The second, named
// login has flag 1 while the game socket is connected, so it is a mid-game join. It also skips the
// welcome, but the account is saved.
TEST_F(LoginHandlers, GuestAndMidGameJoinShowNoWelcome)
{
    m_Players.m_Guest = true;
    DeliverLogin(0);
    EXPECT_TRUE(m_Lobby.CallsOf("AppendRichText").empty());
    EXPECT_TRUE(m_Table.CallsOf("SetDesktopBGMsg").empty());
    EXPECT_EQ(CSavePwd().GetCount(), 0);
    EXPECT_FALSE(m_Data.m_MidGameJoin);

    m_Lobby.ClearCalls();
    m_Players.m_Guest = false;
    m_Data.m_UserName = L"bob";
    m_Game.m_Connected = true;
    DeliverLogin(0, 1);
    EXPECT_TRUE(m_Data.m_MidGameJoin);
    EXPECT_TRUE(m_Lobby.CallsOf("AppendRichText").empty());
    EXPECT_EQ(CSavePwd().GetCount(), 1);
}

// With no OS version the client-info text is left out, while the fly message is still sent.
TEST_F(LoginHandlers, WithoutASystemVersionNoClientInfoButTheFlyMessage)
{
    m_System.m_Os.reset();
    m_Players.m_Guest = true;
    DeliverLogin(0);
    ASSERT_EQ(m_Game.m_SentJson.size(), 1u);
    EXPECT_EQ(m_Game.m_SentJson[0], "{\"os\":\"windows\",\"platform\":\"pc\",\"proto\":\"loginflymsg\"}\n");
}

TEST_F(LoginHandlers, AnUnknownAreaUsesTheFirstAreasBackgroundText)
{
    m_Data.m_UserName = L"ann";
    m_Data.m_AreaName = L"北区";
    WriteGameAreas(TwoServerAreas);
    DeliverLogin(0);
    EXPECT_EQ(m_Table.CallsOf("SetDesktopBGMsg").back(), "SetDesktopBGMsg(东区欢迎你,,黑体,-65536,-20)");
}

// A packet with the reply's id but no body is dropped before any handler step runs.
TEST_F(LoginHandlers, AShortReplyChangesNothing)
{
    const std::vector<uint8_t> idOnly = {0xFC, 0x2A};  // 11004 without a body
    m_Switch.HandlePacket(&m_Game, idOnly.data(), idOnly.size());
    EXPECT_TRUE(m_Lobby.m_Calls.empty());
    EXPECT_TRUE(m_Game.m_Calls.empty());
}

}  // namespace

namespace {

// Major and minor come from the first two numbers of the release string, and the build from a
// third number when there is one. OsVersionNumber packs major, minor and build from the top byte
// down, so 5.15 gives 0x050F0000 and 6.8.12 gives 0x0608000C. "linux-6", which begins with
// letters, yields no version, and no version packs to 0.
TEST(OsVersion, KernelReleaseGivesTheVersionNumbers)
{
    const std::optional<OsVersionInfo> debian = OsVersionFromRelease("6.1.0-18-amd64", "Debian GNU/Linux 12 (bookworm)");
    ASSERT_TRUE(debian);
    EXPECT_EQ(debian->m_Major, 6u);
    EXPECT_EQ(debian->m_Minor, 1u);
    EXPECT_EQ(debian->m_Build, 0u);
    EXPECT_EQ(debian->m_Name, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(OsVersionNumber(debian), 0x06010000u);
    const std::optional<OsVersionInfo> short_ = OsVersionFromRelease("5.15", "Linux");
    ASSERT_TRUE(short_);
    EXPECT_EQ(OsVersionNumber(short_), 0x050F0000u);
    EXPECT_EQ(OsVersionNumber(OsVersionFromRelease("6.8.12+rt", "")), 0x0608000Cu);
    EXPECT_FALSE(OsVersionFromRelease("linux-6", "Linux"));
    EXPECT_EQ(OsVersionNumber(std::nullopt), 0u);
}

}  // namespace
