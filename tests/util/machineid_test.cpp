/*
 * Tests how machine ids are made and kept. NewGuidText must give braced text of a fixed shape and
 * a new value on each call. GetMachineGuid stores its id in guid.dat in the data folder on the
 * first call and returns the same id afterwards. Whether an existing file's content is kept or
 * replaced depends only on its shape. Each test works in its own TempHome, so the file lives in a
 * throwaway folder.
 */
#include "util/machineid.h"

#include "temp_home.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

bool HasIdShape(const std::wstring& id)
{
    // The whole id must match, braces included, 38 characters in all. The third group accepts only
    // lowercase hex and the other groups only uppercase, so
    // "{01234567-89AB-cdef-0123-456789ABCDEF}" matches.
    static const std::wregex shape(LR"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
    return std::regex_match(id, shape);
}

TEST(MachineId, NewIdsHaveTheFixedShapeAndDiffer)
{
    const std::wstring first = NewGuidText();
    // On failure only the length is streamed, which shows at once whether the text has the
    // expected 38 characters.
    EXPECT_TRUE(HasIdShape(first)) << first.size();
    EXPECT_NE(NewGuidText(), first);
}

TEST(MachineId, MadeOnceThenKeptAcrossCalls)
{
    TempHome home;
    const std::wstring id = GetMachineGuid();
    EXPECT_TRUE(HasIdShape(id));
    // The id is narrowed one character at a time to compare it with the file bytes, which is exact
    // for ids of this shape since all their characters are ASCII.
    EXPECT_EQ(TempHome::ReadBytes(home.dataFolder() + "guid.dat"), std::string(id.begin(), id.end()));
    EXPECT_EQ(GetMachineGuid(), id);
}

TEST(MachineId, KeptOrReplacedByItsShape)
{
    const std::string valid = "{01234567-89AB-cdef-0123-456789ABCDEF}";
    struct Case {
        const char* name;
        std::string content;
        bool kept;
        std::string expected;
    };
    // The cases show that a file is kept when it is exactly 38 characters framed by braces, with
    // or without a leading UTF-8 mark, and whatever lies inside. Anything else, including an empty
    // file, is replaced by a fresh id.
    const Case cases[] = {
        {"valid id kept", valid, true, valid},
        {"valid id with a UTF-8 mark", "\xEF\xBB\xBF" + valid, true, valid},
        {"inner characters are not examined", "{" + std::string(36, 'z') + "}", true, "{" + std::string(36, 'z') + "}"},
        {"37 characters replaced", valid.substr(1), false, ""},
        {"38 characters without braces replaced", "(" + valid.substr(1, 36) + ")", false, ""},
        {"empty file replaced", "", false, ""},
    };
    for (const Case& c : cases) {
        TempHome home;
        const std::string path = home.dataFolder() + "guid.dat";
        TempHome::WriteBytes(path, c.content);
        const std::wstring id = GetMachineGuid();
        if (c.kept) {
            EXPECT_EQ(id, std::wstring(c.expected.begin(), c.expected.end())) << c.name;
            // A kept file is not rewritten: a file with a UTF-8 mark still has the mark on disk,
            // while the returned id lacks it.
            EXPECT_EQ(TempHome::ReadBytes(path), c.content) << c.name;
        } else {
            EXPECT_TRUE(HasIdShape(id)) << c.name;
            // A replaced file holds exactly the new id, with no mark and no newline.
            EXPECT_EQ(TempHome::ReadBytes(path), std::string(id.begin(), id.end())) << c.name;
        }
    }
}

}  // namespace
