// The notice box and the server's rich text: FillHgeFont's segment reading,
// ShowNoticeBox, ShowPartnerInfo and AppendJsonChat against the recording
// table and lobby services; one notice through the real scene's box.

#include "client/main/CPlayerList.h"
#include "client/table/CTableNotice.h"
#include "qnp/json_helpers.h"
#include "scene/CHWABox.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"
#include "table_fixture.h"
#include "tests/client/support/CRecordingLobbyServices.h"
#include "tests/client/support/CRecordingTableServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Parses a document with qnp::ParseJson and reports a failure as a non-fatal test failure that
// names the text. The value is returned either way, so the calling test goes on with its checks.
Json::Value Parse(const std::string& text)
{
    Json::Value value;
    EXPECT_TRUE(qnp::ParseJson(text, value)) << text;
    return value;
}

// Any JSON value, also a bare string or number (the strict reader takes only
// objects and arrays as a document).
Json::Value Value(const std::string& text)
{
    // Wraps the text as the member of an object and takes it back out. For example, "12" is parsed
    // as {"v":12} and yields the number 12.
    return Parse(R"({"v":)" + text + "}")["v"];
}

// The notice family over recording services and a desktop of a given scale.
struct NoticeFixture {
    // The scale goes to the desktop before the notice is used. hgeData only borrows the desktop,
    // which the fixture owns.
    explicit NoticeFixture(float scale = 1.0f)
    {
        desktop->SetScale(scale);
        hgeData.m_Desktop = desktop.get();
    }
    // The borrowed pointer is cleared in the destructor body, which runs before any member is
    // destroyed.
    ~NoticeFixture() { hgeData.m_Desktop = nullptr; }
    NoticeFixture(const NoticeFixture&) = delete;
    NoticeFixture& operator=(const NoticeFixture&) = delete;

    std::unique_ptr<CHgeWindow> desktop =
        std::make_unique<CHgeWindow>(nullptr, nullptr, L"virtual desktop", 0, 0, nullptr);
    CHgeData hgeData;
    CRecordingTableServices table;
    CRecordingLobbyServices lobby;
    CPlayerList players;
    // Declared last so that hgeData, both recording services and players, which it takes by
    // reference, are built before it and destroyed after it.
    CTableNotice notice{hgeData, table, lobby, players};
};

// Runs FillHgeFont on a fresh title target and returns the recorded calls. An empty segments
// string leaves the value null, which the cases treat as an absent array.
Lines Fill(const std::string& segments, float scale)
{
    CRecordingTableServices table;
    CBoxTextTarget title(table, ITableServices::BoxFont::Title);
    Json::Value value;
    if (!segments.empty())
        value = Value(segments);
    FillHgeFont(value, title, scale);
    return table.m_Calls;
}

}  // namespace

