// The table's texts end to end: the real main window (offscreen) logged in to
// tessoran-server as ann shows its own name line with the player-info and
// save-list buttons and the information block with the account's level
// title and points; an administrator's "/send" lines push the coloured seat
// texts, a notice and the partner's record to it, and each shows.

#include "Administrator.h"
#include "ServerProcess.h"
#include "client/kavrel/TFormMainFrame.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "lobby_peer.h"
#include "platform/core/messagebox.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_lobby.h"
#include "scene/CHWABox.h"
#include "scene/CHgeData.h"
#include "scene/CHgeFont.h"
#include "scene/CHgeWindow.h"
#include "scene/GfxFont.h"
#include "tests/client/kavrel/main_window_fixture.h"
#include "util/format.h"
#include "util/textconv.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The table's small font that also notes every text it draws.
class CNotingFont : public GfxFont {
public:
    using GfxFont::GfxFont;
    void Draw(float x, float y, const std::wstring& text) override
    {
        m_Drawn.push_back(text);
        GfxFont::Draw(x, y, text);
    }
    void DrawUp(float x, float y, const std::wstring& text) override
    {
        m_Drawn.push_back(text);
        GfxFont::DrawUp(x, y, text);
    }
    void DrawDown(float x, float y, const std::wstring& text) override
    {
        m_Drawn.push_back(text);
        GfxFont::DrawDown(x, y, text);
    }
    bool Drew(const std::wstring& text) const
    {
        return std::find(m_Drawn.begin(), m_Drawn.end(), text) != m_Drawn.end();
    }
    std::vector<std::wstring> m_Drawn;
};


class TableTextsEndToEnd : public ::testing::Test {
protected:
    TableTextsEndToEnd() : m_Server((EnsureApplication(), m_Home.root())) {}

    void SetUp() override
    {
        SetMessageBoxAutoAnswer([](const MessageBoxRequest&) { return 1; });
        for (const char* name : {"ann", "boss"})
            ASSERT_TRUE(m_Server.AddAccount(name, std::string("pw-") + name));
        ASSERT_TRUE(MakeAdministrator(m_Server, "boss"));
        ASSERT_TRUE(m_Server.Start()) << m_Server.Output();
        m_Server.WriteGameAreas(m_Server.Ports().game);
    }

    void TearDown() override
    {
        if (m_Form) {
            m_Form->close();
            ProcessUntil([&] { return m_Form->IsTornDown(); }, 10000);
            m_Form.reset();
        }
        m_Server.Stop();
        SetMessageBoxAutoAnswer({});
    }

    std::string AnnLoginFile() { return m_Server.WriteLoginFile("ann", "pw-ann"); }

    // The small font swapped for one that notes its texts (same face and
    // size, so the layout keeps it).
    CNotingFont& NoteTexts()
    {
        CHgeData& hge = *m_Form->GetHgeData();
        const int size = static_cast<int>(hge.m_InfoFont->GetPixelSize());
        const bool large = size > 16;
        auto font = std::make_unique<CNotingFont>(hge.m_Engine, large ? L"黑体" : L"宋体", static_cast<float>(size),
                                                  false, false, large);
        CNotingFont& noting = *font;
        hge.m_InfoFont = std::move(font);
        return noting;
    }
    // Draws a few frames; the texts of the last one stay noted.
    void DrawFrames(CNotingFont& font)
    {
        for (int frame = 0; frame < 3; ++frame) {
            font.m_Drawn.clear();
            m_Form->GetHgeData()->m_Engine->System_Start();
            ProcessUntil([] { return false; }, 30);
        }
    }
    void Shoot(const char* name)
    {
        const QString path = QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/") + QString::fromUtf8(name);
        EXPECT_TRUE(m_Form->grab().save(path)) << name;
    }

    TempHome m_Home;
    CServerProcess m_Server;
    std::unique_ptr<TFormMainFrame> m_Form;
};

}  // namespace

