// The strict reader and the writer are kept per thread and reused: what one
// parse or write leaves behind (an error, an exception out of deep nesting, a
// longer text) must not reach the next, threads at once must not share them,
// and the written text stays what a writer built for the call writes.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qnp/json_helpers.h"

namespace {

TEST(JsonReader, AParseAfterAFailedOneStartsClean)
{
    const std::string failures[] = {
        std::string(100000, '['),     // the reader throws past its depth limit
        R"({"a":[1,2,{"b":)",          // ends inside nested values
        R"({"a":1} trailing)",
    };
    for (const std::string& failure : failures) {
        Json::Value document;
        EXPECT_FALSE(qnp::ParseJson(failure, document));
        std::string error = "left over";
        ASSERT_TRUE(qnp::ParseJson(R"({"proto":"chat","to":[3,4]})", document, &error)) << failure.substr(0, 20);
        EXPECT_EQ(error, "left over");  // untouched on success
        EXPECT_EQ(qnp::JsonString(document, "proto"), "chat");
        EXPECT_EQ(qnp::JsonArray(document, "to").size(), 2u);
        EXPECT_EQ(document.size(), 2u);
    }
}

TEST(JsonReader, ThreadsParsingAtOnceEachGetTheirOwnDocuments)
{
    constexpr int ThreadCount = 4;
    constexpr int ParsesPerThread = 2000;
    std::vector<int> wrong(ThreadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t)
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < ParsesPerThread; ++i) {
                Json::Value document;
                // Every third parse fails, so failures interleave with other threads' successes.
                std::string text = i % 3 == 2 ? R"({"uid":)"
                                              : R"({"uid":)" + std::to_string(t * 100000 + i) + R"(,"name":"p"})";
                bool parsed = qnp::ParseJson(text, document);
                bool expected = i % 3 != 2;
                if (parsed != expected || (parsed && qnp::JsonInt64(document, "uid") != t * 100000 + i))
                    ++wrong[t];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < ThreadCount; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// What WriteJson wrote when it built a writer for every call.
std::string WriteWithNewWriter(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// Values that reach every branch of the writer: scalars of each type, escapes,
// UTF-8 text, nesting, empty containers, and a long value before short ones.
std::vector<std::pair<const char*, Json::Value>> WrittenValues()
{
    std::vector<std::pair<const char*, Json::Value>> values;
    Json::Value command;
    command["proto"] = "chat";
    command["uid"] = Json::Int64(1234567890123);
    command["nick"] = "张三丰";
    command["text"] = "quote \" backslash \\ newline \n tab \t bell \x07";
    command["score"] = -17.25;
    command["vip"] = false;
    command["none"] = Json::Value();
    command["to"].append(3);
    command["to"].append(Json::UInt64(18446744073709551615u));
    command["area"]["room"]["seats"] = Json::Value(Json::arrayValue);
    command["area"]["flags"] = Json::Value(Json::objectValue);
    Json::Value longList(Json::arrayValue);
    for (int i = 0; i < 2000; ++i)
        longList.append("entry " + std::to_string(i));
    values.emplace_back("long list", longList);
    values.emplace_back("command", command);
    values.emplace_back("string", Json::Value("ä"));
    values.emplace_back("zero", Json::Value(0));
    values.emplace_back("fraction", Json::Value(0.1));
    values.emplace_back("null", Json::Value());
    values.emplace_back("empty array", Json::Value(Json::arrayValue));
    values.emplace_back("empty object", Json::Value(Json::objectValue));
    values.emplace_back("true", Json::Value(true));
    return values;
}

TEST(JsonWriter, WritesWhatAWriterBuiltPerCallWrites_AlsoAfterLongerTexts)
{
    std::vector<std::pair<const char*, Json::Value>> values = WrittenValues();
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [name, value] : values)
            EXPECT_EQ(qnp::WriteJson(value), WriteWithNewWriter(value)) << name << ", pass " << pass;
    EXPECT_EQ(qnp::WriteJson(values[1].second).find('\n'), std::string::npos);  // compact
    EXPECT_NE(qnp::WriteJson(values[1].second).find("张三丰"), std::string::npos);  // UTF-8 kept
}

TEST(JsonWriter, ThreadsWritingAtOnceEachGetTheirOwnText)
{
    constexpr int ThreadCount = 4;
    constexpr int WritesPerThread = 2000;
    std::vector<int> wrong(ThreadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t)
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < WritesPerThread; ++i) {
                Json::Value value;
                value["uid"] = t * 100000 + i;
                // Lengths vary, so a text left over from a longer write would show.
                value["name"] = std::string(size_t(i % 50), char('a' + t));
                std::string expected =
                    R"({"name":")" + std::string(size_t(i % 50), char('a' + t)) + R"(","uid":)" +
                    std::to_string(t * 100000 + i) + "}";
                if (qnp::WriteJson(value) != expected)
                    ++wrong[t];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < ThreadCount; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
