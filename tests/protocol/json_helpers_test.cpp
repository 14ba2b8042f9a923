/*
 * Checks the qnp JSON helpers. ParseJson accepts only well-formed object or array documents, and
 * on failure it leaves the output null and fills in an error. WriteJson emits compact text with
 * UTF-8 kept as raw bytes. The typed readers hand back the caller's default whenever a key is
 * absent or holds another type.
 */
#include "qnp/json_helpers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

TEST(JsonHelpers, StrictReaderAcceptsOnlyPlainDocuments)
{
    struct Case {
        const char* name;
        std::string text;
        bool parses;
    };
    const Case cases[] = {
        {"object", R"({"proto":"req_quit","uid":7})", true},
        {"array", "[1,2]", true},
        {"UTF-8 text", R"({"t":"你好"})", true},
        {"comment refused", R"({"a":1} // c)", false},
        {"trailing text refused", R"({"a":1} x)", false},
        {"duplicate key refused", R"({"a":1,"a":2})", false},
        {"single quotes refused", R"({'a':1})", false},
        {"bare number as root refused", "5", false},
        {"empty text refused", "", false},
        {"unterminated refused", R"({"a":)", false},
        {"hostile nesting refused without a crash", std::string(100000, '['), false},
    };
    for (const auto& c : cases) {
        // The document starts as 7 rather than null, so the isNull check after a failure proves
        // ParseJson resets it instead of leaving it untouched.
        Json::Value document(7);
        std::string error;
        EXPECT_EQ(qnp::ParseJson(c.text, document, &error), c.parses) << c.name;
        if (!c.parses) {
            EXPECT_TRUE(document.isNull()) << c.name;
            EXPECT_FALSE(error.empty()) << c.name;
        }
    }
}

TEST(JsonHelpers, WriterIsCompactAndKeepsUtf8)
{
    Json::Value value;
    value["proto"] = "聊天";
    value["uid"] = 7;
    value["list"].append(true);
    EXPECT_EQ(qnp::WriteJson(value), R"({"list":[true],"proto":"聊天","uid":7})");
}

TEST(JsonHelpers, TypedReadsTreatAWrongTypeAsMissing)
{
    Json::Value document;
    ASSERT_TRUE(qnp::ParseJson(R"({"i":5,"neg":-3,"max":9223372036854775807,"over":9223372036854775808,
        "fraction":1.5,"exponent":1e2,"text":"7","flag":true,"nothing":null,"list":[1],"object":{"k":2}})",
                               document));
    struct IntCase {
        const char* key;
        int64_t value;
    };
    // "over" is 2^63, one past the int64 maximum, so it yields the default; "exponent" (1e2) and
    // "fraction" also yield -1, so JsonInt64 refuses any non-integer member even when its value is
    // whole.
    const IntCase ints[] = {
        {"i", 5},        {"neg", -3},       {"max", std::numeric_limits<int64_t>::max()},
        {"over", -1},    {"fraction", -1},  {"exponent", -1},
        {"text", -1},    {"flag", -1},      {"nothing", -1},
        {"missing", -1}, {"list", -1},      {"object", -1},
    };
    for (const auto& c : ints)
        EXPECT_EQ(qnp::JsonInt64(document, c.key, -1), c.value) << c.key;

    EXPECT_EQ(qnp::JsonString(document, "text"), "7");
    EXPECT_EQ(qnp::JsonString(document, "i", "none"), "none");
    EXPECT_TRUE(qnp::JsonBool(document, "flag"));
    EXPECT_FALSE(qnp::JsonBool(document, "i"));
    EXPECT_DOUBLE_EQ(qnp::JsonDouble(document, "fraction"), 1.5);
    // JsonDouble widens an integer member (5 reads as 5.0), which JsonInt64 does not do the other
    // way.
    EXPECT_DOUBLE_EQ(qnp::JsonDouble(document, "i"), 5.0);
    EXPECT_DOUBLE_EQ(qnp::JsonDouble(document, "text", 2.5), 2.5);
    EXPECT_EQ(qnp::JsonArray(document, "list").size(), 1u);
    // A wrong-typed member still comes back as an empty array, not null, so a caller can loop over
    // it without a type check.
    EXPECT_TRUE(qnp::JsonArray(document, "object").isArray());
    EXPECT_EQ(qnp::JsonArray(document, "object").size(), 0u);
    EXPECT_EQ(qnp::JsonInt64(qnp::JsonObject(document, "object"), "k"), 2);
    EXPECT_EQ(qnp::JsonObject(document, "list").size(), 0u);

    // Lookups on a root that is not an object give the default or null instead of failing.
    const Json::Value notAnObject(Json::arrayValue);
    EXPECT_EQ(qnp::JsonInt64(notAnObject, "i", -1), -1);
    EXPECT_TRUE(qnp::JsonMember(notAnObject, "i").isNull());
}

}  // namespace
