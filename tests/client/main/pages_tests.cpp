// The pages built from templates and server data: ranking lists, the level
// table, the match list and the user details; no window involved.

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/LevelListPage.h"
#include "client/main/MatchListPage.h"
#include "client/main/PageText.h"
#include "client/main/RankingPage.h"
#include "client/main/UserDetailsPage.h"
#include "platform/core/clock.h"
#include "platform/core/qtstrings.h"
#include "qnp/json_helpers.h"
#include "tests/client/main/TempFolder.h"
#include "util/textconv.h"
#include "util/textfile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Fails the test on text that does not parse but still returns the value, so the caller runs on.
Json::Value Parse(const std::string& text)
{
    Json::Value value;
    EXPECT_TRUE(qnp::ParseJson(text, value)) << text;
    return value;
}

bool Contains(const std::wstring& text, const std::wstring& part)
{
    return text.find(part) != std::wstring::npos;
}

// The markers of "phb.html", nothing else.
const std::wstring RankingTemplate =
    L"<html><head><title><!-- TITLE --></title><script>protect();</script></head><body>"
    L"<table><tr><!-- RANKINGLIST LINK --></tr></table><p style='font-size:<!-- WEBFONTSIZE -->px'></p>"
    L"<table><!-- TABLEHEADER --><!-- TABLECONTENTS --></table></body></html>";

// Fixture with three levels, 0, 5 and 9, of which 9 is the top, plus an AI power table and an
// energy word. No window or file is needed.
class Pages : public ::testing::Test {
protected:
    Pages()
    {
        AddLevel(0, "新手", 0, 1, 1, 100, 20, 5);
        AddLevel(5, "高手", 500, 2, 3, 700, 30, 6);
        AddLevel(9, "宗师", 900, 4, 4, 0, 0, 0);
        m_Players.m_MaxLevel = 9;
        // Keyed to match the values set in AddLevel: 3, 4 and 7 are the AI fields of every level.
        // 1 and 6 sit one above levels 0 and 5, whose rows show 11 and nothing.
        m_Data.m_AiPower = {{1, 11}, {6, 0}, {3, 33}, {4, 44}, {7, 77}};
        m_Data.m_EnergyWord = L"内力";
    }

    // Sets one entry of the level table; the three AI fields are the same for every level.
    void AddLevel(int n, const char* title, int scoreInit, int baseSelf, int baseAdversary, int scoreUp,
                  int expense, int expenseEnergy)
    {
        qnp::CGameKavrelSingleLevel& level = m_Players.m_Levels[n];
        level.level = static_cast<uint8_t>(n);
        level.title = title;
        level.score_init = scoreInit;
        level.basejf_self = baseSelf;
        level.basejf_adversary = baseAdversary;
        level.score_up = scoreUp;
        level.challenge_expense = expense;
        level.challenge_expense_energy = expenseEnergy;
        level.challenge_ai_self = 3;
        level.challenge_ai_adversary = 4;
        level.ai_adversary = 7;
    }

    // With these rights the pages below switch to their administrator form.
    void MakeAdmin()
    {
        m_Players.m_Self->m_Info.right = 1;
        m_Players.m_Self->m_Info.adminright = 0xFF000000u;
    }

    // The scale comes from the DPI, with 96 as 1.
    RankingPageContext Ranking(bool admin, int dpi = 96) const
    {
        return RankingPageContext{m_Players, m_Data.m_EnergyWord, admin, CScreenScale(dpi), RankingTemplate};
    }

    CManualClock m_Clock;
    // Built from m_Clock, which is declared first and so already exists.
    CClientData m_Data{m_Clock, L"/nonexistent/"};
    CPlayerList m_Players;
};

}  // namespace

