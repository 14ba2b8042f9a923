// The settings, chat and administration commands: the forum account and its
// secret, settings and currency words, server information, chat lines,
// button switches, user records and the command window's answers.

#include "client/main/CSettingsCommands.h"
#include "tests/client/main/GameFixture.h"
#include "util/textconv.h"

namespace {

// Fixture with only CSettingsCommands registered on the GameFixture dispatcher. Its helpers look
// at, or clear, the calls of both fakes at once.
class SettingsCommands : public GameFixture {
protected:
    SettingsCommands() : m_Commands(m_Data, m_Players, m_Table, m_Lobby) { m_Commands.RegisterWith(m_Dispatcher); }

    // Every call either fake saw, as one text.
    std::string AllCalls() const
    {
        // Both fakes are CCallRecorder. Each call is joined with a newline, so one search covers
        // every call either fake recorded.
        std::string calls;
        for (const auto* recorder : {static_cast<const CCallRecorder*>(&m_Table), static_cast<const CCallRecorder*>(&m_Lobby)})
            for (const std::string& call : recorder->m_Calls)
                calls += call + "\n";
        return calls;
    }
    void ClearCalls()
    {
        m_Table.ClearCalls();
        m_Lobby.ClearCalls();
    }

    CSettingsCommands m_Commands;
};

TEST_F(SettingsCommands, TheForumPasswordIsKeptButNeverHandedOn)
{
    // The password is stored on m_Players, but the only recorded call is UpdateButtons, and no
    // call on either fake contains the secret.
    Send(R"({"proto":"bbs","bbsuid":3301,"bbspwd":"geheim-пароль"})");
    EXPECT_EQ(m_Players.m_ForumUid, 3301);
    EXPECT_EQ(m_Players.m_ForumPassword, "geheim-пароль");
    EXPECT_EQ(m_Table.m_Calls, std::vector<std::string>{"UpdateButtons()"});
    EXPECT_EQ(AllCalls().find("geheim"), std::string::npos);

    // A key of the wrong kind is skipped; the other still applies.
    Send(R"({"proto":"bbs","bbsuid":"3302","bbspwd":"neu"})");
    EXPECT_EQ(m_Players.m_ForumUid, 3301);
    EXPECT_EQ(m_Players.m_ForumPassword, "neu");
    Send(R"({"proto":"bbs","bbsuid":3303,"bbspwd":17})");
    EXPECT_EQ(m_Players.m_ForumUid, 3303);
    EXPECT_EQ(m_Players.m_ForumPassword, "neu");
    // Missing keys read as 0 and the empty text.
    Send(R"({"proto":"bbs"})");
    EXPECT_EQ(m_Players.m_ForumUid, 0);
    EXPECT_EQ(m_Players.m_ForumPassword, "");
}

TEST_F(SettingsCommands, UserSettingsKeepAWordThatIsMissingOrEmpty)
{
    m_Data.m_EnergyWord = L"内力";
    m_Data.m_EnergyUnit = L"点";
    m_Data.m_TransferWord = L"传输";
    struct Case {
        const char* name;
        std::string command;
        std::wstring energy, unit, transfer;
    };
    // Cases run in order on the same data. The second keeps 真气 and 两 from the first, because its
    // energy word is empty and its unit is missing. The third keeps all three, because 5 and null
    // are of the wrong kind and no transfer word is given.
    const Case cases[] = {
        {"all three words", R"({"proto":"alts","energyname":"真气","energyunit":"两","energytransfer":"赠送"})", L"真气",
         L"两", L"赠送"},
        {"an empty energy word and no unit", R"({"proto":"alts","energyname":"","energytransfer":"转"})", L"真气", L"两",
         L"转"},
        {"a word of another kind", R"({"proto":"alts","energyname":5,"energyunit":null})", L"真气", L"两", L"转"},
    };
    for (const Case& c : cases) {
        ClearCalls();
        Send(c.command);
        EXPECT_EQ(m_Data.m_EnergyWord, c.energy) << c.name;
        EXPECT_EQ(m_Data.m_EnergyUnit, c.unit) << c.name;
        EXPECT_EQ(m_Data.m_TransferWord, c.transfer) << c.name;
        // The caption is the transfer word followed by the energy word; for example, 转 and 真气 give
        // 转真气. It is set even when the command changed nothing, as in the third case.
        EXPECT_EQ(m_Lobby.m_Calls, std::vector<std::string>{"SetTransferEnergyCaption(" +
                                                            WideToUtf8(c.transfer + c.energy) + ")"})
            << c.name;
        // The energy button's tip is rebuilt from the current energy word after every command,
        // followed by a player panel redraw.
        EXPECT_EQ(m_Table.m_Calls,
                  (std::vector<std::string>{"SetButtonTip(button use energy," + WideToUtf8(c.energy) + "市场,FFFFFFFF,24)",
                                            "UpdatePlayerInfo()"}))
            << c.name;
    }
}

TEST_F(SettingsCommands, UserSettingsAndLevelOffsetReadMissingAsZeroAndSkipWrongKinds)
{
    Send(R"({"proto":"alts","v":3,"ll":1,"tl":0,"playtype":2})");
    EXPECT_EQ(m_Data.m_AdversaryLevel, 3);
    EXPECT_EQ(m_Data.m_LobbyLook, 1);
    EXPECT_EQ(m_Data.m_TableLook, 0);
    EXPECT_EQ(m_Data.m_PlayType, 2);
    // "4" is text and 1.5 a fraction, so both are skipped, while -2 is taken as a whole number.
    // The missing playtype reads as 0.
    Send(R"({"proto":"alts","v":"4","ll":-2,"tl":1.5})");
    EXPECT_EQ(m_Data.m_AdversaryLevel, 3) << "a text is skipped";
    EXPECT_EQ(m_Data.m_LobbyLook, -2);
    EXPECT_EQ(m_Data.m_TableLook, 0) << "a fraction is skipped";
    EXPECT_EQ(m_Data.m_PlayType, 0) << "missing reads as 0";

    ClearCalls();
    // alt stores the level offset and redraws the player panel once.
    Send(R"({"proto":"alt","v":2})");
    EXPECT_EQ(m_Data.m_LevelOffset, 2);
    EXPECT_EQ(m_Table.m_Calls, std::vector<std::string>{"UpdatePlayerInfo()"});
    // dds_zero_round only stores its value, so the call count stays at the one redraw from alt.
    Send(R"({"proto":"dds_zero_round","value":7})");
    EXPECT_EQ(m_Data.m_ZeroRound, 7);
    EXPECT_EQ(m_Table.m_Calls.size(), 1u) << "stored only";
}

TEST_F(SettingsCommands, ServerInformationGetsItsOwnCommandAndTheFrameLength)
{
    // m_Params[2] of the connection is read as the frame length passed to SInfoSetInfo.
    m_Game.m_Params[2] = 143;
    m_Dispatcher.OnJsonText(0, &m_Game,
                            R"({"proto":"protos","list":[{"proto":"alt","v":1},{"proto":"sinfo","data":{"cpu":3},"time":9}]})");
    ASSERT_EQ(m_Lobby.m_Calls.size(), 1u);
    // The protos batch dispatches each element. alt makes no lobby call, and sinfo passes its own
    // object twice plus the length 143. Keys come out in sorted order, as the JSON writer emits
    // them.
    EXPECT_EQ(m_Lobby.m_Calls[0], R"(SInfoSetInfo({"data":{"cpu":3},"proto":"sinfo","time":9},)"
                                  R"({"data":{"cpu":3},"proto":"sinfo","time":9},143))");

    // Not from a connection: no frame, length 0.
    ClearCalls();
    // A null connection gives length 0.
    m_Dispatcher.OnJsonText(0, nullptr, R"({"proto":"sinfo"})");
    EXPECT_EQ(m_Lobby.m_Calls, std::vector<std::string>{R"(SInfoSetInfo({"proto":"sinfo"},{"proto":"sinfo"},0))"});
}

TEST_F(SettingsCommands, ChatLinesGoToTheTableChatOnlyAtATable)
{
    // The lobby chat is the one on show in both cases.
    Send(R"({"proto":"chatbox","dc":255,"text":[{"t":"hi"}]})");
    // A nonzero table index sends the same chat line to the table chat instead of the lobby chat.
    m_Players.m_TableIndex = 4;
    Send(R"({"proto":"chatbox","dc":255,"text":[{"t":"hi"}]})");
    EXPECT_EQ(m_Table.m_Calls,
              (std::vector<std::string>{R"(AppendJsonChat({"dc":255,"proto":"chatbox","text":[{"t":"hi"}]},reChatLobby))",
                                        R"(AppendJsonChat({"dc":255,"proto":"chatbox","text":[{"t":"hi"}]},reChatTable))"}));
}

TEST_F(SettingsCommands, ChatDataAppendsEachObjectOfItsArray)
{
    struct Case {
        const char* name;
        std::string data;
        std::vector<std::string> lines;
    };
    // Only an array is walked. Each object element is appended alone to the lobby chat, while
    // null, an object, a text and the number 7 inside the array give nothing.
    const Case cases[] = {
        {"missing", "", {}},
        {"null", R"(,"data":null)", {}},
        {"an empty array", R"(,"data":[])", {}},
        {"an object", R"(,"data":{"dc":1,"text":[]})", {}},
        {"a text", R"(,"data":"hello")", {}},
        {"two lines and a number",
         R"(,"data":[{"dc":1,"text":[{"t":"a"}]},7,{"dc":2,"text":[{"t":"b"}]}])",
         {R"(AppendJsonChat({"dc":1,"text":[{"t":"a"}]},reChatLobby))",
          R"(AppendJsonChat({"dc":2,"text":[{"t":"b"}]},reChatLobby))"}},
    };
    for (const Case& c : cases) {
        ClearCalls();
        Send(R"({"proto":"chatdata")" + c.data + "}");
        EXPECT_EQ(m_Table.m_Calls, c.lines) << c.name;
    }
}

TEST_F(SettingsCommands, ButtonSwitchesChangeOnlyWhatIsGiven)
{
    struct Case {
        const char* name;
        std::string command;
        std::vector<std::string> calls;
    };
    // runtime_setting pairs keys and values by index. Value 0 makes no call at all; unknown keys,
    // text values and keys without a value are skipped. btn_show applies redeal and swappai only
    // when given as a boolean or number, but always ends with UpdateButtons.
    const Case cases[] = {
        {"swap-server with 0 stays hidden", R"({"proto":"runtime_setting","key":["btnswapsvr"],"value":[0]})", {}},
        {"swap-server with 1 shows", R"({"proto":"runtime_setting","key":["btnswapsvr"],"value":[1]})",
         {"SetButtonSwitch(SwapServer,1)", "UpdateButtons()"}},
        {"other keys, a missing value and a text value",
         R"({"proto":"runtime_setting","key":["other","btnswapsvr","btnswapsvr"],"value":[1,"1"]})", {}},
        {"keys that are not an array", R"({"proto":"runtime_setting","key":"btnswapsvr","value":[1]})", {}},
        {"only swappai false", R"({"proto":"btn_show","swappai":false})",
         {"SetButtonSwitch(SwapCard,0)", "UpdateButtons()"}},
        {"redeal null, swappai true", R"({"proto":"btn_show","redeal":null,"swappai":true})",
         {"SetButtonSwitch(SwapCard,1)", "UpdateButtons()"}},
        {"both, redeal as a number", R"({"proto":"btn_show","redeal":1,"swappai":false})",
         {"SetButtonSwitch(Redeal,1)", "SetButtonSwitch(SwapCard,0)", "UpdateButtons()"}},
        {"a text changes nothing", R"({"proto":"btn_show","redeal":"yes"})", {"UpdateButtons()"}},
    };
    for (const Case& c : cases) {
        ClearCalls();
        Send(c.command);
        EXPECT_EQ(m_Table.m_Calls, c.calls) << c.name;
    }
}

TEST_F(SettingsCommands, AUserRecordTakesOnlyKeysOfTheRightKindCutToTheirFields)
{
    // The uid 900 must be unknown at first, so the next command shows that simpGlobal creates a
    // player.
    ASSERT_EQ(m_Players.FindPlayer(900), nullptr);
    Send(R"({"proto":"simpGlobal","uid":900,"viplevel":3})");
    const CPlayer* player = m_Players.FindPlayer(900);
    ASSERT_NE(player, nullptr) << "an unknown uid is created";
    EXPECT_EQ(player->m_Info.viplevel, 3);
    EXPECT_EQ(player->m_Info.username, "");

    const std::string seventy(70, 'x');
    // Numbers are cut to their field widths: orgid 4294967301 is 2^32 + 5, giving 5; isp 65537 is
    // 65536 + 1, giving 1; viplevel 300 is 256 + 44, giving 44. adminright 4278190080 fits 32 bits
    // whole. The 70-byte name is cut to 60. By contrast, a uid beyond 32 bits drops the whole
    // command.
    Send(R"({"proto":"simpGlobal","uid":900,"username":")" + seventy +
         R"(","underwrite":"签名","right":1,"adminright":4278190080,"orgid":4294967301,"bhid":12,"sex":"1",)"
         R"("clothid":-4,"isp":65537,"viplevel":300})");
    const qnp::UserRecord& record = player->m_Info;
    EXPECT_EQ(record.username, std::string(60, 'x'));
    EXPECT_EQ(record.underwrite, "签名");
    EXPECT_EQ(record.right, 1u);
    EXPECT_EQ(record.adminright, 0xFF000000u);
    EXPECT_EQ(record.orgid, 5u) << "cut to 32 bits";
    EXPECT_EQ(record.bhid, 12u);
    EXPECT_EQ(record.sex, 0) << "a text changes nothing";
    EXPECT_EQ(record.clothid, 0u) << "a negative value for an unsigned field is skipped";
    EXPECT_EQ(record.isp, 1) << "cut to 16 bits";
    EXPECT_EQ(record.viplevel, 44) << "cut to 8 bits";

    // A name is never cut inside a character, and text after a zero is not
    // part of the record's text.
    std::string chinese;
    // 名 is 3 bytes in UTF-8, so 60 bytes hold exactly 20 whole characters.
    for (int i = 0; i < 25; ++i)
        chinese += "名";  // 75 bytes
    Send(R"({"proto":"simpGlobal","uid":900,"username":")" + chinese + R"(","underwrite":"a\u0000b"})");
    EXPECT_EQ(record.username.size(), 60u);
    EXPECT_EQ(record.underwrite, "a");

    // A uid of the wrong kind touches nobody.
    const size_t known = m_Players.m_Players.size();
    Send(R"({"proto":"simpGlobal","uid":"901","username":"n"})");
    Send(R"({"proto":"simpGlobal","uid":-5,"username":"n"})");
    EXPECT_EQ(m_Players.m_Players.size(), known);
    EXPECT_TRUE(m_Table.m_Calls.empty() && m_Lobby.m_Calls.empty()) << "nothing is redrawn";
}

