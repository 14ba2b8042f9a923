/*
 * Tests the chat, beep and pop-up box handlers in CChatHandlers by delivering packets through
 * LobbyLifeFixture. The local player is "me" (uid 1), with players ann (2) and bo (3). The
 * recording lobby and table services store each call as a text line, so expectations compare exact
 * calls: rich-text appends to the lobby or table chat box, sounds, seat hints, flying messages and
 * message boxes. The pop-up tests build their own socket, packet switch and handler so they can
 * watch the connection state and the reply packet the handler sends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qnp/messages_lobby.h"
#include "tests/client/main/LobbyLifeFixture.h"

namespace {

using Lines = std::vector<std::string>;

class ChatHandlers : public LobbyLifeFixture {
protected:
    ChatHandlers()
    {
        LogIn(1, "me");
        AddPlayer(2, "ann");
        AddPlayer(3, "bo");
        m_Table.m_ChosenFace = L"宋体";
    }
    // Names are chosen from the uids so each sender matches a known player, and any toUid other
    // than 1 is named "bo". value defaults to 0x123456, which appears as the colour of notice
    // lines.
    void Chat(uint8_t channel, const std::string& text, uint8_t scope = 3, uint32_t fromUid = 2, uint32_t toUid = 0,
              uint8_t flagB = 0, uint32_t value = 0x123456)
    {
        auto chat = std::make_unique<qnp::CChatMsg>();
        chat->channel = channel;
        chat->text = text;
        chat->scope = scope;
        chat->fromUid = fromUid;
        chat->fromName = fromUid == 1 ? "me" : fromUid == 2 ? "ann" : "bo";
        chat->toUid = toUid;
        chat->toName = toUid == 1 ? "me" : "bo";
        chat->flagB = flagB;
        chat->value = value;
        Deliver(*chat);
    }
};

// Builds the line the recording lobby writes for one AppendRichText call: box, decimal colour,
// text, bold flag, two zeros, then the link flag. For example, ("reChatLobby", 255, "x", true,
// false) gives "AppendRichText(reChatLobby,255,x,1,0,0,0)".
std::string Append(const char* box, uint32_t colour, const std::string& text, bool bold, bool links)
{
    return std::string("AppendRichText(") + box + "," + std::to_string(colour) + "," + text + "," +
           (bold ? "1" : "0") + ",0,0," + (links ? "1" : "0") + ")";
}

}  // namespace

// Channels 3 and 4 turn "|||" into a line break and take bold and links from flagB. Channel 7
// writes to RichEditMain only while the command window is visible. Channel 5 queues a fly message
// carrying toUid and the text, and adds a chat line only when the sender uid is nonzero and the
// text is not empty. Channel 6 passes scope as the size, where 200 arrives as -72 and 128
// unchanged. Channel 9 does nothing.
TEST_F(ChatHandlers, EachChannelWritesItsLinesSoundsAndTableEffects)
{
    constexpr uint32_t Value = 0x123456;
    const char* lobby = "reChatLobby";
    const char* table = "reChatTable";
    // lobbyCalls holds only the expected AppendRichText lines on the lobby side. tableCalls holds
    // every table-side call, including sounds and fly messages.
    struct Case {
        const char* name;
        bool seated;
        bool commandWindow;
        uint8_t channel;
        std::string text;
        uint8_t scope;
        uint32_t fromUid;
        uint32_t toUid;
        uint8_t flagB;
        Lines lobbyCalls;
        Lines tableCalls;
    };
    // Channel 0 lines go to the table box when seated with scope 2, and otherwise to the lobby
    // box. The name is wrapped in [url] with links on, and the text is written with links off. A
    // nonzero toUid puts 私聊 in colour 0x7F00 between sender and receiver, and the private sound
    // plays only when the receiver is the local player. Empty player text writes nothing. Channel
    // 2 writes a bold header and then the text in the message's value colour, to the lobby box
    // and, when seated, also the table box, even when the text is empty.
    const std::vector<Case> cases = {
        {"public lobby line", false, false, 0, "hi [url]x[/url]", 3, 2, 0, 0,
         {Append(lobby, 0, "[[url]ann[/url]]: ", false, true), Append(lobby, 0, "hi [url]x[/url]\n", false, false)},
         {}},
        {"private line to me", false, false, 0, "psst", 3, 2, 1, 0,
         {Append(lobby, 0, "[[url]ann[/url]]", false, true), Append(lobby, 0x7F00, "私聊", false, false),
          Append(lobby, 0, "[[url]me[/url]]: ", false, true), Append(lobby, 0, "psst\n", false, false)},
         {"PlayPrivateChatSound()"}},
        {"private line from me: no sound", false, false, 0, "psst", 3, 1, 3, 0,
         {Append(lobby, 0, "[[url]me[/url]]", false, true), Append(lobby, 0x7F00, "私聊", false, false),
          Append(lobby, 0, "[[url]bo[/url]]: ", false, true), Append(lobby, 0, "psst\n", false, false)},
         {}},
        {"table line", true, false, 0, "gg", 2, 2, 0, 0,
         {Append(table, 0, "[[url]ann[/url]]: ", false, true), Append(table, 0, "gg\n", false, false)},
         {}},
        {"empty player line", false, false, 0, "", 3, 2, 0, 0, {}, {}},
        {"administrator notice", false, false, 2, "stop", 3, 2, 0, 0,
         {Append(lobby, 0xFF, "[管理员]: ", true, false), Append(lobby, Value, "stop\n", false, false)},
         {}},
        {"empty administrator notice, seated", true, false, 2, "", 3, 2, 0, 0,
         {Append(lobby, 0xFF, "[管理员]: ", true, false), Append(lobby, Value, "\n", false, false),
          Append(table, 0xFF, "[管理员]: ", true, false), Append(table, Value, "\n", false, false)},
         {}},
        {"channel 3 with links", false, false, 3, "a|||b", 3, 2, 0, 1,
         {Append(lobby, Value, "a\nb", true, true)}, {}},
        {"channel 4 without links, seated", true, false, 4, "a|||b", 3, 2, 0, 0,
         {Append(lobby, Value, "a\nb", false, false), Append(table, Value, "a\nb", false, false)}, {}},
        {"channel 7 with the command window hidden", false, false, 7, "ok", 3, 2, 0, 0,
         {Append(lobby, Value, "ok", false, false)}, {}},
        {"channel 7 into the command window", false, true, 7, "ok", 3, 2, 0, 1,
         {Append("RichEditMain", Value, "ok", true, false)}, {}},
        {"system message with a chat line", false, false, 5, "news", 3, 1, 4, 0,
         {Append(lobby, 0x7F00, "news\n", true, true)}, {"QueueFlyMessage(宋体,4,news)"}},
        {"system message without text still scrolls", true, false, 5, "", 3, 1, 0, 0, {},
         {"QueueFlyMessage(宋体,0,)"}},
        {"system message from uid 0: no chat line", false, false, 5, "news", 3, 0, 2, 0, {},
         {"QueueFlyMessage(宋体,2,news)"}},
        {"background text size 200", false, false, 6, "欢迎", 200, 2, 0, 0, {},
         {"SetDesktopBGMsg(欢迎,,ann," + std::to_string(Value) + ",-72)"}},
        {"background text size 128", false, false, 6, "欢迎", 128, 2, 0, 0, {},
         {"SetDesktopBGMsg(欢迎,,ann," + std::to_string(Value) + ",128)"}},
        {"unknown channel", true, true, 9, "x", 3, 2, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        // Index -1 means not seated, and 1 puts the player at a table so that table boxes apply.
        m_Players.m_TableIndex = c.seated ? 1 : -1;
        m_Lobby.m_CmdWndVisible = c.commandWindow;
        // Both recorders are cleared so each case compares only its own calls.
        m_Lobby.ClearCalls();
        m_Table.ClearCalls();
        Chat(c.channel, c.text, c.scope, c.fromUid, c.toUid, c.flagB, Value);
        // The table side is compared in full, so a stray sound or effect fails the case.
        EXPECT_EQ(m_Lobby.CallsOf("AppendRichText"), c.lobbyCalls) << c.name;
        EXPECT_EQ(m_Table.m_Calls, c.tableCalls) << c.name;
    }
}

// A hint is shown for ann's line only. The local player's own line gets none, and neither does
// bo's, whose entry has status 2. Ann's first entry, at seat 3, comes before the duplicate with
// seat 7, and the hint uses index 2 for it.
TEST_F(ChatHandlers, ATableLineShowsABalloonBesideOtherSeatsOnly)
{
    SeatAtTable(1);
    Json::Value ann;
    ann["uid"] = 2;
    ann["sit"] = 3;
    Json::Value me;
    me["uid"] = 1;
    me["sit"] = 1;
    Json::Value away;
    away["uid"] = 3;
    away["sit"] = 2;
    away["status"] = 2;
    Json::Value badSeat;
    badSeat["uid"] = 2;
    badSeat["sit"] = 7;
    m_Players.m_TableUsers = {ann, me, away, badSeat};

    Chat(0, "gg", 2, 2);
    Chat(0, "mine", 2, 1);
    Chat(0, "away", 2, 3);
    EXPECT_EQ(m_Lobby.CallsOf("ShowSeatHint"), (Lines{"ShowSeatHint(2,5000,ann:,gg)"}));
    m_Players.m_MasterUid = 2;  // watching another player's seat
    // Once another seat is being watched, the local player's own line gets a hint, at index 0.
    Chat(0, "mine", 2, 1);
    EXPECT_EQ(m_Lobby.CallsOf("ShowSeatHint").back(), "ShowSeatHint(0,5000,me:,mine)");
}

// A beep at the local player appends a line naming both players and rings once. A beep at bo only
// appends a line. An unknown uid, or a beep while the game protocol is not allowed, does nothing.
TEST_F(ChatHandlers, ABeepNamesBothPlayersAndRingsForTheCalledOne)
{
    qnp::CBeepMsg beep;
    beep.scope = 2;
    beep.uid = 1;
    Deliver(beep);
    EXPECT_EQ(m_Lobby.CallsOf("AppendRichText"),
              (Lines{Append("reChatLobby", 0x7F00, "[ann]要找[me].\n", false, false)}));
    EXPECT_EQ(m_Table.CallsOf("PlayBeepSound").size(), 1u);
    beep.uid = 3;
    Deliver(beep);
    EXPECT_EQ(m_Table.CallsOf("PlayBeepSound").size(), 1u);
    beep.uid = 99;  // unknown: nothing
    Deliver(beep);
    // Two lines: one for uid 1 and one for bo.
    EXPECT_EQ(m_Lobby.CallsOf("AppendRichText").size(), 2u);
    m_Game.m_ProtocolAllowed = false;
    beep.uid = 1;
    Deliver(beep);
    EXPECT_EQ(m_Lobby.CallsOf("AppendRichText").size(), 2u);
}

namespace {

// Notes whether the game connection was still open when the box showed.
class CBoxWatchingLobby : public CRecordingLobbyServices {
public:
    // The socket is held by reference, so it must outlive this lobby.
    explicit CBoxWatchingLobby(const IClientSocket& game) : m_Game(game) {}
    int ShowMessageBox(unsigned type, unsigned timeout, const std::wstring& caption, const std::wstring& text) override
    {
        // Connection state is recorded before the box is forwarded, which shows whether the
        // handler closed the connection before or after showing it.
        m_OpenAtBox.push_back(m_Game.IsConnected());
        return CRecordingLobbyServices::ShowMessageBox(type, timeout, caption, text);
    }
    const IClientSocket& m_Game;
    std::vector<bool> m_OpenAtBox;
};

}  // namespace

TEST_F(ChatHandlers, PopUpFlagsDecideAnswerAndEnd)
{
    struct Case {
        const char* name;
        uint32_t flags;
        bool openAtBox;
        Lines game;
        bool windowCloses;
    };
    // Flag 4 sends an answer carrying the chosen button. With the low bit also set, the answer is
    // flushed and then the connection closes. With only the low bit set, the close comes before
    // the box. Any of the low two bits clears the login socket, and in these cases closes the main
    // window.
    const Case cases[] = {
        {"flags 1: closed before the box, window closes", 1, false, {"Close(0)"}, true},
        {"flags 4: answered, connection kept", 4, true, {"SendProtocol(10002)"}, false},
        {"flags 5: answered, flushed, closed", 5, true, {"SendProtocol(10002)", "FlushWait()", "Close(0)"}, true},
        {"flags 0: only the box", 0, true, {}, false},
    };
    for (const Case& c : cases) {
        CRecordingClientSocket game;
        // Both socket pointers are set to this pass's local socket and are reset after the loop,
        // because the local dies at the end of each pass.
        m_Data.m_GameSocket = &game;
        m_Data.m_LoginSocket = &game;
        CBoxWatchingLobby lobby(game);
        // The box returns 7, which the reply must carry as its button.
        lobby.m_MessageBoxAnswers = {7};  // IDNO
        CPacketSwitch packetSwitch;
        CChatHandlers chat(m_Data, m_Players, m_Table, lobby);
        chat.RegisterWith(packetSwitch);
        qnp::CPopupMsgBox box;
        box.boxId = 77;
        box.title = "通知";
        box.text = "<i>50%</i>";
        box.style = 4;  // MB_YESNO
        box.timeout = 3000;
        box.flags = c.flags;
        // The serialised message is handed straight to the switch as if it came from the game
        // socket.
        const std::vector<uint8_t> bytes = LobbyPackage(box);
        packetSwitch.HandlePacket(&game, bytes.data(), bytes.size());

        EXPECT_EQ(lobby.CallsOf("ShowMessageBox"), (Lines{"ShowMessageBox(4,3000,通知,<i>50%</i>)"})) << c.name;
        EXPECT_EQ(lobby.m_OpenAtBox, std::vector<bool>{c.openAtBox}) << c.name;
        EXPECT_EQ(game.m_Calls, c.game) << c.name;
        EXPECT_EQ(lobby.CallsOf("CloseMainWindow").size(), c.windowCloses ? 1u : 0u) << c.name;
        EXPECT_EQ(m_Data.m_LoginSocket == nullptr, (c.flags & 3) != 0) << c.name;
        if (!game.m_SentPackages.empty()) {
            const std::vector<uint8_t>& sent = game.m_SentPackages.front();
            // The first two bytes of the sent package are skipped before the reply is decoded.
            qnp::bistream in(sent.data() + 2, sent.size() - 2);
            qnp::CReplyMsgBox reply;
            reply.read(in);
            EXPECT_EQ(reply.boxId, 77u) << c.name;
            EXPECT_EQ(reply.button, 7) << c.name;
        }
    }
    // Restores the fixture socket so that m_Data keeps no pointer to the loop's destroyed sockets.
    m_Data.m_GameSocket = &m_Game;
    m_Data.m_LoginSocket = nullptr;
}

TEST_F(ChatHandlers, APopUpWhoseConnectionClosesWhileItIsOpenGoesUnanswered)
{
    // Another login takes the account over while the box is open: the
    // session that asked is gone, so nothing answers it, even a button.
    CRecordingClientSocket game;
    m_Data.m_GameSocket = &game;
    m_Data.m_LoginSocket = &game;
    CRecordingLobbyServices lobby;
    // One answer is queued for each box that may show.
    lobby.m_MessageBoxAnswers = {1, 1};
    CPacketSwitch packetSwitch;
    CChatHandlers chat(m_Data, m_Players, m_Table, lobby);
    chat.RegisterWith(packetSwitch);
    qnp::CPopupMsgBox box;
    box.boxId = 2;
    box.flags = 4;
    // Runs while the box is up, closing the connection mid-modal.
    lobby.m_DuringModal = [&game] { game.Close(false); };
    std::vector<uint8_t> bytes = LobbyPackage(box);
    packetSwitch.HandlePacket(&game, bytes.data(), bytes.size());
    EXPECT_EQ(lobby.CallsOf("ShowMessageBox").size(), 1u);
    EXPECT_TRUE(game.m_SentPackages.empty());

    // One that arrives for a closed connection does not show at all; the
    // connection open again, the next one is answered.
    lobby.m_DuringModal = {};
    // The socket is still closed, so the same packet shows no box.
    packetSwitch.HandlePacket(&game, bytes.data(), bytes.size());
    EXPECT_EQ(lobby.CallsOf("ShowMessageBox").size(), 1u);
    game.m_Connected = true;
    packetSwitch.HandlePacket(&game, bytes.data(), bytes.size());
    EXPECT_EQ(lobby.CallsOf("ShowMessageBox").size(), 2u);
    EXPECT_EQ(game.m_SentPackages.size(), 1u);
    // Flags 4 alone never close the main window.
    EXPECT_TRUE(lobby.CallsOf("CloseMainWindow").empty());
    m_Data.m_GameSocket = &m_Game;
    m_Data.m_LoginSocket = nullptr;
}

// A pop-up with no socket and flags 5 sends nothing and closes only the main window.
TEST_F(ChatHandlers, ALocalPopUpThatEndsClosesOnlyTheWindow)
{
    qnp::CPopupMsgBox box;
    box.flags = 5;
    const std::vector<uint8_t> bytes = LobbyPackage(box);
    m_Switch.HandlePacket(nullptr, bytes.data(), bytes.size());
    EXPECT_TRUE(m_Game.m_Calls.empty());
    EXPECT_EQ(m_Lobby.CallsOf("CloseMainWindow").size(), 1u);
}
