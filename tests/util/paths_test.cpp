/*
 * Tests the path helpers. The data and config folders come from the XDG variables or from HOME.
 * The tests also cover the parts of the executable's own path, which game-areas file is chosen,
 * how asset paths are resolved despite backslashes and case, which child names are accepted and
 * how nested folders are created. TempHome redirects the XDG variables for each test, and the test
 * that changes HOME puts it back at its end.
 */
#include "util/files.h"
#include "util/paths.h"
#include "util/textconv.h"

#include "temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

TEST(Paths, DataFolderIsCreatedWholeUnderXdgDataHome)
{
    TempHome home;
    ::setenv("XDG_DATA_HOME", (home.root() + "/deep/er/data").c_str(), 1);
    // The data folder lies three levels below the temporary root, none of which exist yet, so this
    // call must create every missing level.
    const std::wstring folder = GetAppDataFolder();
    EXPECT_EQ(WideToUtf8(folder), home.root() + "/deep/er/data/quenlo/");
    EXPECT_TRUE(std::filesystem::is_directory(WideToUtf8(folder)));
}

TEST(Paths, FoldersFallBackToTheHomeFolder)
{
    TempHome home;
    const char* savedHome = std::getenv("HOME");
    // The old HOME is copied into a string before setenv runs, because setenv may invalidate the
    // pointer getenv returned.
    const std::string oldHome = savedHome ? savedHome : "";
    ::setenv("HOME", home.root().c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    // With XDG_DATA_HOME unset and a relative XDG_CONFIG_HOME, both folders fall back to the
    // standard places under HOME, so a relative XDG value counts as unset.
    EXPECT_EQ(WideToUtf8(GetAppDataFolder()), home.root() + "/.local/share/quenlo/");
    EXPECT_EQ(GetConfigFolder(), home.root() + "/.config/quenlo/");
    ::setenv("HOME", oldHome.c_str(), 1);
}

TEST(Paths, ModulePathNamesThisProgram)
{
    const std::string path = WideToUtf8(GetModulePath());
    // The expected path is canonical, so GetModulePath must give the resolved executable path and
    // not a symlink.
    EXPECT_EQ(path, std::filesystem::canonical("/proc/self/exe").string());
    EXPECT_EQ(WideToUtf8(GetModuleFolder()), std::filesystem::path(path).parent_path().string() + "/");
    // The base name is the executable's name without its folder, which for this test binary is
    // util_tests.
    EXPECT_EQ(GetModuleBaseName(), L"util_tests");
}

TEST(Paths, GameAreasFileChoice)
{
    TempHome home;
    const std::string program = home.root() + "/program/";
    const std::string data = home.dataFolder();
    const std::string force = program + "gameareas_force.json";
    const std::string downloaded = data + "kavrelL/gameareas.json";
    const std::string shipped = program + "gameareas.json";
    // Both folders go in as wide text with trailing slashes, and the choice comes back converted
    // to UTF-8 for comparing.
    auto choose = [&] { return WideToUtf8(ChooseGameAreasPath(Utf8ToWide(program), Utf8ToWide(data))); };

    // The order of preference is the forced file in the program folder, then the downloaded file
    // under kavrelL in the data folder, then the shipped file. Each step adds the next file up.
    EXPECT_EQ(choose(), shipped) << "the shipped list is the last resort, existing or not";
    TempHome::WriteBytes(shipped, "{}");
    EXPECT_EQ(choose(), shipped);
    TempHome::WriteBytes(downloaded, "{}");
    EXPECT_EQ(choose(), downloaded);
    TempHome::WriteBytes(force, "{}");
    EXPECT_EQ(choose(), force) << "the forced list wins over the downloaded one";

    std::filesystem::remove(downloaded);
    // With the downloaded copy removed and TempHome's data folder in use, GetGameAreasPath picks a
    // file in the module folder. rfind from position 0 is a prefix test.
    EXPECT_EQ(WideToUtf8(GetGameAreasPath()).rfind(WideToUtf8(GetModuleFolder()), 0), 0u);
}

TEST(Paths, AssetPathsResolveSeparatorsAndCase)
{
    TempHome home;
    TempHome::WriteBytes(home.root() + "/Pai/BtnStart_Normal.png", "png");
    TempHome::WriteBytes(home.root() + "/common/beep.wav", "wav");
    struct Case {
        const char* name;
        std::string spelled;
        std::string resolved;
    };
    // Backslashes become slashes, doubled separators collapse, and each part is matched to an
    // existing entry regardless of case. Parts that do not exist keep their spelling, as "pai"
    // shows.
    const Case cases[] = {
        {"exact", home.root() + "/common/beep.wav", home.root() + "/common/beep.wav"},
        {"backslashes", home.root() + "\\common\\beep.wav", home.root() + "/common/beep.wav"},
        {"other case", home.root() + "\\pai\\btnstart_normal.PNG", home.root() + "/Pai/BtnStart_Normal.png"},
        {"double separator", home.root() + "/\\common\\beep.wav", home.root() + "/common/beep.wav"},
        {"missing keeps the spelling", home.root() + "\\pai\\none.png", home.root() + "/pai/none.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveAssetPath(c.spelled), c.resolved) << c.name;
    // A relative asset path is resolved against the module folder.
    EXPECT_EQ(ResolveAssetPath("sounds\\x.wav"), WideToUtf8(GetModuleFolder()) + "sounds/x.wav");
}

TEST(Paths, SafeChildPathAcceptsOnlyPlainNames)
{
    struct Case {
        std::string name;
        bool accepted;
    };
    // Only one plain name is accepted: a name that is empty, "." or "..", or that holds a slash,
    // backslash, colon or NUL, is refused. Dots inside a name and non-ASCII text are fine, and
    // backslashes in the base become slashes.
    const Case cases[] = {
        {"page.html", true}, {"a..b.html", true}, {"排行.html", true},
        {"", false}, {".", false}, {"..", false}, {"../x", false}, {"sub/x", false}, {"sub\\x", false},
        {"/etc/passwd", false}, {"C:x", false}, {"c:\\x", false}, {std::string("a\0b", 3), false},
    };
    for (const Case& c : cases) {
        std::optional<std::string> path = SafeChildPath("/base\\folder", c.name);
        EXPECT_EQ(path.has_value(), c.accepted) << c.name;
        if (path) {
            EXPECT_EQ(*path, "/base/folder/" + c.name);
        }
    }
    // A base that already ends in a slash gets no second one.
    EXPECT_EQ(SafeChildPath("/base/", "x"), "/base/x");
}

TEST(Paths, CreateFoldersMakesEveryParent)
{
    TempHome home;
    EXPECT_TRUE(CreateFolders(home.root() + "/a/b/c/"));
    EXPECT_TRUE(std::filesystem::is_directory(home.root() + "/a/b/c"));
    TempHome::WriteBytes(home.root() + "/file", "x");
    // Creation fails when a part of the path is an existing file.
    EXPECT_FALSE(CreateFolders(home.root() + "/file/sub"));
}

}  // namespace
