/*
 * Tests how the lobby handles the change-password reply, through LobbyLifeFixture. The fixture
 * gives the session Ann with an old password, a new password and an area, and saves two remembered
 * accounts: "ann" in another area, and "bo". Each test delivers a CRespChangePwd with one result
 * code. It then checks the message box, the session's password fields, and the saved account file,
 * read back through a fresh CSavePwd.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/main/CSavePwd.h"
#include "qnp/messages_login.h"
#include "tests/client/main/LobbyLifeFixture.h"

namespace {

using Lines = std::vector<std::string>;

class ChangePasswordReply : public LobbyLifeFixture {
protected:
    ChangePasswordReply()
    {
        m_Data.m_UserName = L"Ann";
        m_Data.m_Password = L"old-secret";
        m_Data.m_NewPassword = L"new-secret";
        m_Data.m_AreaName = L"东区";
        // The saved record's name is lowercase "ann" while the session holds "Ann". A saved
        // success must replace this record, not add a second one.
        CSavePwd accounts;
        accounts.Add(L"ann", L"old-secret", L"西区");
        accounts.Add(L"bo", L"", L"东区");
        accounts.Save();
    }
    void Reply(uint8_t result)
    {
        qnp::CRespChangePwd reply;
        reply.uid = 99;
        reply.result = result;
        Deliver(reply);
    }
};

}  // namespace

TEST_F(ChangePasswordReply, EachResultShowsItsTextAndIcon)
{
    // The first number in each box is its type: 64 for success, 48 for codes 2, 3 and 9, and 16
    // for 1, 4, 5 and 6. A code with no text of its own, like 9, shows its number after errcode.
    const std::pair<uint8_t, std::string> cases[] = {
        {0, "ShowMessageBox(64,0,修改登录密码,登录密码修改成功！)"},
        {1, "ShowMessageBox(16,0,修改登录密码,无效用户名！)"},
        {2, "ShowMessageBox(48,0,修改登录密码,所输入的旧登录密码错误！)"},
        {3, "ShowMessageBox(48,0,修改登录密码,所输入的新登录密码中存在不允许的字符！)"},
        {4, "ShowMessageBox(16,0,修改登录密码,当前用户状态验证失败，请重新登录后再试！)"},
        {5, "ShowMessageBox(16,0,修改登录密码,数据库错误，请稍后再试！)"},
        {6, "ShowMessageBox(16,0,修改登录密码,网络忙，请稍后再试！)"},
        {9, "ShowMessageBox(48,0,修改登录密码,修改登录密码错误，errcode = 9)"},
    };
    for (const auto& [result, box] : cases) {
        // Clearing first makes each check see only the box from this reply.
        m_Lobby.ClearCalls();
        Reply(result);
        EXPECT_EQ(m_Lobby.m_Calls, Lines{box}) << static_cast<int>(result);
    }
}

TEST_F(ChangePasswordReply, AFailureChangesNothing)
{
    // Result 2 is the wrong-old-password failure.
    Reply(2);
    EXPECT_EQ(m_Data.m_Password, L"old-secret");
    EXPECT_EQ(m_Data.m_NewPassword, L"new-secret");
    CSavePwd accounts;
    EXPECT_EQ(accounts.GetAccount(0), L"bo");
    EXPECT_EQ(accounts.GetPassword(L"ann"), L"old-secret");
}

// The session always takes the new password on success, but the file is rewritten only when
// remembering is on and the player is not a guest.
TEST_F(ChangePasswordReply, SuccessRemembersTheNewPasswordOnlyWhenAskedAndNotAsGuest)
{
    struct Case {
        const char* name;
        bool remember;
        bool guest;
        bool fileChanges;
    };
    const Case cases[] = {
        {"remember off", false, false, false},
        {"guest", true, true, false},
        {"remember on", true, false, true},
    };
    for (const Case& c : cases) {
        {
            CSavePwd reset;
            reset.Add(L"ann", L"old-secret", L"西区");
            reset.Add(L"bo", L"", L"东区");
            reset.Save();
        }
        m_Data.m_Password = L"old-secret";
        m_Data.m_RememberPwd = c.remember;
        m_Players.m_Guest = c.guest;
        Reply(0);
        EXPECT_EQ(m_Data.m_Password, L"new-secret") << c.name;
        EXPECT_EQ(m_Data.m_NewPassword, L"new-secret") << c.name;
        CSavePwd accounts;
        EXPECT_EQ(accounts.GetCount(), 2) << c.name << ": no second record of the account";
        // A saved success puts Ann's record first, under the session's spelling and the session's
        // area 东区.
        EXPECT_EQ(accounts.GetAccount(0), c.fileChanges ? L"Ann" : L"bo") << c.name;
        EXPECT_EQ(accounts.GetPassword(L"ann"), c.fileChanges ? L"new-secret" : L"old-secret") << c.name;
        EXPECT_EQ(accounts.GetAreaName(L"ann"), c.fileChanges ? L"东区" : L"西区") << c.name;
    }
}