TEST(PageText, EscapingAndTheFirstScript)
{
    // All five of < > " & and ' are replaced.
    EXPECT_EQ(EscapeHtml(L"<b>\"安\" & 'x'</b>"), L"&lt;b&gt;&quot;安&quot; &amp; &#39;x&#39;&lt;/b&gt;");
    struct Case {
        const wchar_t* name;
        std::wstring text;
        std::wstring expected;
    };
    // Only the first script pair is cut, and only when its end tag follows its start tag.
    const Case cases[] = {
        {L"first of two cut", L"a<script>x</script>b<script>y</script>c", L"ab<script>y</script>c"},
        {L"no start tag", L"a</script>b", L"a</script>b"},
        {L"no end tag", L"a<script>b", L"a<script>b"},
        {L"end before start", L"a</script>b<script>c", L"a</script>b<script>c"},
        {L"whole text", L"<script></script>", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoveFirstScript(c.text), c.expected) << WideToUtf8(c.name);
}

TEST(PageText, AnAddressIsLoggedWithoutItsQuery)
{
    // The query is replaced by "?…", which keeps its parameters out of the log.
    EXPECT_EQ(AddressForLog(L"https://bbs.example/login?uid=5&pwd=a%26b"), L"https://bbs.example/login?…");
    // A fragment is cut the same way and also shown as "?…".
    EXPECT_EQ(AddressForLog(L"https://x/page#pwd"), L"https://x/page?…");
    // An address with neither a query nor a fragment is kept whole.
    EXPECT_EQ(AddressForLog(L"qn:about_dw"), L"qn:about_dw");
}

TEST_F(Pages, RankingRowsForPlayersAndAdministrators)
{
    // The header's keys set the columns. width and align give values per column by position, and
    // an empty entry means none.
    const Json::Value list = Parse(R"({"title":"积分","header":"$UID,$USERNAME,$JF,$EXP,$DW","width":",30,,20",
        "align":",left","count":4,"d0":"1001,abc,250,125,5","d1":"1002,extra,1,2,3,4","d2":"1003,<i>x</i>,7,59,42",
        "d3":"1004,last,-3,60,9","time":"2026-12-13 08:00"})");

    const std::wstring page = BuildRankingPage(list, Ranking(false));
    EXPECT_TRUE(Contains(page, L"<title>za积分排行榜</title>"));
    EXPECT_TRUE(Contains(page, L"<tr><th width=\"40\">排名</th><th width=\"30\" align=\"left\">用户名</th>"
                               L"<th>积分</th><th width=\"20\">经验</th><th>等级</th></tr>"));
    // The row with a cell too many has no number: the next good row takes 2.
    // Data cells keep their header's alignment.
    EXPECT_TRUE(Contains(page, L"<tr><td>1</td><td align=\"left\">abc</td><td>250</td><td>2</td><td>高手</td></tr>"));
    // The name is escaped. Experience 59 gives 0, and level 42, which has no entry, gives an empty
    // cell.
    EXPECT_TRUE(Contains(page, L"<tr><td>2</td><td align=\"left\">&lt;i&gt;x&lt;/i&gt;</td><td>7</td><td>0</td>"
                               L"<td></td></tr>"));
    // Experience 60 gives 1, so the shown value is the experience divided by 60 and cut.
    EXPECT_TRUE(Contains(page, L"<tr><td>3</td><td align=\"left\">last</td><td>-3</td><td>1</td><td>宗师</td></tr>"));
    // The row with six cells for five keys leaves no trace.
    EXPECT_FALSE(Contains(page, L"extra"));
    EXPECT_FALSE(Contains(page, L"1001"));
    // Players keep the template's script; the administrator page below loses it.
    EXPECT_TRUE(Contains(page, L"<script>protect();</script>"));
    EXPECT_TRUE(Contains(page, L"<br/><center>生成时间: 2026-12-13 08:00</center></body>"));
    // 14 pixels at 96 DPI.
    EXPECT_TRUE(Contains(page, L"font-size:14px"));

    const std::wstring admin = BuildRankingPage(list, Ranking(true));
    // Administrators see the UID in blue, as "u" plus the number, before the name.
    EXPECT_TRUE(Contains(admin, L"<tr><td>1</td><td align=\"left\"><font color=\"blue\">u1001</font> &nbsp; abc</td>"));
    EXPECT_FALSE(Contains(admin, L"<script>"));
}

