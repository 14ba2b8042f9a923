/*
 * Tests the byte streams that the messages are built on. bostream writes little-endian integers
 * and length-prefixed strings into a caller's buffer, bistream reads them back, and both keep a
 * position seen through tell, room and seek. The cases pin the string length prefix at each size
 * boundary. An overrun throws biosexception, code 1 when reading and 2 when writing, and leaves
 * the position where it was. A string longer than the caller's capacity throws protocolexception
 * code 2, and text fields carry zero bytes whole.
 */
#include "qnp/streams.h"

#include "qnp/messages_login.h"
#include "qnp/messages_register.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> WriteString(const std::string& text)
{
    // Sixteen spare bytes cover the longest length prefix, seven bytes; the buffer is then cut to
    // what was written.
    std::vector<uint8_t> buffer(text.size() + 16);
    qnp::bostream out(buffer.data(), buffer.size());
    out.writeStr(text);
    buffer.resize(out.tell());
    return buffer;
}

struct PrefixCase {
    size_t length;
    std::vector<uint8_t> prefix;
};

TEST(Streams, StringPrefixBoundaries)
{
    // Under 255 the length takes one byte. From 255 to 65534 it is 0xFF then a 16-bit length. From
    // 65535 up it is three 0xFF bytes then a 32-bit length, all low byte first. 0xFFFF in the
    // 16-bit slot marks the long form, so 65535 itself moves up, and 70000 = 0x11170 ends 70 11 01
    // 00.
    const PrefixCase cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {65534, {0xFF, 0xFE, 0xFF}},
        {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        std::string text(c.length, 'a');
        auto wire = WriteString(text);
        ASSERT_EQ(wire.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), wire.begin())) << c.length;

        qnp::bistream in(wire.data(), wire.size());
        // peekStrLen decodes the prefix without moving the read position.
        EXPECT_EQ(in.peekStrLen(), c.length);
        EXPECT_EQ(in.tell(), 0);
        // Capacity is length + 1 to leave room for the terminator; the 'x' fill shows that the
        // terminator was written.
        std::vector<char> read(c.length + 1, 'x');
        in.readStr(read.data(), read.size());
        EXPECT_EQ(std::string(read.data()), text);
        // No room left means the prefix and every text byte were consumed.
        EXPECT_EQ(in.room(), 0);
    }
}

TEST(Streams, IntegersAreLittleEndianAndRoundTrip)
{
    // 27 bytes = 1 + 2 + 4 + 8 + 8 + 4 for the six values written below.
    uint8_t buffer[27] = {};
    qnp::bostream out(buffer, sizeof buffer);
    out << uint8_t{0xAB} << int16_t{-2} << uint32_t{0x01020304} << int64_t{-5}
        << uint64_t{0x1122334455667788ULL} << uint32_t{7};
    EXPECT_EQ(out.tell(), 27);
    // -2 as int16 is 0xFFFE, so offset 1 holds its low byte 0xFE; the uint32 spans offsets 3 to 6,
    // with 0x04 first and 0x01 last.
    EXPECT_EQ(buffer[1], 0xFE);
    EXPECT_EQ(buffer[3], 0x04);
    EXPECT_EQ(buffer[6], 0x01);

    qnp::bistream in(buffer, sizeof buffer);
    uint8_t a; int16_t b; uint32_t c; int64_t d; uint64_t e; uint32_t f;
    in >> a >> b >> c >> d >> e >> f;
    EXPECT_EQ(a, 0xAB);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, 0x01020304u);
    EXPECT_EQ(d, -5);
    EXPECT_EQ(e, 0x1122334455667788ULL);
    EXPECT_EQ(f, 7u);
}

TEST(Streams, OverrunsThrowAndLeaveThePosition)
{
    // Three bytes cannot hold a uint32, so both the read and the write overrun.
    uint8_t buffer[3] = {1, 2, 3};
    qnp::bistream in(buffer, sizeof buffer);
    uint32_t value;
    try {
        in >> value;
        FAIL();
    } catch (const qnp::biosexception& e) {
        EXPECT_EQ(e.code, 1);
    }
    // The failed read leaves the position at 0 rather than part way.
    EXPECT_EQ(in.tell(), 0);

    qnp::bostream out(buffer, sizeof buffer);
    try {
        out << uint32_t{1};
        FAIL();
    } catch (const qnp::biosexception& e) {
        EXPECT_EQ(e.code, 2);
    }
    EXPECT_EQ(out.tell(), 0);
}

TEST(Streams, SeekBounds)
{
    uint8_t buffer[4] = {};
    qnp::bistream in(buffer, sizeof buffer);
    // The second argument picks the base: 0 from the start, 1 from the current position, 2 from
    // the end, as these cases show.
    in.seek(0, 2);
    EXPECT_EQ(in.room(), 0);
    // Seeking past either end throws and keeps the previous position.
    EXPECT_THROW(in.seek(1, 2), qnp::biosexception);
    EXPECT_EQ(in.tell(), 4);
    in.seek(0, 0);
    EXPECT_THROW(in.seek(-1, 0), qnp::biosexception);
    EXPECT_EQ(in.tell(), 0);
    in.seek(2, 1);
    EXPECT_EQ(in.tell(), 2);
}

TEST(Streams, StreamWithoutBufferThrowsOnFirstUse)
{
    qnp::bistream in;
    uint8_t value;
    EXPECT_THROW(in >> value, qnp::biosexception);
    qnp::bostream out;
    EXPECT_THROW(out << uint8_t{1}, qnp::biosexception);

    uint8_t buffer[2] = {};
    out.setbuf(buffer, 2);
    // As the throw below shows, reset after setbuf leaves the stream with no buffer to write into.
    out.reset();
    EXPECT_THROW(out << uint8_t{1}, qnp::biosexception);
}

