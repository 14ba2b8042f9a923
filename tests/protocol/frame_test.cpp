/*
 * Tests package framing: the length prefix, the optional CRC, and a compression flag in the top
 * bit of the id. It also tests the growable byte stream and the receive queue that cuts incoming
 * bytes into packages for a handler. Frame seals an id and body through SealPackage as a sender
 * does. Receiver feeds bytes to a CReceiveQueue that records each delivered id and body with its
 * raw length, and counts corrupt packages. The tests check the wire bytes, ParseLength on partial
 * input, OpenPackage's verdicts and CDataStream's capacity rules. Queue behaviour is checked under
 * splitting, merging, pausing, nesting, throwing handlers, size limits and the cipher step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qnp/aes.h"
#include "qnp/cipher_step.h"
#include "qnp/crc16.h"
#include "qnp/messages_crypt.h"
#include "qnp/datastream.h"
#include "qnp/exception.h"
#include "qnp/frame.h"
#include "qnp/receive_queue.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Byte i is seed + 7i modulo 256, e.g. Body(3) is 01 08 0F. The pattern repeats only every 256
// bytes, so short bodies do not compress; the incompressible case uses 40.
Bytes Body(size_t n, uint8_t seed = 1)
{
    Bytes body(n);
    for (size_t i = 0; i < n; ++i)
        body[i] = static_cast<uint8_t>(seed + i * 7);
    return body;
}

// One repeated byte, which compresses to a fraction of its size.
Bytes Repetitive(size_t n)
{
    return Bytes(n, 'x');
}

// The id goes little-endian at PackageIdOffset, which leaves room in front for the prefix and CRC,
// and the body follows it. SealPackage gets id plus body, 2 + body.size() bytes. The result is
// copied out because the returned span may point into work, which is freed on return.
Bytes Frame(uint16_t id, const Bytes& body, const FrameSettings& settings, bool compressible = false)
{
    Bytes work(PACKAGE_WORK_LEN);
    size_t offset = PackageIdOffset(settings);
    work[offset] = static_cast<uint8_t>(id);
    work[offset + 1] = static_cast<uint8_t>(id >> 8);
    std::copy(body.begin(), body.end(), work.begin() + static_cast<long>(offset) + 2);
    auto package = SealPackage(work.data(), 2 + body.size(), compressible, settings, nullptr);
    return Bytes(package.begin(), package.end());
}

FrameSettings Settings(bool varLength, bool crc = false, int compressMode = 0, int compressLevel = 7)
{
    FrameSettings settings;
    settings.varLength = varLength;
    settings.crc = crc;
    settings.compressMode = compressMode;
    settings.compressLevel = compressLevel;
    return settings;
}

struct PrefixCase {
    const char* name;
    bool varLength;
    size_t afterPrefix;  // id and body
    Bytes prefix;
};

TEST(Frame, LengthPrefixForms)
{
    // With the variable prefix, one byte holds 0 to 254. From 255 the byte 0xFF is followed by the
    // length as a little-endian u32, e.g. 61435 = 0xEFFB gives FF FB EF 00 00. The fixed prefix is
    // a little-endian u16. Both count only id and body, so the total is the prefix plus
    // afterPrefix.
    const PrefixCase cases[] = {
        {"var_200_one_byte", true, 200, {200}},
        {"var_254_one_byte", true, 254, {254}},
        {"var_255_marker_and_u32", true, 255, {0xFF, 255, 0, 0, 0}},
        {"var_61435_marker_and_u32", true, 61435, {0xFF, 0xFB, 0xEF, 0, 0}},
        {"fixed_200_u16", false, 200, {200, 0}},
        {"fixed_255_u16", false, 255, {255, 0}},
        {"fixed_2_u16", false, 2, {2, 0}},
    };
    for (const auto& c : cases) {
        // afterPrefix - 2, since the id takes two bytes of the announced length.
        Bytes package = Frame(0x1234, Body(c.afterPrefix - 2), Settings(c.varLength));
        ASSERT_EQ(package.size(), c.prefix.size() + c.afterPrefix) << c.name;
        EXPECT_EQ(Bytes(package.begin(), package.begin() + c.prefix.size()), c.prefix) << c.name;
        EXPECT_EQ(package[c.prefix.size()], 0x34) << c.name;
        EXPECT_EQ(package[c.prefix.size() + 1], 0x12) << c.name;

        PackageLength found = ParseLength(package.data(), package.size(), c.varLength);
        EXPECT_EQ(found.total, package.size()) << c.name;
        EXPECT_EQ(found.prefixSize, c.prefix.size()) << c.name;
        // A cut that ends before the prefix is whole, or before the last byte, gives a total of 0,
        // which means more bytes are needed. With a one-byte prefix the first two cuts are both 0.
        for (size_t cut : {size_t{0}, c.prefix.size() - 1, package.size() - 1})
            EXPECT_EQ(ParseLength(package.data(), cut, c.varLength).total, 0u) << c.name << " cut " << cut;
    }
}

TEST(Frame, CrcStandsBeforeIdAndCoversIdAndBody)
{
    Bytes body = Body(30);
    // The one-byte prefix counts CRC, id and body: 2 + 2 + 30 = 34. The CRC sits little-endian in
    // bytes 1 and 2 and covers everything from byte 3, where the id begins.
    Bytes package = Frame(0x0008, body, Settings(true, true));
    ASSERT_EQ(package[0], 2 + 2 + body.size());
    uint16_t crc = static_cast<uint16_t>(package[1] | package[2] << 8);
    EXPECT_EQ(crc, Crc16(package.data() + 3, package.size() - 3));
    EXPECT_EQ(package[3], 0x08);
    EXPECT_EQ(Bytes(package.begin() + 5, package.end()), body);
}

TEST(Frame, CompressionOnlyForEligibleShorterBodies)
{
    struct Case {
        const char* name;
        FrameSettings settings;
        bool compressible;
        Bytes body;
        bool compressed;
    };
    // A body is compressed only when its class allows it, the mode is 1, it has at least 10 bytes
    // and the result is shorter. The sender then sets the top bit of the wire id, so 0x0102 goes
    // out as 0x8102.
    const Case cases[] = {
        {"fast_compressor", Settings(true, false, 1, 0), true, Repetitive(1000), true},
        {"high_compression", Settings(true, true, 1, 9), true, Repetitive(1000), true},
        {"class_not_compressible", Settings(true, false, 1, 7), false, Repetitive(1000), false},
        {"mode_off", Settings(true, false, 0, 7), true, Repetitive(1000), false},
        {"unknown_mode", Settings(true, false, 2, 7), true, Repetitive(1000), false},
        {"body_below_10", Settings(true, false, 1, 7), true, Repetitive(9), false},
        {"incompressible", Settings(true, false, 1, 7), true, Body(40), false},
    };
    for (const auto& c : cases) {
        Bytes package = Frame(0x0102, c.body, c.settings, c.compressible);
        // Every case uses the variable prefix, hence true.
        PackageLength found = ParseLength(package.data(), package.size(), true);
        ASSERT_EQ(found.total, package.size()) << c.name;
        const uint8_t* afterPrefix = package.data() + found.prefixSize;
        size_t crcLength = c.settings.crc ? 2 : 0;
        // With a CRC the id follows the CRC's two bytes; without one it comes straight after the
        // prefix.
        uint16_t wireId = static_cast<uint16_t>(afterPrefix[crcLength] | afterPrefix[crcLength + 1] << 8);
        EXPECT_EQ(wireId, c.compressed ? 0x8102 : 0x0102) << c.name;

        Bytes scratch(PACKAGE_BUFFER_LEN);
        OpenedPackage opened = OpenPackage(afterPrefix, found.total - found.prefixSize, c.settings.crc, scratch.data());
        // Opening inflates into scratch where needed and clears the flag, so the handler sees the
        // original id 0x0102 in little-endian order.
        ASSERT_EQ(opened.check, PackageCheck::Deliver) << c.name;
        ASSERT_EQ(opened.length, 2 + c.body.size()) << c.name;
        EXPECT_EQ(opened.data[0], 0x02) << c.name;
        EXPECT_EQ(opened.data[1], 0x01) << c.name;
        EXPECT_EQ(Bytes(opened.data + 2, opened.data + opened.length), c.body) << c.name;
    }
}

TEST(Frame, BadPackagesAreDroppedOrCloseTheStream)
{
    Bytes scratch(PACKAGE_BUFFER_LEN);
    // corrupted drops the two-byte fixed prefix and flips the lowest bit of the last body byte, so
    // its CRC no longer matches.
    Bytes withCrc = Frame(7, Body(20), Settings(false, true));
    Bytes corrupted(withCrc.begin() + 2, withCrc.end());
    corrupted.back() ^= 1;
    // The id bytes 05 80 carry the compressed flag, and the bytes after them do not inflate.
    const uint8_t notLz4[] = {0x05, 0x80, 0xF0, 0xFF, 0xFF, 0xFF};
    const uint8_t oneByte[] = {0x05};
    struct Case {
        const char* name;
        Bytes afterPrefix;
        bool crc;
        PackageCheck expected;
    };
    // A CRC failure, or a package too short to hold a CRC, closes the stream. Without a CRC, a
    // package that is empty, shorter than its id or not inflatable is only dropped.
    const Case cases[] = {
        {"crc_mismatch_closes", corrupted, true, PackageCheck::Close},
        {"shorter_than_crc_closes", Bytes(oneByte, oneByte + 1), true, PackageCheck::Close},
        {"shorter_than_id_is_dropped", Bytes(oneByte, oneByte + 1), false, PackageCheck::Drop},
        {"empty_is_dropped", Bytes(), false, PackageCheck::Drop},
        {"body_that_does_not_inflate_is_dropped", Bytes(notLz4, notLz4 + sizeof notLz4), false, PackageCheck::Drop},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenPackage(c.afterPrefix.data(), c.afterPrefix.size(), c.crc, scratch.data()).check, c.expected) << c.name;
}

TEST(DataStream, AppendCompactsBeforeItGrowsAndPopRewinds)
{
    CDataStream stream(8);
    Bytes first = Body(6);
    // Capacity 8; after Pop(4), the two unread bytes sit at offset 4.
    stream.Append(first.data(), 6);
    stream.Pop(4);
    Bytes second = Body(5, 100);
    stream.Append(second.data(), 5);  // 2 unread + 5 fit in 8 after compaction
    EXPECT_EQ(stream.Capacity(), 8u);
    ASSERT_EQ(stream.Size(), 7u);
    EXPECT_EQ(stream.Data()[0], first[4]);
    EXPECT_EQ(stream.Data()[2], second[0]);

    Bytes third = Body(20, 50);
    // Compacting is not enough for 27 bytes, so the capacity doubles until they fit, and the
    // unread bytes keep their order.
    stream.Append(third.data(), 20);  // 27 bytes: 8 -> 16 -> 32
    EXPECT_EQ(stream.Capacity(), 32u);
    ASSERT_EQ(stream.Size(), 27u);
    EXPECT_EQ(stream.Data()[0], first[4]);
    EXPECT_EQ(stream.Data()[26], third[19]);

    // Popping everything returns the read position to the start, so 32 bytes then fit without
    // growing.
    stream.Pop(27);
    EXPECT_EQ(stream.Size(), 0u);
    Bytes fourth = Body(32, 9);
    stream.Append(fourth.data(), fourth.size());
    EXPECT_EQ(stream.Capacity(), 32u);  // the emptied buffer starts over at the front
}

TEST(DataStream, ShrinkGivesBackMemoryAndKeepsTheUnreadBytes)
{
    struct Case {
        const char* name;
        size_t unread;
        size_t limit;
        size_t capacity;
    };
    // ShrinkTo lowers the capacity to the larger of the limit and the unread size, but never
    // raises it. So 100 unread with limit 64 keeps 100, 40 unread gives 64, and a limit of 4096
    // over a capacity of 1024 leaves 1024.
    const Case cases[] = {
        {"unread_below_the_limit", 100, 64, 100},
        {"unread_within_the_limit", 40, 64, 64},
        {"empty", 0, 64, 64},
        {"already_small_enough", 0, 4096, 1024},
    };
    for (const auto& c : cases) {
        CDataStream stream(8);
        Bytes bytes = Body(1000);
        stream.Append(bytes.data(), bytes.size());  // capacity 1024
        // Leaves exactly the last c.unread bytes unread.
        stream.Pop(bytes.size() - c.unread);
        stream.ShrinkTo(c.limit);
        EXPECT_EQ(stream.Capacity(), c.capacity) << c.name;
        ASSERT_EQ(stream.Size(), c.unread) << c.name;
        EXPECT_EQ(Bytes(stream.Data(), stream.Data() + stream.Size()), Bytes(bytes.end() - static_cast<long>(c.unread), bytes.end()))
            << c.name;
        stream.Append(bytes.data(), 10);  // still usable
        EXPECT_EQ(stream.Size(), c.unread + 10) << c.name;
    }
}

// A read fills the room behind the data in place; Commit adds at most what
// was given, and any other change of the stream withdraws the room.
TEST(DataStream, RoomIsFilledInPlaceAndCommittedWithinIt)
{
    CDataStream stream(8);
    Bytes bytes = Body(6);
    stream.Append(bytes.data(), 6);
    stream.Pop(4);
    // Room is counted from the end of the unread data: 2 unread plus 20 need at least 22.
    uint8_t* room = stream.Room(20);  // more than the capacity: grows, the unread bytes kept
    EXPECT_GE(stream.Capacity(), 22u);
    Bytes read = Body(20, 90);
    std::memcpy(room, read.data(), read.size());
    // Commits 12 of the 20 written bytes; the other 8 do not join the stream.
    stream.Commit(12);
    Bytes expected{bytes[4], bytes[5]};
    expected.insert(expected.end(), read.begin(), read.begin() + 12);
    EXPECT_EQ(Bytes(stream.Data(), stream.Data() + stream.Size()), expected);

    EXPECT_THROW(stream.Commit(1), CException);  // the room was used up
    stream.Room(4);
    stream.Pop(1);
    EXPECT_THROW(stream.Commit(1), CException);  // withdrawn by the Pop
    stream.Room(4);
    // A Commit beyond the 4 bytes of room throws, and no failed Commit changes the size: 2 + 12 -
    // 1 = 13.
    EXPECT_THROW(stream.Commit(5), CException);
    EXPECT_EQ(stream.Size(), 13u);
}

TEST(DataStream, PopBeyondTheDataFailsWithTypedException)
{
    CDataStream stream(4);
    Bytes bytes = Body(3);
    stream.Append(bytes.data(), 3);
    try {
        // The failed Pop throws a CException with this text and consumes nothing.
        stream.Pop(4);
        FAIL() << "Pop past the data did not throw";
    } catch (const CException& error) {
        EXPECT_EQ(error.text, "CDataStream::Pop fail");
    }
    EXPECT_EQ(stream.Size(), 3u);
}

// A receive queue with a recording owner.
struct Receiver {
    explicit Receiver(FrameSettings frameSettings) : settings(frameSettings) {}

    FrameSettings settings;
    std::vector<Bytes> delivered;
    std::vector<size_t> rawLengths;
    int corruptCount = 0;
    // Declared after settings and the recording fields, so those are built before the queue that
    // uses them. The null argument gives the queue no cipher step. The first callback gets each
    // package's id and body plus its raw wire length; the second is called once per corrupt
    // package.
    CReceiveQueue queue{settings, nullptr,
                        [this](const uint8_t* data, size_t length, size_t rawLength) {
                            delivered.emplace_back(data, data + length);
                            rawLengths.push_back(rawLength);
                        },
                        [this] { ++corruptCount; }};

    // Appends the bytes and cuts out every complete package. False means the stream can no longer
    // be used, as for a package over the size limit.
    bool Feed(const Bytes& bytes)
    {
        queue.Append(bytes.data(), bytes.size());
        return queue.ParseReceived();
    }
};

// The form a handler receives: the id little-endian, then the body.
Bytes IdAndBody(uint16_t id, const Bytes& body)
{
    Bytes bytes(2 + body.size());
    bytes[0] = static_cast<uint8_t>(id);
    bytes[1] = static_cast<uint8_t>(id >> 8);
    std::copy(body.begin(), body.end(), bytes.begin() + 2);
    return bytes;
}

TEST(ReceiveQueue, SplitPackageIsDeliveredOnceAfterTheLastPiece)
{
    Receiver receiver(Settings(true, true));
    Bytes package = Frame(9, Body(400), receiver.settings);
    // Pieces of 1 and 199 bytes, then the rest. Neither of the first two completes the package, so
    // nothing is delivered until the last.
    EXPECT_TRUE(receiver.Feed(Bytes(package.begin(), package.begin() + 1)));
    EXPECT_TRUE(receiver.Feed(Bytes(package.begin() + 1, package.begin() + 200)));
    EXPECT_TRUE(receiver.delivered.empty());
    EXPECT_TRUE(receiver.Feed(Bytes(package.begin() + 200, package.end())));
    ASSERT_EQ(receiver.delivered.size(), 1u);
    EXPECT_EQ(receiver.delivered[0], IdAndBody(9, Body(400)));
    // The raw length is the whole package as received, prefix and CRC included.
    EXPECT_EQ(receiver.rawLengths[0], package.size());
    EXPECT_EQ(receiver.queue.BufferedSize(), 0u);
}

TEST(ReceiveQueue, MergedPackagesAreDeliveredInOrderEachOnItsOwn)
{
    Receiver receiver(Settings(false));
    Bytes stream = Frame(1, Body(3), receiver.settings);
    Bytes second = Frame(2, Body(300), receiver.settings);
    Bytes third = Frame(3, Body(0), receiver.settings);
    stream.insert(stream.end(), second.begin(), second.end());
    stream.insert(stream.end(), third.begin(), third.end());
    // A lone byte cannot complete a package, so it stays buffered and BufferedSize reads 1.
    stream.push_back(0x40);  // the first byte of a fourth package
    EXPECT_TRUE(receiver.Feed(stream));
    ASSERT_EQ(receiver.delivered.size(), 3u);
    EXPECT_EQ(receiver.delivered[0], IdAndBody(1, Body(3)));
    EXPECT_EQ(receiver.delivered[1], IdAndBody(2, Body(300)));
    EXPECT_EQ(receiver.delivered[2], IdAndBody(3, Body(0)));
    EXPECT_EQ(receiver.queue.BufferedSize(), 1u);
}

TEST(ReceiveQueue, PausedDispatchKeepsPackagesUntilResumed)
{
    Receiver receiver(Settings(true));
    // While paused, complete packages are queued instead of delivered. ResumeDispatch delivers
    // them in order before it returns.
    receiver.queue.PauseDispatch();
    for (uint16_t id = 1; id <= 3; ++id)
        EXPECT_TRUE(receiver.Feed(Frame(id, Body(id), receiver.settings)));
    EXPECT_TRUE(receiver.delivered.empty());
    EXPECT_EQ(receiver.queue.QueuedCount(), 3u);
    receiver.queue.ResumeDispatch();
    ASSERT_EQ(receiver.delivered.size(), 3u);
    for (uint16_t id = 1; id <= 3; ++id)
        EXPECT_EQ(receiver.delivered[id - 1], IdAndBody(id, Body(id)));
}

// Queue entries' buffers are kept and reused: packages of other sizes queued
// in them later still arrive whole and in order.
TEST(ReceiveQueue, ReusedQueueEntriesKeepEachPackageWhole)
{
    Receiver receiver(Settings(true, true));
    // Each round queues sizes that differ from the round before, so reused entries must take both
    // larger and smaller packages.
    const std::vector<std::vector<size_t>> rounds = {{300, 5, 40}, {6, 290, 1000, 0}, {4000, 3}};
    std::vector<Bytes> expected;
    uint16_t id = 1;
    for (const std::vector<size_t>& sizes : rounds) {
        receiver.queue.PauseDispatch();
        for (size_t size : sizes) {
            EXPECT_TRUE(receiver.Feed(Frame(id, Body(size, static_cast<uint8_t>(id)), receiver.settings)));
            expected.push_back(IdAndBody(id, Body(size, static_cast<uint8_t>(id))));
            ++id;
        }
        EXPECT_EQ(receiver.queue.QueuedCount(), sizes.size());
        receiver.queue.ResumeDispatch();
    }
    EXPECT_EQ(receiver.delivered, expected);
}

// Packages read straight into the receive buffer (ReceiveRoom) arrive whole,
// and what a handler is given never lies in the receive buffer: the handler
// scribbles over the buffer's room (where the package it reads came in) and
// still reads its own bytes, compressed or not, with and without the CRC.
TEST(ReceiveQueue, PackagesReadInPlaceAreDeliveredOutsideTheReceiveBuffer)
{
    struct Case {
        const char* name;
        FrameSettings settings;
        bool compressed;
    };
    const Case cases[] = {
        {"crc_lz4", Settings(true, true, 1, 0), true},
        {"crc_uncompressed", Settings(true, true), false},
        {"lz4_without_crc", Settings(true, false, 1, 7), true},
        {"plain_fixed_prefix", Settings(false), false},
    };
    for (const auto& c : cases) {
        // Repetitive bodies are compressed when the case allows it; Body(40) stays uncompressed in
        // every case.
        const Bytes bodies[] = {Repetitive(300), Body(40, 3), Repetitive(2000)};
        Bytes stream;
        for (uint16_t id = 1; id <= 3; ++id) {
            Bytes package = Frame(id, bodies[id - 1], c.settings, c.compressed);
            stream.insert(stream.end(), package.begin(), package.end());
        }
        std::vector<Bytes> delivered;
        // Filled in once the queue exists, before any delivery that uses it.
        CReceiveQueue* self = nullptr;
        CReceiveQueue queue{c.settings, nullptr,
                            [&](const uint8_t* data, size_t length, size_t) {
                                // The handler takes 8192 bytes of receive room and fills them with
                                // 0xEE. If data pointed into that room, the recorded copy would
                                // show the filler.
                                uint8_t* room = self->ReceiveRoom(8192);
                                std::memset(room, 0xEE, 8192);
                                delivered.emplace_back(data, data + length);
                            },
                            [] { ADD_FAILURE() << "no package is corrupt"; }};
        self = &queue;
        // The stream is written straight into the receive room 7 bytes at a time, so every package
        // arrives across several writes.
        for (size_t at = 0; at < stream.size(); at += 7) {
            const size_t piece = std::min<size_t>(7, stream.size() - at);
            std::memcpy(queue.ReceiveRoom(piece), stream.data() + at, piece);
            queue.CommitReceived(piece);
            EXPECT_TRUE(queue.ParseReceived()) << c.name;
        }
        ASSERT_EQ(delivered.size(), 3u) << c.name;
        for (uint16_t id = 1; id <= 3; ++id)
            EXPECT_EQ(delivered[id - 1], IdAndBody(id, bodies[id - 1])) << c.name << " package " << id;
    }
}

TEST(ReceiveQueue, LargestInflationArrivesWholeAtEveryPlaceInThePage)
{
    // The inflate output is placed by the address of the received bytes
    // within a page; a package inflating to the largest body a sender frames
    // arrives whole wherever the packages before it leave it.
    const FrameSettings settings = Settings(true, true, 1, 0);
    // Together with the id and the space before it, the largest body fills PACKAGE_BUFFER_LEN.
    // Because the bytes repeat, it compresses below 1000 bytes.
    const Bytes largest = Repetitive(PACKAGE_BUFFER_LEN - PackageIdOffset(settings) - 2);
    const Bytes compressed = Frame(2, largest, settings, true);
    ASSERT_LT(compressed.size(), 1000u);
    // Each lead is the body length of a package placed in front, which shifts where the compressed
    // package starts; 0 sends it alone.
    for (size_t lead : {0, 1, 700, 1530, 1531, 2600, 4000, 4090}) {
        Receiver receiver(settings);
        Bytes stream = lead ? Frame(1, Body(lead), settings) : Bytes{};
        stream.insert(stream.end(), compressed.begin(), compressed.end());
        EXPECT_TRUE(receiver.Feed(stream)) << lead;
        ASSERT_EQ(receiver.delivered.size(), lead ? 2u : 1u) << lead;
        EXPECT_EQ(receiver.delivered.back(), IdAndBody(2, largest)) << lead;
    }
}

TEST(ReceiveQueue, LimitsOfOnePackageAndOfTheUnreadBytes)
{
    struct Case {
        const char* name;
        Bytes bytes;
        bool usable;
        size_t delivered;
    };
    // A body of MAX_PACKAGE_LEN - 7, with its 5-byte prefix and 2-byte id, makes a package of
    // exactly MAX_PACKAGE_LEN.
    Bytes exactlyMax = Frame(5, Body(MAX_PACKAGE_LEN - 5 - 2), Settings(true));
    // One byte short: the queue keeps waiting and the stream stays usable.
    Bytes almostMax(exactlyMax.begin(), exactlyMax.end() - 1);
    Bytes oneAbove{0xFF, 0xFC, 0xEF, 0x00, 0x00};  // announces 61436 after a 5-byte prefix: 61441
    Bytes fixedAbove{0xFF, 0xFF};                   // a fixed prefix announcing 65535
    // The size check uses the prefix alone, so a package announced one byte too large is refused
    // before any of its body arrives.
    const Case cases[] = {
        {"total_61440_accepted", exactlyMax, true, 1},
        {"total_61440_waits_for_its_last_byte", almostMax, true, 0},
        {"total_61441_refused_as_soon_as_announced", oneAbove, false, 0},
    };
    for (const auto& c : cases) {
        Receiver receiver(Settings(true));
        EXPECT_EQ(receiver.Feed(c.bytes), c.usable) << c.name;
        EXPECT_EQ(receiver.delivered.size(), c.delivered) << c.name;
    }
    Receiver fixed(Settings(false));
    // A fixed prefix announcing 65535 is over the limit too, so the feed fails.
    EXPECT_FALSE(fixed.Feed(fixedAbove));
}

TEST(ReceiveQueue, CorruptPackageReportsAndLaterPackagesStillArrive)
{
    Receiver receiver(Settings(true, true));
    // Altering the last byte breaks the CRC; the package after it must still arrive.
    Bytes bad = Frame(1, Body(10), receiver.settings);
    bad.back() ^= 0x55;
    Bytes stream = bad;
    Bytes good = Frame(2, Body(10), receiver.settings);
    stream.insert(stream.end(), good.begin(), good.end());
    Bytes tooShort{1, 0x00};  // only one byte after the prefix: no room for a CRC
    stream.insert(stream.end(), tooShort.begin(), tooShort.end());
    // Corrupt packages are reported but leave the stream usable, so Feed returns true after two
    // reports.
    EXPECT_TRUE(receiver.Feed(stream));
    EXPECT_EQ(receiver.corruptCount, 2);
    ASSERT_EQ(receiver.delivered.size(), 1u);
    EXPECT_EQ(receiver.delivered[0], IdAndBody(2, Body(10)));
}

TEST(ReceiveQueue, NestedDeliveryLeavesTheOuterPackageIntact)
{
    FrameSettings settings = Settings(true, false, 1, 0);
    Bytes first = Frame(1, Repetitive(500), settings, true);
    Bytes second = Frame(2, Bytes(700, 'y'), settings, true);
    // With the variable prefix and no CRC, byte 2 is the id's high byte, and its top bit is the
    // compressed flag.
    ASSERT_EQ(first[2] & 0x80, 0x80);  // both bodies really are compressed
    ASSERT_EQ(second[2] & 0x80, 0x80);

    std::vector<Bytes> seen;
    Bytes outerAfterNested;
    CReceiveQueue* self = nullptr;
    CReceiveQueue queue{settings, nullptr,
                        [&](const uint8_t* data, size_t length, size_t) {
                            seen.emplace_back(data, data + length);
                            if (seen.size() == 1) {
                                // Dispatching from inside the handler delivers the second package.
                                // The first package's data must read the same after that returns.
                                self->DispatchQueue();  // a nested loop delivers the second package
                                outerAfterNested.assign(data, data + length);
                            }
                        },
                        [] {}};
    self = &queue;
    // Paused so that both packages wait in the queue and the nested call has one to deliver.
    queue.PauseDispatch();
    for (const Bytes* package : {&first, &second}) {
        queue.Append(package->data(), package->size());
        EXPECT_TRUE(queue.ParseReceived());
    }
    queue.ResumeDispatch();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], IdAndBody(2, Bytes(700, 'y')));
    EXPECT_EQ(outerAfterNested, IdAndBody(1, Repetitive(500)));
}

// A handler that throws loses its own package only: what is queued or
// buffered behind it is still delivered in the same call, and the stream
// stays usable.
TEST(ReceiveQueue, AThrowingHandlerLosesOnlyItsOwnPackage)
{
    struct Case {
        const char* name;
        bool paused;     // the packages wait in the queue until resumed
        bool corruptThrows;
    };
    const Case cases[] = {
        {"while_cutting", false, false},
        {"on_resume", true, false},
        {"close_handler_throws_on_a_corrupt_package", false, true},
    };
    for (const auto& c : cases) {
        FrameSettings settings = Settings(true, true);
        std::vector<uint16_t> attempted;
        CReceiveQueue queue{settings, nullptr,
                            [&](const uint8_t* data, size_t, size_t) {
                                uint16_t id = static_cast<uint16_t>(data[0] | data[1] << 8);
                                attempted.push_back(id);
                                // Package 2's handler throws; package 3 must still be delivered
                                // within the same call.
                                if (id == 2)
                                    throw qnp::biosexception{1};
                            },
                            [&] {
                                attempted.push_back(0);
                                // Records 0 for a corrupt package, then throws.
                                throw CException("test", "close failed");
                            }};
        Bytes stream;
        for (uint16_t id : {1, 2, 3}) {
            Bytes package = Frame(id, Body(20), settings);
            // In this case package 2 fails its CRC, so the corrupt handler runs in its place.
            if (c.corruptThrows && id == 2)
                package.back() ^= 1;
            stream.insert(stream.end(), package.begin(), package.end());
        }
        Bytes fourth = Frame(4, Body(5), settings);
        stream.insert(stream.end(), fourth.begin(), fourth.begin() + 3);  // the start of one more
        if (c.paused)
            queue.PauseDispatch();
        queue.Append(stream.data(), stream.size());
        EXPECT_TRUE(queue.ParseReceived()) << c.name;
        if (c.paused) {
            EXPECT_TRUE(attempted.empty()) << c.name;
            queue.ResumeDispatch();
        }
        const std::vector<uint16_t> expected = c.corruptThrows ? std::vector<uint16_t>{1, 0, 3} : std::vector<uint16_t>{1, 2, 3};
        EXPECT_EQ(attempted, expected) << c.name;
        EXPECT_EQ(queue.QueuedCount(), 0u) << c.name;
        // The first three bytes of the fourth package are still buffered after the throws.
        EXPECT_EQ(queue.BufferedSize(), 3u) << c.name;

        // The rest of the fourth package completes it, which shows the queue still works.
        queue.Append(fourth.data() + 3, fourth.size() - 3);
        EXPECT_TRUE(queue.ParseReceived()) << c.name;
        EXPECT_EQ(attempted.back(), 4) << c.name;
    }
}

TEST(ReceiveQueue, ResetEmptiesEverythingAndEnablesDispatch)
{
    Receiver receiver(Settings(true));
    receiver.queue.PauseDispatch();
    Bytes stream = Frame(1, Body(4), receiver.settings);
    stream.push_back(9);  // part of a next package
    EXPECT_TRUE(receiver.Feed(stream));
    ASSERT_EQ(receiver.queue.QueuedCount(), 1u);
    // Reset drops queued packages and partial bytes and turns dispatch back on, so the next
    // package is delivered at once.
    receiver.queue.Reset();
    EXPECT_EQ(receiver.queue.QueuedCount(), 0u);
    EXPECT_EQ(receiver.queue.BufferedSize(), 0u);
    EXPECT_TRUE(receiver.queue.IsDispatchEnabled());
    EXPECT_TRUE(receiver.Feed(Frame(2, Body(4), receiver.settings)));
    ASSERT_EQ(receiver.delivered.size(), 1u);
    EXPECT_EQ(receiver.delivered[0], IdAndBody(2, Body(4)));
}

// The cipher step is switched off in every connection but stays whole: a
// package sealed with it on comes back through a receiver keyed to match.
TEST(ReceiveQueue, EncipheredPackagesRoundTripWhenTheStepIsOn)
{
    // Only the first 16 key bytes are set, and key type 0 reads those 16. The counter's last byte
    // starts at 0xF0, so the 300-byte body alone runs it past 0xFF and the carry reaches the byte
    // before.
    const uint8_t key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint8_t counter[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0};
    qnp::CCryptV1 clientCrypt, serverCrypt;
    // As in the CryptV1 test, the server takes the client's key words and the opposite role.
    serverCrypt.m_Key = clientCrypt.m_Key;
    serverCrypt.m_Role = !clientCrypt.m_Role;
    struct Case {
        const char* name;
        bool useAES;
    };
    for (const Case& c : {Case{"aes_counter_mode", true}, Case{"crypt_v1", false}}) {
        CCipherStep sender(&clientCrypt), receiver(&serverCrypt);
        // Both steps are switched on and marked negotiated, so sealing enciphers and receiving
        // deciphers. m_UseAES picks counter mode or the v1 crypt.
        for (CCipherStep* step : {&sender, &receiver}) {
            step->m_Encrypt = true;
            step->m_Negotiated = true;
            step->m_UseAES = c.useAES;
        }
        // The sender's send context and the receiver's receive context start with the same key and
        // counter, so their keystreams stay in step from package to package.
        AesSetKey(sender.m_SendAES, 0, 5, key, counter);
        AesSetKey(receiver.m_RecvAES, 0, 5, key, counter);

        FrameSettings settings = Settings(true, true);
        std::vector<Bytes> delivered;
        CReceiveQueue queue{settings, &receiver,
                            [&](const uint8_t* data, size_t length, size_t) { delivered.emplace_back(data, data + length); },
                            [] { ADD_FAILURE() << "checksum failed after deciphering"; }};
        for (size_t bodyLength : {size_t{5}, size_t{300}, size_t{17}}) {
            Bytes work(PACKAGE_WORK_LEN);
            size_t offset = PackageIdOffset(settings);
            // Only the id's low byte is set; work is zeroed, so the id is 9.
            work[offset] = 9;
            Bytes body = Body(bodyLength);
            std::copy(body.begin(), body.end(), work.begin() + static_cast<long>(offset) + 2);
            // Marked not compressible, so only the cipher step changes the body.
            auto package = SealPackage(work.data(), 2 + body.size(), false, settings, &sender);
            // The last bytes on the wire must differ from the plain body.
            EXPECT_NE(Bytes(package.end() - static_cast<long>(body.size()), package.end()), body) << c.name;
            queue.Append(package.data(), package.size());
            EXPECT_TRUE(queue.ParseReceived()) << c.name;
            ASSERT_FALSE(delivered.empty()) << c.name;
            // Each package must come back whole, with its CRC passing after deciphering.
            EXPECT_EQ(delivered.back(), IdAndBody(9, body)) << c.name;
        }
    }
}

}  // namespace
