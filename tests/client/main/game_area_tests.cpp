/*
 * Checks how CGameArea turns a JSON area list, given as text or as a file, into the areas and
 * server settings its getters report. Every failed or area-less load ends in the same single
 * built-in area with default lobby and update servers, and ExpectBuiltIn checks that result in one
 * place. A good load replaces all of it key by key. Keys of the wrong JSON type count as missing,
 * a lobby port counts only beside a usable lobby host, and any index outside the list gets a fixed
 * empty value from each getter.
 */
#include <gtest/gtest.h>

#include "client/main/CGameArea.h"
#include "tests/client/main/TempFolder.h"
#include "util/textconv.h"

namespace {

// ASSERT_EQ here returns from this helper only, not from the calling test, so a wrong count skips
// the index-0 checks while the caller's loop goes on to its next text.
void ExpectBuiltIn(const CGameArea& areas)
{
    ASSERT_EQ(areas.GetCount(), 1);
    EXPECT_EQ(areas.GetCaption(0), L"本地服务器");
    EXPECT_EQ(areas.GetHost(0), "127.0.0.1");
    EXPECT_EQ(areas.GetPort(0), 6310);
    EXPECT_EQ(areas.GetBgText(0), L"欢迎来到Tessoran");
    EXPECT_EQ(areas.GetBgTextFontName(0), L"楷体");
    EXPECT_EQ(areas.GetBgTextFontColor(0), 0x7FFFFFFF);
    EXPECT_EQ(areas.GetBgTextFontSize(0), -15);
    EXPECT_EQ(areas.GetTimestamp(), 0);
    EXPECT_EQ(areas.GetAnonymousHost(), "");
    EXPECT_EQ(areas.GetLobbyHost(), "127.0.0.1");
    EXPECT_EQ(areas.GetLobbyPort(), 3300);
    EXPECT_EQ(areas.GetUpdateHost(), "127.0.0.1");
    EXPECT_EQ(areas.GetUpdatePort(), 3100);
    EXPECT_EQ(areas.GetButtonSelected(), L" \u25C6 ");
    EXPECT_EQ(areas.GetButtonUnselected(), L" \u3000 ");
    EXPECT_EQ(areas.GetButtonColor(), 0x008000);
}

}  // namespace

TEST(CGameArea, TextsWithoutAreasGiveTheBuiltInList)
{
    // Each text fails in its own way: empty, not JSON, an array root, an empty area array, keys
    // beside an empty array, no areas key, areas as an object, and cut-off JSON. The fifth and
    // sixth show the whole load is dropped, because their timestamp, anonymous host and update
    // server never appear.
    const wchar_t* texts[] = {
        L"",
        L"not json",
        L"[1,2]",
        L"{\"areas\": []}",
        L"{\"timestamp\": 9, \"anonymous_host\": \"h\", \"areas\": []}",
        L"{\"timestamp\": 9, \"update_host\": \"u\", \"update_port\": 1}",
        L"{\"areas\": {\"caption\": \"x\"}}",
        L"{\"areas\": [{\"caption\": \"x\"}",  // truncated
    };
    for (const wchar_t* text : texts) {
        SCOPED_TRACE(WideToUtf8(text));
        CGameArea areas;
        areas.LoadJson(text);
        ExpectBuiltIn(areas);
    }
    // A fresh list holds the built-in area; the default servers come with
    // a load.
    CGameArea fresh;
    ASSERT_EQ(fresh.GetCount(), 1);
    EXPECT_EQ(fresh.GetCaption(0), L"本地服务器");
    EXPECT_EQ(fresh.GetUpdateHost(), "");
    TempFolder folder;
    // The folder is new and never written to, so this file does not exist, and a missing file must
    // end like a failed parse.
    CGameArea missing;
    missing.LoadFile(Utf8ToWide(folder.File("gameareas.json")));
    ExpectBuiltIn(missing);
}