TEST_F(Pages, RankingPagesThatStayEmptyOrEndEarly)
{
    struct Case {
        const char* name;
        const char* list;
        const wchar_t* expected;  // a part of the page; null: the page is empty
        // The default is a character no page contains, so cases without their own absent part pass
        // that check.
        const wchar_t* absent = L"\x1";  // not a part of the page
    };
    // The header row of "$USERNAME,$JF" and the start of a data row.
    const wchar_t* header = L"<tr><th width=\"40\">排名</th><th>用户名</th><th>积分</th></tr>";
    const wchar_t* row = L"<tr><td>";
    // Traced: a header with a single key gives an empty page, and a count of 0 or given as text
    // gives the header without rows. A count beyond the rows ends at the last row present. A row
    // that is not text is skipped without taking a rank.
    const Case cases[] = {
        {"count 0: title and header, no rows", R"({"title":"积分","header":"$USERNAME,$JF","count":0,"d0":"a,1"})",
         header, row},
        {"count 0 shows the title", R"({"title":"积分","header":"$USERNAME,$JF","count":0})", L"<title>za积分排行榜</title>"},
        {"one key", R"({"header":"$USERNAME","count":1,"d0":"a"})", nullptr},
        {"count as text reads as 0", R"({"header":"$USERNAME,$JF","count":"1","d0":"a,1"})", header, row},
        {"huge count ends at the rows present",
         R"({"header":"$USERNAME,$JF","count":4000000000,"d0":"a,1","d1":"b,2"})", L"<td>2</td><td>b</td>"},
        {"unknown key is its own caption, energy its word",
         R"({"header":"$USERNAME,$ENERGY,<x>","count":1,"d0":"a,9,z"})", L"<th>内力</th><th>&lt;x&gt;</th>"},
        {"row of the wrong type is skipped", R"({"header":"$USERNAME,$JF","count":2,"d0":5,"d1":"b,2"})",
         L"<tr><td>1</td><td>b</td><td>2</td></tr>"},
    };
    for (const Case& c : cases) {
        const std::wstring page = BuildRankingPage(Parse(c.list), Ranking(false));
        if (!c.expected)
            EXPECT_TRUE(page.empty()) << c.name;
        else
            EXPECT_TRUE(Contains(page, c.expected)) << c.name << "\n" << WideToUtf8(page);
        EXPECT_FALSE(Contains(page, c.absent)) << c.name << "\n" << WideToUtf8(page);
    }
}

TEST_F(Pages, RankingTabsLinkThePagesOfOneFolder)
{
    const Json::Value lists = Parse(R"([{"title":"积分"},{"title":"经验"},{"title":"<b>"}])");
    // One row per list, each holding a cell for every list. A list's own cell is bold, and the
    // others link to phb_s_1_<index>.html.
    const std::vector<std::wstring> rows = BuildRankingTabRows(lists, CScreenScale(96));
    ASSERT_EQ(rows.size(), 3u);
    // Cuts out the first cell, up to and including its "</td>", which has 5 characters.
    EXPECT_EQ(rows[0].substr(0, rows[0].find(L"</td>") + 5), L"<td align=\"right\" width=\"68\"><b>【积分】</b></td>");
    EXPECT_TRUE(Contains(rows[0], L"<td align=\"right\" width=\"68\">〖<a href=\"phb_s_1_1.html\">经验</a>〗</td>"));
    EXPECT_TRUE(Contains(rows[1], L"〖<a href=\"phb_s_1_0.html\">积分</a>〗"));
    EXPECT_TRUE(Contains(rows[1], L"<b>【经验】</b>"));
    EXPECT_TRUE(Contains(rows[2], L"width=\"82\"><b>【&lt;b&gt;】</b>"));  // 3 x 14 + 40
    // At 120 DPI: 2 x trunc(14 x 1.25) + trunc(40 x 1.25) = 34 + 50.
    EXPECT_TRUE(Contains(BuildRankingTabRows(lists, CScreenScale(120))[0], L"width=\"84\"><b>【积分】"));
}

