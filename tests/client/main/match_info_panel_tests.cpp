// The match-information panel: the task page built from the template and
// the task document (pinned by golden pages at 96 and 144 DPI), the file it
// is written to, and when the panel shows.

#include "client/main/CMatchInfoPanel.h"
#include "client/main/TodayTaskPage.h"
#include "qnp/json_helpers.h"
#include "tests/client/main/LoginFixture.h"
#include "util/textconv.h"

#include <cstdlib>
#include <filesystem>

namespace {

// The golden files live in the source tree; TESSORAN_UPDATE_GOLDEN=1 rewrites
// them from the current output.
std::string GoldenPath(const std::string& name)
{
    // Joins TESSORAN_SOURCE_DIR with the golden folder, so the pages compared are the ones kept
    // with the sources.
    return std::string(TESSORAN_SOURCE_DIR) + "/tests/client/main/golden/" + name;
}

Json::Value Parse(const std::string& text)
{
    // A parse failure fails the current test and prints the text, but the document is still
    // returned.
    Json::Value document;
    EXPECT_TRUE(qnp::ParseJson(text, document)) << text;
    return document;
}

// A task list of count tasks, the first done.
std::string Tasks(int count)
{
    // Task i is named t<i> with title 任务<i> and round 3; value 3 makes the first one done and 2
    // leaves the rest open, so Tasks(2) gives one red and one blue entry.
    std::string list;
    for (int i = 0; i < count; ++i) {
        list += (i ? "," : "") + std::string(R"({"name":"t)") + std::to_string(i) + R"(","title":"任务)" +
                std::to_string(i) + R"(","value":)" + (i == 0 ? "3" : "2") + R"(,"round":3})";
    }
    return R"({"proto":"todaytask","opt":"update","list":[)" + list + "]}";
}

class MatchInfoPanel : public LoginFixture {
protected:
    MatchInfoPanel() : m_Panel(m_Data, m_Lobby)
    {
        // The template folder points at the source tree's assets/templates, so the real page
        // template is used.
        m_Data.m_TemplateFolder = Utf8ToWide(std::string(TESSORAN_SOURCE_DIR) + "/assets/templates/");
    }

    // The page lands under the test home folder; the golden test checks this path against
    // PagePath.
    std::string PageFile() const { return m_Home.File("data/quenlo/kavrelL/todaytask.html"); }

    CMatchInfoPanel m_Panel;
};

}  // namespace

// Value at or above round shows red (3/3, 5/3), below it blue (2/3, 0/1). A leading <br> appears
// when the list has fewer than three entries; the third case has three entries with one kept and
// gets none, so the entries are counted before filtering.
TEST(TodayTaskPage, TheHeadingAndTheColourFollowTheTasks)
{
    struct Case {
        const char* name;
        std::string document;
        std::wstring table;
    };
    const Case cases[] = {
        {"two tasks: a blank line above the heading", Tasks(2),
         L"<br><center><b>今日任务</b>"
         L"<br><a href='qndlg400x250:todaytaskhelp_t0.html'>任务0</a> [<span style='color:red;'><b>3/3</b></span>]"
         L"<br><a href='qndlg400x250:todaytaskhelp_t1.html'>任务1</a> [<span style='color:blue;'><b>2/3</b></span>]"
         L"</center>"},
        {"one done above its count",
         R"({"opt":"update","list":[{"name":"x","title":"y","value":5,"round":3}]})",
         L"<br><center><b>今日任务</b>"
         L"<br><a href='qndlg400x250:todaytaskhelp_x.html'>y</a> [<span style='color:red;'><b>5/3</b></span>]"
         L"</center>"},
        {"a task without a text name or title is left out",
         R"({"opt":"update","list":[{"name":1,"title":"y"},{"name":"x"},{"name":"n","title":"t","value":0,"round":1}]})",
         L"<center><b>今日任务</b>"
         L"<br><a href='qndlg400x250:todaytaskhelp_n.html'>t</a> [<span style='color:blue;'><b>0/1</b></span>]"
         L"</center>"},
        {"texts are escaped",
         R"({"opt":"update","list":[{"name":"a'><script>","title":"<b>&","value":0,"round":1}]})",
         L"<br><center><b>今日任务</b>"
         L"<br><a href='qndlg400x250:todaytaskhelp_a&#39;&gt;&lt;script&gt;.html'>&lt;b&gt;&amp;</a> "
         L"[<span style='color:blue;'><b>0/1</b></span>]</center>"},
    };
    for (const Case& c : cases) {
        // The brackets around the marker check that template text outside it is kept.
        const std::optional<std::wstring> page = BuildTodayTaskPage(L"[<!-- MATCHINFO -->]", Parse(c.document), 1.0f);
        ASSERT_TRUE(page) << c.name;
        EXPECT_EQ(*page, L"[" + c.table + L"]") << c.name;
    }
    const std::optional<std::wstring> three = BuildTodayTaskPage(L"<!-- MATCHINFO -->", Parse(Tasks(3)), 1.0f);
    ASSERT_TRUE(three);
    EXPECT_EQ(three->rfind(L"<center><b>今日任务</b><br>", 0), 0u) << "three tasks: no blank line";
}