TEST(CGameArea, AFullListIsReadKeyByKey)
{
    TempFolder folder;
    std::string path = folder.File("gameareas.json");
    // The file starts with the UTF-8 byte order mark, which LoadFile must get past. An unknown
    // key, a third area that repeats the first caption, and an area with only a port must not stop
    // the load, and all three areas are kept.
    TempFolder::Write(path, "\xEF\xBB\xBF"
                            R"({"timestamp": 1700000000123, "buttoncolor": 4294967295, "buttonbold": true,
        "buttonselected": "> ", "buttonunselected": "  ",
        "anonymous_host": "guest.example", "anonymous_port": 7000,
        "lobby_host": "lobby.example", "lobby_port": 4000,
        "update_host": "update.example", "update_port": 4100,
        "extra": 1,
        "areas": [
          {"caption": "一区", "hint": "h", "host": "10.0.0.1", "port": 6311, "url": "u",
           "bgtext": "背景", "bgtext_fontname": "", "bgtext_fontcolor": 4278190335, "bgtext_fontsize": 20},
          {"caption": "二区", "host": "b.example", "port": 6312},
          {"caption": "一区", "port": 1}
        ]})");
    CGameArea areas;
    areas.LoadFile(Utf8ToWide(path));
    ASSERT_EQ(areas.GetCount(), 3);
    EXPECT_EQ(areas.GetTimestamp(), 1700000000123);
    // 4294967295 is 0xFFFFFFFF; held in a 32-bit int, its bits read back as -1.
    EXPECT_EQ(areas.GetButtonColor(), -1);
    EXPECT_TRUE(areas.IsButtonBold());
    EXPECT_EQ(areas.GetButtonSelected(), L"> ");
    EXPECT_EQ(areas.GetAnonymousHost(), "guest.example");
    EXPECT_EQ(areas.GetAnonymousPort(), 7000);
    EXPECT_EQ(areas.GetLobbyHost(), "lobby.example");
    EXPECT_EQ(areas.GetLobbyPort(), 4000);
    EXPECT_EQ(areas.GetUpdatePort(), 4100);
    EXPECT_EQ(areas.GetCaption(0), L"一区");
    EXPECT_EQ(areas.GetHint(0), L"h");
    EXPECT_EQ(areas.GetUrl(0), L"u");
    EXPECT_EQ(areas.GetBgText(0), L"背景");
    EXPECT_EQ(areas.GetBgTextFontName(0), L"");  // given empty: stays empty
    // 4278190335 is 0xFF0000FF, above INT_MAX, so it comes back as that bit pattern in a signed
    // int.
    EXPECT_EQ(areas.GetBgTextFontColor(0), static_cast<int>(0xFF0000FFu));
    EXPECT_EQ(areas.GetBgTextFontSize(0), 20);
    // A missing font name and colour take per-area defaults, while a missing bgtext stays empty.
    EXPECT_EQ(areas.GetBgTextFontName(1), L"楷体");  // missing: the default
    EXPECT_EQ(areas.GetBgTextFontColor(1), 0x7FFFFFFF);
    EXPECT_EQ(areas.GetBgText(1), L"");
    EXPECT_EQ(areas.FindArea(L"一区"), 0);  // the first of two equal captions
    EXPECT_EQ(areas.FindArea(L"二区"), 1);
    EXPECT_EQ(areas.FindArea(L"三区"), -1);
    EXPECT_EQ(areas.GetHost(1), "b.example");
    // The index just past the end, a negative index and a very large one all give the same empty
    // values.
    for (int index : {-1, 3, 1 << 30}) {
        EXPECT_EQ(areas.GetPort(index), -1);
        EXPECT_EQ(areas.GetHost(index), "");
        EXPECT_EQ(areas.GetCaption(index), L"");
        EXPECT_EQ(areas.GetBgTextFontColor(index), 0);
        EXPECT_EQ(areas.GetBgTextFontSize(index), 0);
    }
}

TEST(CGameArea, PortsNeedTheirHostsAndWrongTypesCountAsMissing)
{
    struct Case {
        const wchar_t* text;
        std::string lobbyHost;
        int lobbyPort;
        int areaPort;
        std::wstring caption;
        int fontColor;
    };
    // The first three cases drop lobby_port 4000 because lobby_host is missing, empty or a number,
    // which leaves the default host and 3300. With host l, the string port gives 0 rather than
    // 3300. A numeric or null caption gives an empty caption, port x or 2.5 gives 0, and font
    // colour -1 or an object keeps the default. The bare 7 still makes one area. 4294967297 is
    // 2^32 + 1, and both port and colour read back as 1.
    const Case cases[] = {
        {L"{\"lobby_port\": 4000, \"areas\": [{\"caption\": \"a\", \"port\": 5}]}", "127.0.0.1", 3300, 5, L"a",
         0x7FFFFFFF},
        {L"{\"lobby_host\": \"\", \"lobby_port\": 4000, \"areas\": [{\"caption\": \"a\", \"port\": 5}]}", "127.0.0.1",
         3300, 5, L"a", 0x7FFFFFFF},
        {L"{\"lobby_host\": 12, \"lobby_port\": 4000, \"areas\": [{\"caption\": \"a\", \"port\": 5}]}", "127.0.0.1",
         3300, 5, L"a", 0x7FFFFFFF},
        {L"{\"lobby_host\": \"l\", \"lobby_port\": \"4000\", \"areas\": [{\"caption\": \"a\", \"port\": 5}]}", "l", 0,
         5, L"a", 0x7FFFFFFF},
        {L"{\"areas\": [{\"caption\": 5, \"port\": \"x\", \"bgtext_fontcolor\": -1}]}", "127.0.0.1", 3300, 0, L"",
         0x7FFFFFFF},
        {L"{\"areas\": [{\"caption\": null, \"port\": 2.5, \"bgtext_fontcolor\": {}}]}", "127.0.0.1", 3300, 0, L"",
         0x7FFFFFFF},
        {L"{\"areas\": [7]}", "127.0.0.1", 3300, 0, L"", 0x7FFFFFFF},
        {L"{\"areas\": [{\"caption\": \"a\", \"port\": 4294967297, \"bgtext_fontcolor\": 4294967297}]}", "127.0.0.1",
         3300, 1, L"a", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.text));
        CGameArea areas;
        areas.LoadJson(c.text);
        ASSERT_EQ(areas.GetCount(), 1);
        EXPECT_EQ(areas.GetLobbyHost(), c.lobbyHost);
        EXPECT_EQ(areas.GetLobbyPort(), c.lobbyPort);
        EXPECT_EQ(areas.GetPort(0), c.areaPort);
        EXPECT_EQ(areas.GetCaption(0), c.caption);
        EXPECT_EQ(areas.GetBgTextFontColor(0), c.fontColor);
    }
}