TEST_F(Pages, RankingFilesAreWrittenWithTheirTabsAndTheDialogSize)
{
    TempFolder folder;
    const std::wstring path = Utf8ToWide(folder.Path() + "/");
    const std::string ranking = R"({"time":"08:00","width":0,"height":700,"list":[
        {"title":"积分","header":"$USERNAME,$JF","count":1,"d0":"ann,5"},
        {"title":"空","header":"$USERNAME","count":1,"d0":"x"}]})";
    // One file per list, named by its index in "list".
    const RankingPagesWritten written = WriteRankingPages(ranking, Ranking(false), path);
    ASSERT_EQ(written.files, (std::vector<std::wstring>{path + L"phb_s_1_0.html", path + L"phb_s_1_1.html"}));
    EXPECT_EQ(written.width, 1000);  // below 50: the default
    // The height of 700 is at least 50 and is kept.
    EXPECT_EQ(written.height, 700);
    const std::string first = TempFolder::Read(folder.File("phb_s_1_0.html"));
    // Each file starts with the UTF-8 byte order mark.
    EXPECT_EQ(first.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(first.find("<a href=\"phb_s_1_1.html\">空</a>"), std::string::npos);
    EXPECT_NE(first.find("生成时间: 08:00"), std::string::npos);
    // A list with fewer than two keys is an empty page file, still linked.
    EXPECT_EQ(TempFolder::Read(folder.File("phb_s_1_1.html")), "\xEF\xBB\xBF");

    // Text that is not JSON writes nothing.
    const RankingPagesWritten none = WriteRankingPages("not json", Ranking(false), path);
    EXPECT_TRUE(none.files.empty());
    // A folder that does not exist is not created, and no file is listed.
    const RankingPagesWritten unwritable =
        WriteRankingPages(ranking, Ranking(false), Utf8ToWide(folder.Path() + "/missing/"));
    EXPECT_TRUE(unwritable.files.empty());
    // Traced at 120 DPI: 800 times 1.25 is 1000.
    EXPECT_EQ(WriteRankingPages(R"({"width":800,"height":10,"list":[]})", Ranking(false, 120), path).width, 1000);
}