// The font size is 14 scaled and truncated: 14 × 1.25 = 17.5 gives 17, 14 × 1.5 = 21, 14 × 2 = 28.
// Every copy of each marker is replaced.
TEST(TodayTaskPage, EveryMarkerIsReplacedAndTheFontFollowsTheScreenScale)
{
    struct Case {
        float scale;
        std::wstring size;
    };
    for (const Case& c : {Case{1.0f, L"14"}, Case{1.5f, L"21"}, Case{1.25f, L"17"}, Case{2.0f, L"28"}}) {
        const std::optional<std::wstring> page =
            BuildTodayTaskPage(L"<!-- WEBFONTSIZE -->|<!-- WEBFONTSIZE -->|<!-- MATCHINFO -->|<!-- MATCHINFO -->",
                               Parse(Tasks(3)), c.scale);
        ASSERT_TRUE(page);
        // The table is cut from after the last bar, and the page must then equal both sizes and
        // two copies of it.
        const std::wstring table = page->substr(page->rfind(L'|') + 1);
        EXPECT_EQ(*page, c.size + L"|" + c.size + L"|" + table + L"|" + table) << c.scale;
    }
}

// An opt other than update, a missing opt, an empty or missing list and a list that is an object
// each give no page.
TEST(TodayTaskPage, NoPageUnlessAnUpdateWithTasks)
{
    for (const char* document : {R"({"opt":"clear","list":[{"name":"a","title":"b"}]})",
                                 R"({"list":[{"name":"a","title":"b"}]})", R"({"opt":"update","list":[]})",
                                 R"({"opt":"update"})", R"({"opt":"update","list":{"name":"a","title":"b"}})"}) {
        EXPECT_FALSE(BuildTodayTaskPage(L"<!-- MATCHINFO -->", Parse(document), 1.0f)) << document;
    }
}

TEST_F(MatchInfoPanel, TheTaskPageMatchesTheGoldenPageAt96And144Dpi)
{
    m_Data.m_TodayTask = Parse(R"({"proto":"todaytask","opt":"update","list":[
        {"name":"play","title":"完成10局游戏","value":10,"round":10},
        {"name":"win","title":"赢得5局","value":2,"round":5},
        {"name":"challenge","title":"挑战成功1次","value":0,"round":1}]})");
    // Each DPI is compared with its own golden page, and the lobby gets a navigation to PagePath
    // followed by showing the panel.
    for (const int dpi : {96, 144}) {
        m_Lobby.ClearCalls();
        m_Lobby.m_ScreenDpi = dpi;
        m_Panel.ShowTodayTask();
        const std::string written = TempFolder::Read(PageFile());
        const std::string golden = GoldenPath("todaytask-" + std::to_string(dpi) + ".html");
        // The rewrite happens before the comparison, so a run with the variable set passes and
        // leaves the new pages in the source tree.
        if (std::getenv("TESSORAN_UPDATE_GOLDEN"))
            TempFolder::Write(golden, written);
        EXPECT_EQ(written, TempFolder::Read(golden)) << dpi;
        EXPECT_EQ(written.rfind("\xEF\xBB\xBF", 0), 0u) << "UTF-8 with its mark";
        EXPECT_EQ(m_Lobby.m_Calls, (std::vector<std::string>{"NavigateMatchInfoBrowser(" +
                                                                 WideToUtf8(CMatchInfoPanel::PagePath()) + ")",
                                                             "ShowMatchInfoPanel(1)"}));
    }
    EXPECT_EQ(Utf8ToWide(PageFile()), CMatchInfoPanel::PagePath());
}

// Both a clear and an empty update hide the panel and leave no page file behind.
TEST_F(MatchInfoPanel, NoTasksHideThePanelAndWriteNoFile)
{
    for (const char* document : {R"({"opt":"clear","list":[{"name":"a","title":"b"}]})", R"({"opt":"update","list":[]})"}) {
        m_Lobby.ClearCalls();
        m_Data.m_TodayTask = Parse(document);
        m_Panel.ShowTodayTask();
        EXPECT_FALSE(std::filesystem::exists(PageFile())) << document;
        EXPECT_EQ(m_Lobby.m_Calls, std::vector<std::string>{"ShowMatchInfoPanel(0)"}) << document;
    }
}

// A template folder that does not exist yields a file holding only the byte-order mark, and the
// panel is still shown.
TEST_F(MatchInfoPanel, AMissingTemplateGivesAnEmptyPageThatStillShows)
{
    m_Data.m_TemplateFolder = Utf8ToWide(m_Home.File("no-templates/"));
    m_Data.m_TodayTask = Parse(Tasks(1));
    m_Panel.ShowTodayTask();
    EXPECT_EQ(TempFolder::Read(PageFile()), "\xEF\xBB\xBF");
    EXPECT_EQ(m_Lobby.CallsOf("ShowMatchInfoPanel"), std::vector<std::string>{"ShowMatchInfoPanel(1)"});
}

// ShowMatchInfo after a task page hides the panel again: show 1, then show 0.
TEST_F(MatchInfoPanel, TheMatchListHidesThePanelAfterATaskPage)
{
    m_Data.m_TodayTask = Parse(Tasks(2));
    m_Panel.ShowTodayTask();
    m_Panel.ShowMatchInfo();
    EXPECT_EQ(m_Lobby.CallsOf("ShowMatchInfoPanel"),
              (std::vector<std::string>{"ShowMatchInfoPanel(1)", "ShowMatchInfoPanel(0)"}));
}