TEST(Streams, ReadStrRejectsLengthBeyondCapacityWithProtocolException)
{
    auto wire = WriteString("hello");
    qnp::bistream in(wire.data(), wire.size());
    char small[5];
    try {
        // "hello" needs six chars with its terminator, so a capacity of five throws
        // protocolexception code 2 before anything is consumed.
        in.readStr(small, sizeof small);
        FAIL();
    } catch (const qnp::protocolexception& e) {
        EXPECT_EQ(e.code, 2);
    }
    EXPECT_EQ(in.tell(), 0);
    std::string text;
    // The string overload's limit counts no terminator: 4 is refused and 5 accepted.
    EXPECT_THROW(in.readStr(text, 4), qnp::protocolexception);
    in.readStr(text, 5);
    EXPECT_EQ(text, "hello");
}

TEST(Streams, TruncatedStringThrowsReadError)
{
    auto wire = WriteString(std::string(300, 'b'));
    // Every cut shorter than the 303-byte wire (3-byte prefix plus 300) must throw rather than
    // yield a short string.
    for (size_t cut = 0; cut < wire.size(); ++cut) {
        qnp::bistream in(wire.data(), cut);
        std::string text;
        EXPECT_THROW(in.readStr(text, 1000), qnp::biosexception) << cut;
    }
}

TEST(Streams, PeekOfATruncatedPrefixThrowsAndLeavesThePosition)
{
    for (size_t length : {255u, 65535u}) {
        auto wire = WriteString(std::string(length, 'c'));
        // The prefix is 3 bytes for 255 and 7 for 65535, so each cut stops inside the prefix
        // itself.
        const size_t prefixSize = wire.size() - length;
        for (size_t cut = 0; cut < prefixSize; ++cut) {
            qnp::bistream in(wire.data(), cut);
            try {
                in.peekStrLen();
                ADD_FAILURE() << length << " cut at " << cut;
            } catch (const qnp::biosexception& e) {
                EXPECT_EQ(e.code, 1);
            }
            EXPECT_EQ(in.tell(), 0) << length << " cut at " << cut;
        }
    }
}

TEST(Streams, ReadStrPastTheEndStoresTheTerminatorThenThrows)
{
    auto wire = WriteString("hello");
    // The wire is six bytes; the first four hold the prefix and "hel".
    qnp::bistream in(wire.data(), 4);
    char buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    try {
        in.readStr(buffer, sizeof buffer);
        ADD_FAILURE() << "a string longer than the bytes left read cleanly";
    } catch (const qnp::biosexception& e) {
        EXPECT_EQ(e.code, 1);
    }
    // The terminator is stored at index 5, the string's length, before the body read fails.
    EXPECT_EQ(buffer[5], '\0');
}

// A negative length converted to a size is no buffer at all.
TEST(Streams, NegativeSizeConvertedGivesNoRoom)
{
    uint8_t buffer[4] = {};
    qnp::bostream out;
    out.setbuf(buffer, static_cast<size_t>(-5));
    EXPECT_EQ(out.room(), 0);
    EXPECT_THROW(out << uint8_t{1}, qnp::biosexception);
}

// A text field carries every byte of its text, zero bytes included (a peer
// may send UTF-16), and its limit is checked against that same length.
TEST(Streams, TextWithAZeroByteIsMeasuredAndWrittenWhole)
{
    const std::string utf16 = std::string("O\0K\0", 4);
    // The four bytes, zeros included, follow one length byte of 4.
    EXPECT_EQ(WriteString(utf16), (std::vector<uint8_t>{0x04, 'O', 0x00, 'K', 0x00}));

    qnp::CRespRegister verdict;
    verdict.result = 98;
    verdict.text = utf16;
    std::vector<uint8_t> buffer(64);
    qnp::bostream out(buffer.data(), buffer.size());
    verdict.write(out);
    // 4 + 1 + 4 for reserved, result and reserved2, then 1 + 4 for the text.
    EXPECT_EQ(out.tell(), 4 + 1 + 4 + 1 + 4);
    qnp::CRespRegister copy;
    qnp::bistream in(buffer.data(), static_cast<size_t>(out.tell()));
    copy.read(in);
    EXPECT_EQ(copy.text, utf16);

    // At the limit with a zero byte inside: sent whole and read back; one
    // byte more is refused, though the part before the zero byte is short.
    qnp::CReqLobbyLogin login;
    // Exactly MAX_ACCOUNT bytes with a zero at index 1, so the part before the zero is one byte
    // long.
    login.account = "a" + std::string(1, '\0') + std::string(qnp::CReqLobbyLogin::MAX_ACCOUNT - 2, 'b');
    std::vector<uint8_t> wire(256);
    qnp::bostream loginOut(wire.data(), wire.size());
    login.write(loginOut);
    qnp::CReqLobbyLogin loginCopy;
    qnp::bistream loginIn(wire.data(), static_cast<size_t>(loginOut.tell()));
    loginCopy.read(loginIn);
    EXPECT_EQ(loginCopy.account, login.account);

    // MAX_ACCOUNT + 1 bytes are refused with protocolexception code 2, measured over the whole
    // text.
    login.account += 'b';
    qnp::bostream overOut(wire.data(), wire.size());
    try {
        login.write(overOut);
        ADD_FAILURE() << "a 61-byte account was written";
    } catch (const qnp::protocolexception& e) {
        EXPECT_EQ(e.code, 2);
    }
}

}  // namespace
