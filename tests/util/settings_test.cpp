/*
 * Tests settings kept as a JSON object in settings.json under XDG_CONFIG_HOME's quenlo folder. It
 * covers round trips with overwriting and non-ASCII keys, how scalar values read back, and that a
 * malformed file or one that is not an object is neither read nor replaced.
 */
#include "util/settings.h"

#include "temp_home.h"

#include <gtest/gtest.h>

namespace {

TEST(Settings, WrittenValuesReadBack)
{
    TempHome home;
    EXPECT_EQ(ReadSetting("TlsCaFile"), std::nullopt);
    ASSERT_TRUE(WriteSetting("TlsCaFile", "/etc/tessoran/ca.pem"));
    ASSERT_TRUE(WriteSetting("名字", "值"));
    // Writing an existing key replaces its value, while the other key written in between survives.
    ASSERT_TRUE(WriteSetting("TlsCaFile", "/other.pem"));
    EXPECT_EQ(ReadSetting("TlsCaFile"), "/other.pem");
    EXPECT_EQ(ReadSetting("名字"), "值");
    EXPECT_EQ(ReadSetting("missing"), std::nullopt);
}

TEST(Settings, ScalarsReadAsTextAndOthersAsMissing)
{
    TempHome home;
    TempHome::WriteBytes(home.root() + "/config/quenlo/settings.json",
                         R"({"FullScreen": 1, "on": true, "list": [1], "text": "x"})");
    // Numbers and booleans come back as their JSON text, and arrays read as missing.
    EXPECT_EQ(ReadSetting("FullScreen"), "1");
    EXPECT_EQ(ReadSetting("on"), "true");
    EXPECT_EQ(ReadSetting("list"), std::nullopt);
    EXPECT_EQ(ReadSetting("text"), "x");
}

TEST(Settings, MalformedFileIsNeitherReadNorOverwritten)
{
    TempHome home;
    const std::string path = home.root() + "/config/quenlo/settings.json";
    // "[1, 2]" is valid JSON but not an object, and it is treated the same as broken text.
    for (const char* content : {"{broken", "[1, 2]"}) {
        TempHome::WriteBytes(path, content);
        EXPECT_EQ(ReadSetting("a"), std::nullopt) << content;
        EXPECT_FALSE(WriteSetting("a", "b")) << content;
        EXPECT_EQ(TempHome::ReadBytes(path), content);
    }
}

}  // namespace