// AddBoxText records the text, colour, size, three flags and the font. The size is raised to 24
// before scaling, so 10 at scale 0.5 gives 12, 40 at 0.5 gives 20, and 100000 at 2 stops at 256.
// An italic of 2 is recorded as 1. A colour of 0, -5 or "red" falls back to FF000000, and a
// fractional size such as 30.5 takes 24.
TEST(TableNotice, SegmentsBecomeTextRunsWithTheirDefaults)
{
    struct Case {
        const char* name;
        std::string segments;
        float scale;
        Lines expected;
    };
    const Case cases[] = {
        {"small size raised to 24 then scaled, not smoothed",
         R"([{"t":"a","s":10}])",
         0.5f,
         {"ClearBoxText(Title)", "AddBoxText(Title,a,FF000000,12,0,0,0,宋体)"}},
        {"large size scaled and smoothed",
         R"([{"t":"a","s":40,"c":4278190335,"b":1,"i":2,"f":"黑体"}])",
         0.5f,
         {"ClearBoxText(Title)", "AddBoxText(Title,a,FF0000FF,20,1,1,1,黑体)"}},
        {"a huge size is capped",
         R"([{"t":"a","s":100000}])",
         2.0f,
         {"ClearBoxText(Title)", "AddBoxText(Title,a,FF000000,256,0,0,1,宋体)"}},
        {"backslash-n ends the line, a real line feed does not",
         R"([{"t":"x\ny"},{"t":"\\n"},{"t":"z","c":0}])",
         1.0f,
         {"ClearBoxText(Title)", "AddBoxText(Title,x\ny,FF000000,24,0,0,1,宋体)", "NewBoxLine(Title)",
          "AddBoxText(Title,z,FF000000,24,0,0,1,宋体)"}},
        {"wrongly typed members take the defaults",
         R"([{"t":7,"s":"big","c":-5,"b":"yes","i":true,"f":3},{"t":"q","s":30.5,"c":"red"}])",
         1.0f,
         {"ClearBoxText(Title)", "AddBoxText(Title,,FF000000,24,0,0,1,宋体)",
          "AddBoxText(Title,q,FF000000,24,0,0,1,宋体)"}},
        {"an absent array empties the text", "", 1.0f, {"ClearBoxText(Title)"}},
        {"a string leaves the text as it was", R"("title")", 1.0f, {}},
        {"a number leaves the text as it was", "12", 1.0f, {}},
        {"an object leaves the text as it was", R"({"t":"a"})", 1.0f, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fill(c.segments, c.scale), c.expected) << c.name;
}

// At scale 0.5, a fontsize of 30 gives a title gap of 15 and the caption size 40 gives 20. Body
// segments without a size drop to 12 and record the last flag as 0. A captionalign of left is
// recorded as 0 and a textalign of right as 2.
TEST(TableNotice, NoticeFillsTheBoxShowsItAndEndsTheHand)
{
    NoticeFixture f(0.5f);
    f.notice.ShowNoticeBox(Parse(
        R"({"proto":"result_text","fontsize":30,"captionalign":"left","caption":[{"t":"胜","s":40}],)"
        R"("textalign":"right","text":[{"t":"+5"},{"t":"\\n"},{"t":"好"}],"showcup":true})"));
    // The title is set up and filled before the body, and the cup follows both. EndGame comes only
    // after the box and the start and challenge buttons have faded in.
    const Lines expected = {
        "SetTitleGap(15)",
        "SetBoxTextAlign(Title,0)",
        "ClearBoxText(Title)",
        "AddBoxText(Title,胜,FF000000,20,0,0,1,宋体)",
        "SetBoxTextAlign(Body,2)",
        "ClearBoxText(Body)",
        "AddBoxText(Body,+5,FF000000,12,0,0,0,宋体)",
        "NewBoxLine(Body)",
        "AddBoxText(Body,好,FF000000,12,0,0,0,宋体)",
        "ShowCup(1)",
        "SetVisible(virtual box,1)",
        "FadeIn(virtual box,1)",
        "FadeIn(button start,1)",
        "FadeIn(button challenge,1)",
        "EndGame()",
    };
    EXPECT_EQ(f.table.m_Calls, expected);
}

// The gap follows fontsize and scale: 10 at scale 1 gives 24, the string "40" at scale 2 gives 48,
// and 30 at scale 0.3 gives 12 rather than 9. Alignment reads only the exact lowercase words, so
// "Left" and 7 fall back to 1. A showcup of "yes" leaves the cup hidden.
TEST(TableNotice, TitleGapAlignmentAndCupFromTheirMembers)
{
    struct Case {
        float scale;
        std::string notice;
        std::string gap;
        std::string titleAlign;
        std::string bodyAlign;
        std::string cup;
    };
    const Case cases[] = {
        {0.3f, R"({"fontsize":30})", "SetTitleGap(12)", "SetBoxTextAlign(Title,1)", "SetBoxTextAlign(Body,1)",
         "ShowCup(0)"},
        {1.0f, R"({"fontsize":10,"captionalign":"right","textalign":"Left"})", "SetTitleGap(24)",
         "SetBoxTextAlign(Title,2)", "SetBoxTextAlign(Body,1)", "ShowCup(0)"},
        {2.0f, R"({"fontsize":"40","captionalign":7,"textalign":"left","showcup":"yes"})", "SetTitleGap(48)",
         "SetBoxTextAlign(Title,1)", "SetBoxTextAlign(Body,0)", "ShowCup(0)"},
        {1.0f, R"({"fontsize":40,"showcup":true})", "SetTitleGap(40)", "SetBoxTextAlign(Title,1)",
         "SetBoxTextAlign(Body,1)", "ShowCup(1)"},
    };
    for (const Case& c : cases) {
        NoticeFixture f(c.scale);
        f.notice.ShowNoticeBox(Parse(c.notice));
        EXPECT_EQ(f.table.CallsOf("SetTitleGap"), Lines{c.gap}) << c.notice;
        EXPECT_EQ(f.table.CallsOf("SetBoxTextAlign"), (Lines{c.titleAlign, c.bodyAlign})) << c.notice;
        EXPECT_EQ(f.table.CallsOf("ShowCup"), Lines{c.cup}) << c.notice;
        // Absent caption and text empty both texts.
        EXPECT_EQ(f.table.CallsOf("ClearBoxText"), (Lines{"ClearBoxText(Title)", "ClearBoxText(Body)"}));
        EXPECT_EQ(f.table.CallsOf("EndGame").size(), 1u);
    }
}

// A string caption is not an array, so the title is neither cleared nor refilled and only body
// calls appear.
TEST(TableNotice, NoticeWithAStringCaptionKeepsThePreviousTitle)
{
    NoticeFixture f;
    f.notice.ShowNoticeBox(Parse(R"({"caption":"old style","text":[{"t":"b"}]})"));
    EXPECT_TRUE(f.table.CallsOf("ClearBoxText") == Lines{"ClearBoxText(Body)"});
    EXPECT_TRUE(f.table.CallsOf("AddBoxText") == Lines{"AddBoxText(Body,b,FF000000,24,0,0,1,宋体)"});
}

// A segment's own colour wins over the line's dc, and dc is taken as 0 when it is not a number.
// The four flags after the text come from the letters in sp. A colour of -3, of 4294967296 or of
// null reads as absent.
TEST(TableNotice, ChatSegmentsGoToTheRichEditWithTheirStyle)
{
    struct Case {
        const char* name;
        std::string line;
        Lines expected;
    };
    const Case cases[] = {
        {"colour from the segment, else from the line; styles by letter",
         R"({"dc":255,"text":[{"t":"a"},{"t":"b","c":0,"sp":"lb"},{"t":"c","c":65280,"sp":"iuxq"}]})",
         {"AppendRichText(reChatTable,255,a,0,0,0,0)", "AppendRichText(reChatTable,0,b,1,0,0,1)",
          "AppendRichText(reChatTable,65280,c,0,1,1,0)"}},
        {"a null colour is absent", R"({"dc":9,"text":[{"t":"n","c":null}]})",
         {"AppendRichText(reChatTable,9,n,0,0,0,0)"}},
        {"wrongly typed members read as absent",
         R"({"dc":"blue","text":[{"t":1,"c":-3,"sp":5},{"t":"z","c":4294967296}]})",
         {"AppendRichText(reChatTable,0,,0,0,0,0)", "AppendRichText(reChatTable,0,z,0,0,0,0)"}},
        {"text not an array appends nothing", R"({"dc":1,"text":"hello"})", {}},
        {"no text appends nothing", R"({"dc":1})", {}},
        {"not an object appends nothing", R"([1,2])", {}},
    };
    for (const Case& c : cases) {
        NoticeFixture f;
        // Each case uses a fresh fixture, so lobby.m_Calls holds only this line's appends.
        f.notice.AppendJsonChat(Parse(c.line), RichEdit::reChatTable);
        EXPECT_EQ(f.lobby.m_Calls, c.expected) << c.name;
    }
}

// m_BoxTextSize sets the title gap and the size of each text in the box. The level 4 title is put
// before the points, and a points value beyond 32 bits, 3000000000, is printed whole.
TEST(TableNotice, PartnerRecordFillsTheBoxWithTheRates)
{
    NoticeFixture f;
    f.table.m_BoxTextSize = 20;
    f.players.m_Levels[4].title = "四段";
    f.notice.ShowPartnerInfo(Parse(
        R"({"proto":"partner_base_info","username":"丙","dw":4,"jf":3000000000,"ranking":12,)"
        R"("win":523,"lose":400,"draw":77,"escape":7})"));
    // Body lines are separated by a new line, a white space at size 12 and another new line.
    const std::string spacer[] = {"NewBoxLine(Body)", "AddBoxText(Body, ,FFFFFFFF,12,0,0,0,宋体)", "NewBoxLine(Body)"};
    const Lines expected = {
        "SetTitleGap(20)",
        "ClearBoxText(Title)",
        "AddBoxText(Title,搭档基本信息,FF000000,20,1,0,1,宋体)",
        "ClearBoxText(Body)",
        "SetBoxTextAlign(Body,1)",
        "AddBoxText(Body,玩家：,FF000000,20,0,0,1,宋体)",
        "AddBoxText(Body,丙,FF000000,20,1,0,1,宋体)",
        spacer[0], spacer[1], spacer[2],
        "AddBoxText(Body,积分：四段3000000000  排名：12,FF000000,20,0,0,1,宋体)",
        spacer[0], spacer[1], spacer[2],
        // (523 + 77 / 2) * 1000 / 1000 = 561, 7 * 1000 / 1000 = 7.
        "AddBoxText(Body,胜：523 (56.1%)   负：400,FF000000,20,0,0,1,宋体)",
        spacer[0], spacer[1], spacer[2],
        "AddBoxText(Body,和：77   逃：7 (0.7%),FF000000,20,0,0,1,宋体)",
        "SetVisible(virtual box,1)",
        "FadeIn(virtual box,1)",
    };
    EXPECT_EQ(f.table.m_Calls, expected);
}

// A ranking of 0 or below shows 未统计, and with no games each rate reads 0.0%. String values for jf
// and escape count as 0. Level 9 has no title set here, so nothing precedes the points. 523 wins
// of 1000 games with no draws give 52.3%, and a non-object reads as all zeros.
TEST(TableNotice, PartnerRatesWithoutGamesAndWithWrongTypes)
{
    struct Case {
        std::string partner;
        std::string points;
        std::string wins;
        std::string draws;
    };
    const Case cases[] = {
        {R"({"username":"丁","dw":9,"jf":5,"ranking":0,"win":0,"lose":0,"draw":0,"escape":0})",
         "积分：5  排名：未统计", "胜：0 (0.0%)   负：0", "和：0   逃：0 (0.0%)"},
        {R"({"win":523,"lose":477,"escape":"3","ranking":-2,"jf":"9"})", "积分：0  排名：未统计",
         "胜：523 (52.3%)   负：477", "和：0   逃：0 (0.0%)"},
        {R"("not an object")", "积分：0  排名：未统计", "胜：0 (0.0%)   负：0", "和：0   逃：0 (0.0%)"},
    };
    for (const Case& c : cases) {
        NoticeFixture f;
        f.table.m_BoxTextSize = 14;
        f.notice.ShowPartnerInfo(Value(c.partner));
        // There are nine texts: the title, the 玩家： label and the name, then a spacer text before
        // each of the three body lines. That puts the points, wins and draws at 4, 6 and 8.
        const Lines texts = f.table.CallsOf("AddBoxText");
        ASSERT_EQ(texts.size(), 9u) << c.partner;
        // At size 14 the third flag is recorded as 0, where the size 20 of the other partner test
        // recorded 1.
        const auto line = [](const std::string& text) { return "AddBoxText(Body," + text + ",FF000000,14,0,0,0,宋体)"; };
        EXPECT_EQ(texts[4], line(c.points)) << c.partner;
        EXPECT_EQ(texts[6], line(c.wins)) << c.partner;
        EXPECT_EQ(texts[8], line(c.draws)) << c.partner;
    }
}

// Runs against the real scene's box. It starts hidden, and the notice makes it visible at alpha 0.
// A right caption align reaches the title font as 2, and the partner info then sets the body
// font's align to 1.
TEST(TableNotice, NoticeShowsInTheSceneBox)
{
    TableFixture f;
    ASSERT_TRUE(f.Build());
    CHWABox* box = CHWABox::FromWindow(f.hgeData.m_ResultBox);
    ASSERT_NE(box, nullptr);
    ASSERT_FALSE(f.hgeData.m_ResultBox->IsVisible());
    f.table.ShowNoticeBox(Parse(R"({"captionalign":"right","caption":[{"t":"本局结果"}],"text":[{"t":"+5"}]})"));
    EXPECT_TRUE(f.hgeData.m_ResultBox->IsVisible());
    EXPECT_EQ(f.hgeData.m_ResultBox->GetAlpha(), 0) << "fading in from transparent";
    EXPECT_EQ(box->GetTitleFont()->GetAlign(), 2);
    EXPECT_FALSE(box->GetTitleFont()->IsEmpty());
    EXPECT_FALSE(box->GetBodyFont()->IsEmpty());
    f.table.ShowPartnerInfo(Parse(R"({"username":"丙"})"));
    EXPECT_EQ(box->GetBodyFont()->GetAlign(), 1);
}