TEST_F(SettingsCommands, ARenamedPlayerShowsTheNewName)
{
    CPlayer& player = *m_Players.GetOrCreatePlayer(902);
    player.m_Info.username = "旧名";
    EXPECT_EQ(player.ShowName(), L"旧名");
    // A record without a username keeps the old name, and ShowName reflects a later rename.
    Send(R"({"proto":"simpGlobal","uid":902,"sex":1})");
    EXPECT_EQ(player.ShowName(), L"旧名");
    Send(R"({"proto":"simpGlobal","uid":902,"username":"新名"})");
    EXPECT_EQ(player.ShowName(), L"新名");
}

TEST_F(SettingsCommands, AdministratorAnswersReachOnlyAVisibleCommandWindow)
{
    // With the command window hidden, both answers are dropped.
    Send(R"({"proto":"admin_cmd_complete","id":5,"time":120})");
    Send(R"({"proto":"resp_exec_lua","err":"","id":6,"time":80})");
    EXPECT_TRUE(m_Lobby.m_Calls.empty());

    m_Lobby.m_CmdWndVisible = true;
    Send(R"({"proto":"admin_cmd_complete","id":5,"time":120})");
    Send(R"({"proto":"resp_exec_lua","err":"","id":6,"time":80})");
    // Once the window is visible, each answer goes whole to its own handler, in arrival order.
    EXPECT_EQ(m_Lobby.m_Calls,
              (std::vector<std::string>{R"(CmdWndOnCmdComplete({"id":5,"proto":"admin_cmd_complete","time":120}))",
                                        R"(CmdWndOnLuaResult({"err":"","id":6,"proto":"resp_exec_lua","time":80}))"}));
}

TEST_F(SettingsCommands, ThePartnersDetailsGoToTheNoticeBoxWhole)
{
    // The partner's details go whole to ShowPartnerInfo.
    Send(R"({"proto":"partner_base_info","username":"伙伴","dw":5,"jf":300})");
    EXPECT_EQ(m_Table.m_Calls, std::vector<std::string>{
                                   R"(ShowPartnerInfo({"dw":5,"jf":300,"proto":"partner_base_info","username":"伙伴"}))"});
}

}  // namespace