TEST_F(Pages, LevelTableRowsAndPlayTypes)
{
    // Rows are numbered as the level plus one. A level whose two base values match shows one
    // number, and otherwise "self:adversary". The top level, 9, gets one cell spanning five
    // columns that holds its base.
    const HtmlTable table = BuildLevelTable(m_Players, m_Data);
    EXPECT_EQ(table.header, L"<tr><th>等级</th><th>等级名称</th><th>起始分</th><th>底分</th><th>挑战资格分</th>"
                            L"<th>积分消耗</th><th>内力消耗</th><th>智能强度</th></tr>\n");
    EXPECT_EQ(table.rows,
              L"<tr><td>1.</td><td><b>新手</b></td><td>0</td><td>1</td><td>100</td><td>20</td><td>5</td><td>11</td></tr>"
              L"<tr><td>6.</td><td><b>高手</b></td><td>500</td><td>2:3</td><td>700</td><td>30</td><td>6</td><td></td></tr>"
              L"<tr><td>10.</td><td><b>宗师</b></td><td>900</td><td colspan='5'>4</td></tr>");
    // The three power columns show the table values under the level's AI fields 3, 4 and 7.
    const HtmlTable ai = BuildAiLevelTable(m_Players, m_Data);
    EXPECT_TRUE(Contains(ai.header, L"<th>对家牌力</th><th>上家牌力</th><th>下家牌力</th>"));
    EXPECT_TRUE(Contains(ai.rows, L"<tr><td>6.</td><td><b>高手</b></td><td>500</td><td>33</td><td>44</td><td>77</td></tr>"));

    const std::wstring dwlist = L"<style>body { overflow-y: hidden; font-size: <!-- WEBFONTSIZE -->px; }</style>"
                                L"<script>s();</script><table><!-- TABLEHEADER --><!-- TABLECONTENTS --></table>"
                                L"<!-- EXPLAIN -->";
    // Play type 1 fills in the explanation and keeps the overflow rule, at 12 pixels for 96 DPI.
    m_Data.m_PlayType = 1;
    std::wstring page = BuildLevelListPage(dwlist, m_Players, m_Data, CScreenScale(96));
    EXPECT_TRUE(Contains(page, L"说明: 参加挑战赛，如果有足够的内力，可以用内力消耗代替积分消耗。"));
    EXPECT_TRUE(Contains(page, L"overflow-y: hidden;"));
    EXPECT_TRUE(Contains(page, L"font-size: 12px"));
    EXPECT_TRUE(Contains(page, L"<th>智能强度</th>"));
    // Play type 0 removes the overflow rule and leaves the explanation marker in place; 12 times
    // 1.25 gives 15 pixels.
    m_Data.m_PlayType = 0;
    page = BuildLevelListPage(dwlist, m_Players, m_Data, CScreenScale(120));
    EXPECT_FALSE(Contains(page, L"overflow-y"));
    EXPECT_TRUE(Contains(page, L"<!-- EXPLAIN -->"));
    EXPECT_TRUE(Contains(page, L"font-size: 15px"));
    EXPECT_TRUE(Contains(page, L"<script>s();</script>"));
    // For an administrator the AI power columns appear and the script is dropped.
    m_Data.m_PlayType = 2;
    MakeAdmin();
    page = BuildLevelListPage(dwlist, m_Players, m_Data, CScreenScale(96));
    EXPECT_TRUE(Contains(page, L"<th>下家牌力</th>"));
    EXPECT_FALSE(Contains(page, L"<script>"));
}

TEST_F(Pages, MatchRowsLinkOnlyToSafeAddresses)
{
    const Json::Value matches = Parse(R"J({"proto":"singlematch","list":[
        {"matchid":7,"name":"春季赛","sponsor":"<b>棋社</b>","url":"iwhttp800x600://127.0.0.1/m?a=1&b=2",
         "sponsorurl":"https://example.org/s","playbegin":"09:00","playend":"18:00"},
        {"matchid":8,"name":"夏季赛","sponsor":"s","url":"javascript:alert(1)","sponsorurl":"",
         "playbegin":"b","playend":"e"}]})J");
    // The match whose id is the current 7 gets the marker after its name, and the ampersand in its
    // address is escaped. The second match's script address and empty sponsor address give no
    // links at all.
    EXPECT_EQ(BuildMatchRows(matches, 7),
              L"<tr><td>1.</td><td><a href=\"iwhttp800x600://127.0.0.1/m?a=1&amp;b=2\">春季赛"
              L"<font color=\"#0000FF\">[进行中]</font></a></td><td><a href=\"https://example.org/s\" "
              L"target=\"_blank\">&lt;b&gt;棋社&lt;/b&gt;</a></td><td>09:00</td><td>18:00</td></tr>"
              L"<tr><td>2.</td><td>夏季赛</td><td>s</td><td>b</td><td>e</td></tr>");
    // The template's two markers become the header row and 14 pixels.
    const std::wstring page = BuildMatchListPage(L"<!-- TABLEHEADER -->|<!-- WEBFONTSIZE -->", matches, 0, false,
                                                 CScreenScale(96));
    EXPECT_EQ(page, L"<tr><th>序号</th><th>比赛名(点击查看详情)</th><th>主办者</th><th>开始时间</th>"
                    L"<th>结束时间</th></tr>\n|14");
}

