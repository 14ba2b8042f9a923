// The strict reader is kept per thread and reused: what one parse leaves
// behind (an error, an exception out of deep nesting) must not reach the
// next, and threads parsing at once must not share it.

#include <gtest/gtest.h>

#include <string>
#include <thread>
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

}  // namespace
