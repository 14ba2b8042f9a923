// The player menu's texts without a window: the record's rates, the
// captions and enables for own and other rows, and the transfer dialog's
// wording.

#include "client/lobby/PlayerMenuTexts.h"

#include <gtest/gtest.h>

#include <climits>

// The expected rates fit this rule: wins plus draws halved as integers, over wins plus losses plus
// draws, with escapes only on top of the escape rate. Worked: 3,1,1 gives (3+0)/5 = 60.0%; 0,0,3
// gives 1/3 = 33.3%; 30 wins with 30 escapes gives 100.0% for both.
TEST(PlayerMenuTexts, RatesCountDrawsHalfAndLeaveEscapesOutOfTheGames)
{
    struct Case {
        const char* name;
        int32_t win, lose, draw, escape;
        std::wstring winRate, escapeRate;
    };
    // A sum at or below zero shows 0.0%: -5+1+1 is -3, and INT32_MAX+1 is expected to wrap to a
    // negative. The large record sums to 2,100,000,000, still below INT32_MAX. Its case is about
    // the rate arithmetic: 2e9 of that sum is 95.2% and 21e6 is 1.0%.
    const std::vector<Case> cases = {
        {"win 3 lose 1 draw 1", 3, 1, 1, 0, L"60.0%", L"0.0%"},
        {"draws halved before adding", 0, 0, 3, 0, L"33.3%", L"0.0%"},
        {"56.7 per cent", 567, 433, 0, 5, L"56.7%", L"0.5%"},
        {"all won", 30, 0, 0, 30, L"100.0%", L"100.0%"},
        {"no games", 0, 0, 0, 7, L"0.0%", L"0.0%"},
        {"negative sum counts as no games", -5, 1, 1, 1, L"0.0%", L"0.0%"},
        {"sum wraps in 32 bits", INT32_MAX, 1, 0, 0, L"0.0%", L"0.0%"},
        {"large record stays in 64 bits", 2000000000, 100000000, 0, 21000000, L"95.2%", L"1.0%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WinRateText(c.win, c.lose, c.draw), c.winRate);
        EXPECT_EQ(EscapeRateText(c.win, c.lose, c.draw, c.escape), c.escapeRate);
    }
    // PerMilleText takes thousandths and shows one decimal: 5 is 0.5% and 1000 is 100.0%.
    EXPECT_EQ(PerMilleText(5), L"0.5%");
    EXPECT_EQ(PerMilleText(1000), L"100.0%");
}

TEST(PlayerMenuTexts, StatusTextsEndAtFifteen)
{
    // Codes 0 to 15 have a text. Anything outside that range, negatives included, gives an empty
    // string.
    EXPECT_EQ(PlayerStatusText(0), L"等待对局");
    EXPECT_EQ(PlayerStatusText(9), L"管理员");
    EXPECT_EQ(PlayerStatusText(15), L"桌上已举手");
    EXPECT_EQ(PlayerStatusText(16), L"");
    EXPECT_EQ(PlayerStatusText(-1), L"");
}

namespace {

PlayerMenuInput OtherPlayer()
{
    // This is the baseline other player: its uid differs from m_OwnUid, and own energy 5000 is
    // above the transfer minimum. Each case below changes one field.
    PlayerMenuInput input;
    input.m_Uid = 10002;
    input.m_Name = L"令狐冲";
    input.m_Status = 1;
    input.m_Win = 30;
    input.m_Lose = 9;
    input.m_Draw = 2;
    input.m_Escape = 1;
    input.m_LevelTitle = L"大侠";
    input.m_Points = 1234;
    input.m_OwnUid = 10001;
    input.m_OwnEnergy = 5000;
    return input;
}

}  // namespace

TEST(PlayerMenuTexts, CaptionsAndEnablesFollowTheRowAndTheOwnUser)
{
    struct Case {
        const char* name;
        std::function<void(PlayerMenuInput&)> change;
        std::wstring userName;
        std::wstring status;
        int statusImage;
        bool transfer, beepAndChat, saveList, look;
    };
    const std::wstring details = L" - 点击查看详情";
    // Energy 999 disables transfer and 1000 enables it, so the minimum is inclusive. The 0x40 bit
    // adds a suffix to the text of the remaining code. The expected images fit that code minus
    // one: 0 gives -1, 1 gives 0, 15 gives 14, and 0x20, which keeps its bit, gives 31 with no
    // text. Admin adds the uid and enables save list. A lone & in a name is doubled so it shows as
    // itself.
    const std::vector<Case> cases = {
        {"other row", [](PlayerMenuInput&) {}, L"令狐冲" + details, L"牌局进行中", 0, true, true, false, true},
        {"other row, administrator", [](PlayerMenuInput& in) { in.m_SelfAdmin = true; },
         L"令狐冲 (uid:10002)" + details, L"牌局进行中", 0, true, true, true, true},
        {"own row", [](PlayerMenuInput& in) { in.m_OwnUid = in.m_Uid; }, L"令狐冲" + details, L"牌局进行中", 0,
         false, false, true, false},
        {"own energy 999", [](PlayerMenuInput& in) { in.m_OwnEnergy = 999; }, L"令狐冲" + details, L"牌局进行中",
         0, false, true, false, true},
        {"own energy 1000", [](PlayerMenuInput& in) { in.m_OwnEnergy = 1000; }, L"令狐冲" + details,
         L"牌局进行中", 0, true, true, false, true},
        {"phone login, waiting", [](PlayerMenuInput& in) { in.m_Status = 0x40; }, L"令狐冲" + details,
         L"等待对局(手机登录)", -1, true, true, false, true},
        {"phone login, on hands-up", [](PlayerMenuInput& in) { in.m_Status = 0x4F; }, L"令狐冲" + details,
         L"桌上已举手(手机登录)", 14, true, true, false, true},
        {"unknown status code", [](PlayerMenuInput& in) { in.m_Status = 0x20; }, L"令狐冲" + details, L"", 31,
         true, true, false, true},
        {"ampersand in the name is no mnemonic", [](PlayerMenuInput& in) { in.m_Name = L"A&B"; },
         L"A&&B" + details, L"牌局进行中", 0, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerMenuInput input = OtherPlayer();
        c.change(input);
        const PlayerMenuItems items = PlayerMenuFor(input);
        EXPECT_EQ(items.m_UserName, c.userName);
        EXPECT_EQ(items.m_Status, c.status);
        EXPECT_EQ(items.m_StatusImage, c.statusImage);
        EXPECT_EQ(items.m_TransferEnergyEnabled, c.transfer);
        EXPECT_EQ(items.m_BeepEnabled, c.beepAndChat);
        EXPECT_EQ(items.m_PrivateChatEnabled, c.beepAndChat);
        EXPECT_EQ(items.m_SaveListEnabled, c.saveList);
        EXPECT_EQ(items.m_LookEnabled, c.look);
    }
}

TEST(PlayerMenuTexts, RecordLevelAndWordsFillTheirCaptions)
{
    PlayerMenuInput input = OtherPlayer();
    PlayerMenuItems items = PlayerMenuFor(input);
    // Worked: 30 wins plus 2/2 draws is 31 of 41 games, 75.6%. 1 escape of 41 is 2.4%.
    EXPECT_EQ(items.m_WinLoseDraw, L"胜:30(75.6%) 负:9 和:2 逃:1(2.4%)");
    EXPECT_EQ(items.m_LevelPoints, L"大侠1234分 - 点击查看等级列表");
    EXPECT_EQ(items.m_TransferEnergy, L"内力传输(&T)...");
    EXPECT_EQ(items.m_Beep, L"呼叫玩家(消耗10点内力)(&B)");

    // The server's words, play type 2, a level the table lacks.
    input.m_Words = EnergyWords{L"金&币", L"枚", L"转"};
    input.m_PlayType = 2;
    input.m_LevelTitle.clear();
    items = PlayerMenuFor(input);
    EXPECT_EQ(items.m_TransferEnergy, L"金&&币转账(&T)...");
    EXPECT_EQ(items.m_Beep, L"呼叫玩家(消耗10枚金&&币)(&B)");
    EXPECT_EQ(items.m_LevelPoints, L"1234分 - 点击查看等级列表");
}

TEST(PlayerMenuTexts, TransferDialogWordingKeepsTheLiteralPercent)
{
    EnergyTransferTexts texts = EnergyTransferTextsFor(L"令狐冲", 12345, EnergyWords{}, 1);
    EXPECT_EQ(texts.m_Caption, L"内力传输");
    EXPECT_EQ(texts.m_Info, L"传输目标: 令狐冲  最多可传输内力: 12345");
    EXPECT_EQ(texts.m_EnergyLabel, L"请输入需要传输的内力点数：");
    EXPECT_EQ(texts.m_Tips, L"传输的内力至少1000点，传输过程中有1%的损耗");
    EXPECT_EQ(texts.m_BroadcastLabel, L"向在线玩家广播本次传输，需要消耗1000点内力");

    // A name holding printf-style sequences and the literal 1% both come through unchanged.
    texts = EnergyTransferTextsFor(L"%s%d", 7, EnergyWords{L"金币", L"枚", L"转账"}, 2);
    EXPECT_EQ(texts.m_Caption, L"金币转账");
    EXPECT_EQ(texts.m_Info, L"转账目标: %s%d  最多可转账金币: 7");
    EXPECT_EQ(texts.m_Tips, L"转账的金币至少1000枚，转账过程中有1%的损耗");
}
