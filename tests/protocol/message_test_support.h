#pragma once
// Shared checks for the message tests: round trips, truncation and the
// limits of text and count fields.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qnp/frame.h"
#include "qnp/protocol_registry.h"
#include "qnp/protocolbase.h"

namespace message_test {

inline constexpr size_t BUFFER_SIZE = PACKAGE_BUFFER_LEN;

inline std::vector<uint8_t> Write(const qnp::IProtocol& message)
{
    std::vector<uint8_t> buffer(BUFFER_SIZE);
    qnp::bostream out(buffer.data(), buffer.size());
    message.write(out);
    buffer.resize(out.tell());
    return buffer;
}

// Reads a fresh message of id from bytes; returns it with the bytes consumed.
inline std::unique_ptr<qnp::IProtocol> Read(uint16_t id, const std::vector<uint8_t>& bytes, int* consumed = nullptr)
{
    auto message = qnp::CreateMessage(id);
    qnp::bistream in(bytes.data(), bytes.size());
    message->read(in);
    if (consumed)
        *consumed = in.tell();
    return message;
}

// Written, read back from exactly those bytes (all consumed), written again:
// the same bytes. Every shorter body throws biosexception 1.
inline void ExpectRoundTrip(const qnp::IProtocol& message, size_t expectedSize, const std::string& name)
{
    SCOPED_TRACE(name);
    std::vector<uint8_t> bytes = Write(message);
    EXPECT_EQ(bytes.size(), expectedSize);
    int consumed = -1;
    auto copy = Read(message.id(), bytes, &consumed);
    EXPECT_EQ(consumed, static_cast<int>(bytes.size()));
    EXPECT_EQ(Write(*copy), bytes);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        auto truncated = qnp::CreateMessage(message.id());
        qnp::bistream in(bytes.data(), cut);
        try {
            truncated->read(in);
            ADD_FAILURE() << "a body cut at " << cut << " of " << bytes.size() << " bytes read cleanly";
            return;
        } catch (const qnp::biosexception& e) {
            EXPECT_EQ(e.code, 1);
        }
    }
}

struct RoundTripCase {
    std::string name;
    std::function<std::unique_ptr<qnp::IProtocol>()> make;
    size_t size;
};

template <class Message>
RoundTripCase Sample(std::string name, size_t size, std::function<void(Message&)> fill)
{
    return {std::move(name),
            [fill] {
                auto message = std::make_unique<Message>();
                fill(*message);
                return std::unique_ptr<qnp::IProtocol>(std::move(message));
            },
            size};
}

inline void ExpectRoundTrips(const std::vector<RoundTripCase>& cases)
{
    for (const auto& c : cases)
        ExpectRoundTrip(*c.make(), c.size, c.name);
}

// A field with a limit: set(message, n) gives it n bytes of text or a count of n.
struct LimitCase {
    std::string name;
    uint16_t id;
    std::function<void(qnp::IProtocol&, size_t)> set;
    size_t max;
    // Count fields: where the count sits in the body and its width; 0 for texts.
    size_t countOffset = 0;
    size_t countWidth = 0;
    // Bytes a write emits before it refuses an over-long count.
    int writtenBeforeRefusal = 0;
    // Bytes a read consumes before it refuses an over-long count; 0 when the
    // read stops right after the count.
    size_t readBeforeRefusal = 0;
};

inline constexpr char FILLER = 'q';

template <class Message>
LimitCase Text(std::string name, std::function<std::string&(Message&)> field, size_t max)
{
    return {std::move(name), Message::ID,
            [field](qnp::IProtocol& m, size_t n) { field(static_cast<Message&>(m)).assign(n, FILLER); }, max};
}

template <class Message>
LimitCase Count(std::string name, std::function<void(Message&, size_t)> set, size_t max, size_t offset,
                size_t width, int writtenBeforeRefusal = 0, size_t readBeforeRefusal = 0)
{
    return {std::move(name), Message::ID,
            [set](qnp::IProtocol& m, size_t n) { set(static_cast<Message&>(m), n); },
            max, offset, width, writtenBeforeRefusal, readBeforeRefusal};
}

inline std::vector<uint8_t> StringOnWire(size_t length)
{
    std::vector<uint8_t> buffer(length + 8);
    qnp::bostream out(buffer.data(), buffer.size());
    out.writeStr(std::string(length, FILLER));
    buffer.resize(out.tell());
    return buffer;
}

template <class Exception>
int CodeOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.code;
    }
    return 0;
}

// At its maximum the field round trips; one past it the write refuses it
// (protocolexception 2) and so does a read of a body carrying it, a text
// before its bytes are consumed, a count right after the count.
inline void ExpectLimit(const LimitCase& c)
{
    SCOPED_TRACE(c.name);
    auto message = qnp::CreateMessage(c.id);
    c.set(*message, c.max);
    std::vector<uint8_t> bytes = Write(*message);
    int consumed = -1;
    auto copy = Read(c.id, bytes, &consumed);
    EXPECT_EQ(consumed, static_cast<int>(bytes.size()));
    EXPECT_EQ(Write(*copy), bytes);

    std::vector<uint8_t> hostile = bytes;
    size_t refusedAt = 0;
    int writtenBeforeRefusal = c.writtenBeforeRefusal;
    if (c.countWidth) {
        size_t value = c.max + 1;
        for (size_t i = 0; i < c.countWidth; ++i)
            hostile[c.countOffset + i] = static_cast<uint8_t>(value >> (8 * i));
        refusedAt = c.readBeforeRefusal ? c.readBeforeRefusal : c.countOffset + c.countWidth;
    } else {
        std::vector<uint8_t> atMax = StringOnWire(c.max);
        auto at = std::search(hostile.begin(), hostile.end(), atMax.begin(), atMax.end());
        ASSERT_NE(at, hostile.end());
        refusedAt = static_cast<size_t>(at - hostile.begin());
        writtenBeforeRefusal = static_cast<int>(refusedAt);
        std::vector<uint8_t> pastMax = StringOnWire(c.max + 1);
        at = hostile.erase(at, at + atMax.size());
        hostile.insert(at, pastMax.begin(), pastMax.end());
    }

    auto over = qnp::CreateMessage(c.id);
    c.set(*over, c.max + 1);
    std::vector<uint8_t> scratch(BUFFER_SIZE);
    qnp::bostream out(scratch.data(), scratch.size());
    EXPECT_EQ(CodeOf<qnp::protocolexception>([&] { over->write(out); }), 2);
    EXPECT_EQ(out.tell(), writtenBeforeRefusal);

    auto target = qnp::CreateMessage(c.id);
    qnp::bistream in(hostile.data(), hostile.size());
    EXPECT_EQ(CodeOf<qnp::protocolexception>([&] { target->read(in); }), 2);
    EXPECT_EQ(in.tell(), static_cast<int>(refusedAt));
}

inline void ExpectLimits(const std::vector<LimitCase>& cases)
{
    for (const auto& c : cases)
        ExpectLimit(c);
}

}  // namespace message_test
