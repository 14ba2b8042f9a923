// The main window's pure helpers: placement, command line, the login file's
// placement keyword, the screen scale and the chat panel's height.

#include "client/main/CommandLine.h"
#include "client/main/LoginFileAlign.h"
#include "client/main/ScreenScale.h"
#include "client/main/WindowPlacement.h"
#include "tests/client/main/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

// The area starts at (10, 20) and is 1365 by 767. Halving the odd height gives 383, so the lower
// row starts at 20 + 383 = 403 and one pixel row at the bottom belongs to neither half.
TEST(WindowPlacement, EachCodeTakesItsPartOfTheWorkArea)
{
    // An odd width: the halves are 682 and the right half starts at L + 682.
    const PlacementRect area{10, 20, 1365, 767};
    struct Case {
        int code;
        PlacementRect bounds;
        bool maximized;
    };
    // Codes 0..8 are whole area, left, right, top, bottom, left-top, right-bottom, left-bottom and
    // right-top; only code 0 is maximized, and it keeps the full 1365 by 767.
    const Case cases[] = {
        {0, {10, 20, 1365, 767}, true},   {1, {10, 20, 682, 767}, false},  {2, {692, 20, 682, 767}, false},
        {3, {10, 20, 1365, 383}, false},  {4, {10, 403, 1365, 383}, false}, {5, {10, 20, 682, 383}, false},
        {6, {692, 403, 682, 383}, false}, {7, {10, 403, 682, 383}, false}, {8, {692, 20, 682, 383}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const WindowPlacement placement = PlaceWindowInWorkArea(c.code, area);
        ASSERT_TRUE(placement.bounds.has_value());
        EXPECT_EQ(*placement.bounds, c.bounds);
        EXPECT_EQ(placement.maximized, c.maximized);
    }
    // Outside 0..8 only the normal state is restored.
    const WindowPlacement other = PlaceWindowInWorkArea(9, area);
    EXPECT_FALSE(other.bounds.has_value());
    EXPECT_FALSE(other.maximized);
}

// Only the exact lower-case keyword counts: a change of case, a leading space, the empty name and
// an unknown word give no code, while both full and fullscreen give 0.
TEST(WindowPlacement, KeywordsMatchExactly)
{
    EXPECT_EQ(PlacementCodeFromName("full"), 0);
    EXPECT_EQ(PlacementCodeFromName("fullscreen"), 0);
    EXPECT_EQ(PlacementCodeFromName("righttop"), 8);
    EXPECT_EQ(PlacementCodeFromName("leftbottom"), 7);
    for (const char* none : {"LEFT", "Left", " left", "", "center"})
        EXPECT_FALSE(PlacementCodeFromName(none).has_value()) << none;
}

// The data folder is /d/quenlo/ and the program folder /p/; the lambda answers existence from each
// case's set of paths, so no disk is touched. A replay is tried as given and then under
// kavrelL/save/ of the data folder, a login file as given and then under the program folder.
TEST(CommandLine, ReplayAndLoginFilesAreFoundWhereThePartsLookForThem)
{
    const std::wstring data = L"/d/quenlo/";
    const std::wstring program = L"/p/";
    struct Case {
        const char* name;
        std::wstring argument;
        std::set<std::wstring> files;
        std::wstring replay;
        std::wstring login;
    };
    // Names like x.sjs, or with .qns anywhere in them, are replays, .json names are login files,
    // and a.qns.json is both. The last case expects no login file although /p/a.qns.json exists,
    // so a failed replay lookup keeps the login lookup from finding it.
    const Case cases[] = {
        {"replay in the working folder", L"x.sjs", {L"x.sjs"}, L"x.sjs", L""},
        {"replay only in the save folder", L"x.sjs", {L"/d/quenlo/kavrelL/save/x.sjs"},
         L"/d/quenlo/kavrelL/save/x.sjs", L""},
        {"packed replay named anywhere in the text", L"x.qns.bak", {L"x.qns.bak"}, L"x.qns.bak", L""},
        {"replay found nowhere", L"x.sjs", {}, L"", L""},
        {"login file as given", L"me.json", {L"me.json"}, L"", L"me.json"},
        {"login file in the program folder", L"me.json", {L"/p/me.json"}, L"", L"/p/me.json"},
        {"a name that is both a replay and a login file", L"a.qns.json",
         {L"a.qns.json", L"/p/a.qns.json"}, L"a.qns.json", L"a.qns.json"},
        {"replay and login name missing as a replay: prefixed before the login test", L"a.qns.json",
         {L"/p/a.qns.json"}, L"", L""},
        {"neither kind", L"readme.txt", {L"readme.txt"}, L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLineFiles files = ResolveCommandLineArgument(
            c.argument, data, program, [&](const std::wstring& path) { return c.files.count(path) != 0; });
        EXPECT_EQ(files.replayFile, c.replay);
        EXPECT_EQ(files.loginFile, c.login);
    }
    // FileNamePart keeps what follows the last slash and returns a bare name unchanged.
    EXPECT_EQ(FileNamePart(L"/d/quenlo/kavrelL/save/12-34-1.qns"), L"12-34-1.qns");
    EXPECT_EQ(FileNamePart(L"x.sjs"), L"x.sjs");
}

TEST(CommandLine, TheFileSystemIsAskedForRegularFiles)
{
    TempFolder folder;
    TempFolder::Write(folder.File("me.json"), "{}");
    // The temporary path is widened char by char and given a trailing slash, since the expected
    // login path is the program folder and the name joined directly.
    const std::wstring program = std::wstring(folder.Path().begin(), folder.Path().end()) + L"/";
    // The data folder does not exist, so only the program-folder lookup can succeed.
    EXPECT_EQ(ResolveCommandLineArgument(L"me.json", L"/nonexistent/", program).loginFile, program + L"me.json");
    // A folder is no file.
    std::filesystem::create_directory(folder.File("dir.json"));
    EXPECT_EQ(ResolveCommandLineArgument(L"dir.json", L"/nonexistent/", program).loginFile, L"");
}

TEST(LoginFileAlign, OnlyATextAlignOfAnObjectRootPlacesTheWindow)
{
    TempFolder folder;
    struct Case {
        const char* name;
        std::string content;
        std::string align;
    };
    // A leading UTF-8 byte-order mark is skipped; an array root, a non-text align, a missing key,
    // text that is not JSON and anything after the object all give an empty result.
    const Case cases[] = {
        {"text", R"({"align":"righttop","username":"u"})", "righttop"},
        {"with a byte-order mark", "\xEF\xBB\xBF{\"align\":\"left\"}", "left"},
        {"array root", R"([{"align":"left"}])", ""},
        {"number", R"({"align":3})", ""},
        {"object", R"({"align":{"x":"left"}})", ""},
        {"no align", R"({"username":"u"})", ""},
        {"not JSON", "align=left", ""},
        {"trailing garbage", R"({"align":"left"} x)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case rewrites the same file, so each read sees only that case's content.
        const std::string path = folder.File("login.json");
        TempFolder::Write(path, c.content);
        EXPECT_EQ(ReadLoginFileAlign(std::wstring(path.begin(), path.end())), c.align);
    }
    EXPECT_EQ(ReadLoginFileAlign(L"/nonexistent/login.json"), "");
}

TEST(ScreenScale, NinetySixDpiLeavesSizesAloneAndOneFortyFourScalesByOneAndAHalf)
{
    const CScreenScale normal(96);
    EXPECT_FALSE(normal.IsDpiScaled());
    EXPECT_EQ(normal.Scale(70), 70);
    const CScreenScale scaled(144);
    EXPECT_TRUE(scaled.IsDpiScaled());
    EXPECT_EQ(scaled.Scale(70), 105);
    EXPECT_EQ(scaled.Scale(22), 33);
    // Truncated toward zero.
    EXPECT_EQ(CScreenScale(120).Scale(57), 71);
}

// Heights below 800 take a quarter and from 800 a third, truncated: 799 / 4 = 199, 688 / 4 = 172
// and 800 / 3 = 266.
TEST(ScreenScale, TheChatPanelIsAQuarterBelow800AndAThirdFrom800)
{
    EXPECT_EQ(ChatPanelHeight(799), 199);
    EXPECT_EQ(ChatPanelHeight(800), 266);
    EXPECT_EQ(ChatPanelHeight(688), 172);
}