TEST_F(Pages, UserDetailsValues)
{
    struct Case {
        const char* name;
        const char* details;
        std::vector<std::wstring> parts;
    };
    // Traced from gamedata: wi3, lo1 and dr1 give 5 games and 60.0%, while the draws case, wi1 and
    // dr3, gives 50.0%. Both fit wins plus draws divided by 2 and cut, over all games: 3 of 5 and
    // 2 of 4. ex125 shows as 2, and playspeed 1234 as 1.234s.
    const Case cases[] = {
        {"win ratio, experience, play speed, tpc",
         R"({"uid":77,"username":"ann","ranking":12,"bestdw":9,"bestjf":950,"playspeed":1234,"tpc":7,
             "gamedata":"dw5jf520wi3lo1dr1ex125en40ac6am2jm30"})",
         {L"<title>用户详情</title>", L"<b>ann</b>", L"积分：</span><b>高手520分</b>", L"排名：</span><b>12</b>",
          L"内力：</span><b>40</b>", L"经验：</span><b>2</b>", L"<b>1.234s</b>", L"胜：\u3000</span><b>3</b>",
          L"胜率：</span><b>60.0%</b>", L"总计：</span><b>5</b>", L"纪录：</span><b>宗师950分</b>",
          L"月修炼：</span><b>2</b>", L"总修炼：</span><b>6</b>", L"月积分：</span><b>30</b>",
          L"今日对局：</span><b>7</b>", L"font-size:32px", L"font-size:20px", L"cellspacing='16'",
          L"color:#333333;"}},
        {"no games, no tpc", R"({"ranking":3,"gamedata":"dw5","tpc":null})",
         {L"胜率：</span><b>0.0%</b>", L"总计：</span><b>0</b>", L"<span style='color:#333333;'></span><b></b>"}},
        {"negative level: level 0, no rank", R"({"ranking":3,"gamedata":"dw-4jf9"})",
         {L"<b>新手9分</b>", L"<b>无排名</b>"}},
        {"level 0: no rank, whatever the server sent", R"({"ranking":2,"gamedata":"dw0jf5wi1"})",
         {L"<b>新手5分</b>", L"排名：</span><b>无排名</b>"}},
        {"level 256 looks up level 0", R"({"ranking":3,"gamedata":"dw256"})", {L"<b>新手0分</b>", L"<b>3</b>"}},
        {"unknown level prints the whole value", R"({"gamedata":"dw300","bestdw":-2,"bestjf":1})",
         {L"<b>[DW:300]0分</b>", L"<b>[DW:-2]1分</b>"}},
        {"draws count half", R"({"gamedata":"wi1lo0dr3"})", {L"<b>50.0%</b>"}},
        {"a name with markup and a placeholder stays as typed",
         R"({"username":"<i>$ENERGY$</i>","gamedata":"en5"})",
         {L"<b>&lt;i&gt;$ENERGY$&lt;/i&gt;</b>", L"内力：</span><b>5</b>"}},
    };
    // In the level cases, 256 finds level 0's name yet keeps the rank, while a plain 0 or a
    // negative level gives no rank. 300 finds no level, so the whole number is printed.
    for (const Case& c : cases) {
        const std::wstring page =
            BuildUserDetailsPage(Parse(c.details), UserDetailsContext{m_Players, L"内力", false, CScreenScale(96)});
        for (const std::wstring& part : c.parts)
            EXPECT_TRUE(Contains(page, part)) << c.name << ": " << WideToUtf8(part) << "\n" << WideToUtf8(page);
    }
    // At 120 DPI the sizes grow by 1.25: the font from 32 to 40 pixels and the spacing from 16 to
    // 20.
    const std::wstring admin = BuildUserDetailsPage(Parse(R"({"uid":77})"),
                                                    UserDetailsContext{m_Players, L"内力", true, CScreenScale(120)});
    EXPECT_TRUE(Contains(admin, L"<title>用户详情 - uid:77</title>"));
    EXPECT_TRUE(Contains(admin, L"font-size:40px"));
    EXPECT_TRUE(Contains(admin, L"cellspacing='20'"));
    // The path is the given folder, a fixed subfolder, and the uid after "u".
    EXPECT_EQ(UserDetailsPath(L"/d/", 12345), L"/d/kavrelL/userdetails_u12345");
}