TEST_F(TableTextsEndToEnd, OwnLineAndInformationBlockShowAndPushedTextsShow)
{
    m_Form = std::make_unique<TFormMainFrame>(LoginOptions(AnnLoginFile()));
    m_Form->show();
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*m_Form); })) << m_Server.ReadOutput();
    // The table at a size of the table's screenshots (the window places
    // itself when it shows).
    m_Form->setWindowState(Qt::WindowNoState);
    m_Form->resize(1600, 900);
    ProcessUntil([] { return false; }, 200);
    CClientData& data = *m_Form->GetClientData();
    CPlayerList& players = *m_Form->GetPlayerList();
    CHgeData& hge = *m_Form->GetHgeData();
    ASSERT_TRUE(ProcessUntil([&] { return players.m_MaxLevel >= 0 && !data.m_SeatLines[0].empty(); }))
        << m_Server.ReadOutput();
    ProcessUntil([] { return false; }, 300);  // the pushes after the login settle

    // The own line: name, the level's title and the points, then the words
    // the server set; drawn word by word with the two buttons after it.
    const std::wstring title = Utf8ToWide(players.m_Levels.at(0).title);
    ASSERT_FALSE(title.empty());
    const std::wstring& own = data.m_SeatLines[0];
    EXPECT_EQ(own.rfind(L"ann " + title + L"0分 ", 0), 0u) << WideToUtf8(own);
    CNotingFont& font = NoteTexts();
    DrawFrames(font);
    EXPECT_TRUE(font.Drew(L"ann ")) << "the first word";
    EXPECT_TRUE(font.Drew(title + L"0分 ")) << "the second word";
    const CHgeWindow* info = hge.m_Buttons[CHgeData::ButtonPlayerInfo];
    const CHgeWindow* saves = hge.m_Buttons[CHgeData::ButtonSaveList];
    EXPECT_TRUE(info->IsVisible());
    EXPECT_TRUE(saves->IsVisible());
    const float rootHeight = hge.m_Root->GetHeight();
    EXPECT_GT(info->GetScreenX(), hge.m_Root->GetWidth() / 2);
    EXPECT_GT(saves->GetScreenX(), info->GetScreenRight());
    EXPECT_LE(saves->GetScreenRight(), hge.m_Root->GetWidth());
    EXPECT_LE(info->GetScreenBottom(), rootHeight);
    EXPECT_GT(info->GetScreenBottom(), rootHeight - 40);
    // The information block: the level match and the points to the next level.
    const qnp::CGameKavrelSingleLevel& level = players.m_Levels.at(0);
    EXPECT_TRUE(font.Drew(L"积分赛: " + title));
    EXPECT_TRUE(font.Drew(FormatStringW(L"积分: 0/%d", level.score_up)));
    Shoot("h28-e2e-lobby.png");

    auto boss = std::make_unique<CLobbyPeer>("boss", "pw-boss");
    boss->Connect(m_Server.Ports().game);
    ASSERT_TRUE(ProcessUntil([&] { return boss->LoggedIn(); })) << m_Server.ReadOutput();
    const std::string ann = std::to_string(players.m_Self->m_Uid);

    // The coloured seat texts replace the name lines and the block.
    boss->SendCommandLine("/send " + ann +
                       R"( {"proto":"ps_text","defcolor":4294967295,"pt":[{"ts":[{"t":"东家 ","c":4294901760},)"
                       R"({"t":"出牌中"}]},{"ts":[{"t":"南家"}]},{"ts":[{"t":"西家"}]},{"ts":[{"t":"北家"}]}],)"
                       R"("ltt":{"ts":[{"t":"第1局","c":4294967040}]}})",
                   1);
    ASSERT_TRUE(ProcessUntil([&] { return qnp::JsonString(data.m_SeatColorTexts, "proto") == "ps_text"; }))
        << m_Server.ReadOutput();
    DrawFrames(font);
    for (const wchar_t* text : {L"东家 ", L"出牌中", L"南家", L"西家", L"北家", L"第1局"})
        EXPECT_TRUE(font.Drew(text)) << WideToUtf8(text);
    EXPECT_FALSE(font.Drew(L"ann ")) << "the name lines give way";
    Shoot("h28-e2e-seat-texts.png");
    boss->SendCommandLine("/send " + ann + R"( {"proto":"ps_text","type":"clear"})", 4);
    ASSERT_TRUE(ProcessUntil([&] { return data.m_SeatColorTexts.isNull(); })) << m_Server.ReadOutput();

    // A notice: the result box with its title and body.
    CHWABox* box = CHWABox::FromWindow(hge.m_ResultBox);
    ASSERT_NE(box, nullptr);
    ASSERT_FALSE(hge.m_ResultBox->IsVisible());
    boss->SendCommandLine("/send " + ann +
                       R"( {"proto":"result_text","captionalign":"center","caption":[{"t":"本局结束","s":30,"b":1}],)"
                       R"("textalign":"left","text":[{"t":"你方胜"},{"t":"\\n"},{"t":"积分 +5","c":4294901760}],)"
                       R"("showcup":true})",
                   2);
    ASSERT_TRUE(ProcessUntil([&] { return hge.m_ResultBox->IsVisible(); })) << m_Server.ReadOutput();
    EXPECT_FALSE(box->GetTitleFont()->IsEmpty());
    EXPECT_EQ(box->GetBodyFont()->GetAlign(), 0);
    EXPECT_EQ(box->GetBodyFont()->GetSize().height > box->GetTitleFont()->GetSize().height, true)
        << "two body lines";
    ProcessUntil([] { return false; }, 1200);  // faded in
    DrawFrames(font);
    Shoot("h28-e2e-notice.png");

    // The partner's record in the same box.
    hge.m_ResultBox->SetVisible(false);
    boss->SendCommandLine("/send " + ann +
                       R"( {"proto":"partner_base_info","username":"bob","dw":0,"jf":3,"ranking":12,)"
                       R"("win":523,"lose":400,"draw":77,"escape":7})",
                   3);
    ASSERT_TRUE(ProcessUntil([&] { return hge.m_ResultBox->IsVisible(); })) << m_Server.ReadOutput();
    EXPECT_EQ(box->GetBodyFont()->GetAlign(), 1);
    EXPECT_FALSE(box->GetTitleFont()->IsEmpty());
    ProcessUntil([] { return false; }, 1200);
    DrawFrames(font);
    Shoot("h28-e2e-partner.png");
}
