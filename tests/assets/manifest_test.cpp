/*
 * Unit tests of CAssetManifest parsing. The input is tab-separated lines of path, kind, width,
 * height, recipe and a final field split on '|' into arguments. The tests cover skipped comment
 * and blank lines, and per-line rejections whose error names the line and a reason. They also
 * cover duplicate paths, empty lists and unreadable files.
 */
#include "assetmanifest.h"

#include <gtest/gtest.h>

TEST(AssetManifest, ReadsEntriesAndSkipsCommentsAndBlankLines)
{
    CAssetManifest manifest;
    ASSERT_TRUE(manifest.Parse("# comment\n"
                               "\n"
                               "images/a.png\timage\t20\t10\tfelt\tgreen\r\n"
                               "sounds/b.wav\tsound\t-\t-\teffect\tbeep\n"
                               "templates/c.html\tpage\t-\t-\tcopy\ttemplates/c.html|<!-- X -->|<!-- Y -->\n"
                               "box/line.png\timage\t128\t1\tboxline\t\n"))
        << manifest.GetError();
    const auto& entries = manifest.GetEntries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].m_Path, "images/a.png");
    EXPECT_EQ(entries[0].m_Width, 20);
    EXPECT_EQ(entries[0].m_Height, 10);
    EXPECT_EQ(entries[0].m_Line, 3);
    EXPECT_EQ(entries[0].Argument(0), "green");
    EXPECT_TRUE(entries[1].IsSound());
    // The last field splits on '|' into three arguments, the first being the path itself.
    EXPECT_EQ(entries[2].m_Arguments, (std::vector<std::string>{"templates/c.html", "<!-- X -->", "<!-- Y -->"}));
    // An empty last field gives no arguments, and Argument past the end yields an empty string
    // rather than failing.
    EXPECT_TRUE(entries[3].m_Arguments.empty());
    EXPECT_EQ(entries[3].Argument(5), "");
}

TEST(AssetManifest, RejectsBadLinesNamingTheLineAndKeepsNothing)
{
    struct Case {
        const char* name;
        const char* line;
        const char* why;
    };
    const Case cases[] = {
        {"too_few_fields", "a.png\timage\t1\t1", "6 tab-separated"},
        {"parent_folder", "../a.png\timage\t1\t1\tfelt\tgreen", "plain relative"},
        {"absolute_path", "/a.png\timage\t1\t1\tfelt\tgreen", "plain relative"},
        {"backslash", "pai\\a.png\timage\t1\t1\tfelt\tgreen", "plain relative"},
        {"empty_component", "pai//a.png\timage\t1\t1\tfelt\tgreen", "plain relative"},
        {"unknown_kind", "a.png\tpicture\t1\t1\tfelt\tgreen", "unknown kind"},
        {"image_without_size", "a.png\timage\t-\t-\tfelt\tgreen", "positive width"},
        {"image_zero_width", "a.png\timage\t0\t5\tfelt\tgreen", "positive width"},
        {"image_size_not_number", "a.png\timage\t12px\t5\tfelt\tgreen", "positive width"},
        {"sound_with_size", "a.wav\tsound\t1\t1\teffect\tbeep", "only an image"},
        {"empty_recipe", "a.wav\tsound\t-\t-\t\tbeep", "recipe is empty"},
    };
    for (const Case& c : cases) {
        CAssetManifest manifest;
        // Each bad line follows one valid line. The error must therefore point at the second line,
        // and the valid first entry must not survive a failed parse.
        const std::string text = std::string("ok.png\timage\t4\t4\tfelt\tgreen\n") + c.line + "\n";
        EXPECT_FALSE(manifest.Parse(text)) << c.name;
        EXPECT_TRUE(manifest.GetEntries().empty()) << c.name;
        EXPECT_NE(manifest.GetError().find("line 2"), std::string::npos) << c.name << ": " << manifest.GetError();
        // why is a fragment of the expected error text, matched by substring.
        EXPECT_NE(manifest.GetError().find(c.why), std::string::npos) << c.name << ": " << manifest.GetError();
    }
}

TEST(AssetManifest, RejectsDuplicatePathsAndEmptyLists)
{
    CAssetManifest manifest;
    // A repeated path is rejected even though its arguments differ.
    EXPECT_FALSE(manifest.Parse("a.png\timage\t4\t4\tfelt\tgreen\na.png\timage\t4\t4\tfelt\tteal\n"));
    EXPECT_NE(manifest.GetError().find("listed twice"), std::string::npos);
    // The same object is reused. A text holding only a comment parses to no entries and fails.
    EXPECT_FALSE(manifest.Parse("# only a comment\n"));
    // A missing file fails with a message containing "cannot read".
    EXPECT_FALSE(manifest.Load("/nonexistent/manifest.tsv"));
    EXPECT_NE(manifest.GetError().find("cannot read"), std::string::npos);
}
