/*
 * Reads and writes little-endian integers and length-prefixed strings over a byte buffer the
 * caller supplies. bios keeps three pointers into that buffer (begin, current and end), which
 * setbuf sets and reset clears. read, write and seek move the current pointer, and each throws
 * biosexception before copying anything if the request would cross the end. bistream and bostream
 * build on those byte moves. Integers go out low byte first, and strings carry a 1-, 3- or 7-byte
 * length prefix ahead of their unterminated bytes.
 */
#include "qnp/streams.h"

#include <cstdint>
#include <cstring>

namespace qnp {

// A null buffer also leaves m_End null, so all three pointers are null and the stream has no room
// whatever size says.
void bios::setbuf(void* buffer, size_t size)
{
    // A size beyond any pointer difference is a negative length that went
    // through an unsigned conversion: the stream gets no room rather than an
    // end before its begin or past the address space.
    if (size > static_cast<size_t>(PTRDIFF_MAX))
        size = 0;
    m_Begin = static_cast<uint8_t*>(buffer);
    m_Current = m_Begin;
    m_End = m_Begin ? m_Begin + size : nullptr;
}

void bios::reset()
{
    m_Begin = m_Current = m_End = nullptr;
}

int bios::tell() const
{
    return static_cast<int>(m_Current - m_Begin);
}

// The whole count is checked against the room left before anything is touched, so a short read
// throws with current unchanged. A negative room is refused outright, because converting it to
// size_t would make it look huge.
void bios::read(void* destination, size_t n)
{
    if (room() < 0 || static_cast<size_t>(room()) < n)
        throw biosexception{1};
    // memcpy is skipped for zero bytes, so the null pointers of an empty stream never reach it.
    if (n)
        std::memcpy(destination, m_Current, n);
    m_Current += n;
}

// The same rule as read applies: either all n bytes fit, or nothing is written and current stays
// put.
void bios::write(const void* source, size_t n)
{
    if (room() < 0 || static_cast<size_t>(room()) < n)
        throw biosexception{2};
    if (n)
        std::memcpy(m_Current, source, n);
    m_Current += n;
}

// origin 0, 1 and 2 measure offset from begin, current and end. The target must lie between begin
// and end inclusive. With 10 bytes and current at 4, seek(-3, 1) lands on 1 and seek(1, 2) throws.
void bios::seek(long offset, int origin)
{
    const uint8_t* base = origin == 0 ? m_Begin : origin == 1 ? m_Current : m_End;
    if (origin < 0 || origin > 2)
        throw biosexception{1};
    long fromBegin = static_cast<long>(base - m_Begin) + offset;
    if (fromBegin < 0 || fromBegin > static_cast<long>(m_End - m_Begin))
        throw biosexception{1};
    m_Current = m_Begin + fromBegin;
}

namespace {

// Byte i fills bits 8i upward, so the bytes 34 12 read as a uint16_t give 0x1234. Signed types get
// their bits back through the narrowing cast, so FE FF read as an int16_t is -2.
template <typename T>
T readLittleEndian(bios& stream)
{
    uint8_t bytes[sizeof(T)];
    stream.read(bytes, sizeof(T));
    uint64_t value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return static_cast<T>(value);
}

template <typename T>
void writeLittleEndian(bios& stream, T value)
{
    uint8_t bytes[sizeof(T)];
    // Widening a negative value sign-extends it, and only the low sizeof(T) bytes are kept, so an
    // int16_t of -2 goes out as FE FF.
    auto raw = static_cast<uint64_t>(value);
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<uint8_t>(raw >> (8 * i));
    stream.write(bytes, sizeof(T));
}

}  // namespace

bistream& bistream::operator>>(uint8_t& value) { value = readLittleEndian<uint8_t>(*this); return *this; }
bistream& bistream::operator>>(int8_t& value) { value = readLittleEndian<int8_t>(*this); return *this; }
bistream& bistream::operator>>(uint16_t& value) { value = readLittleEndian<uint16_t>(*this); return *this; }
bistream& bistream::operator>>(int16_t& value) { value = readLittleEndian<int16_t>(*this); return *this; }
bistream& bistream::operator>>(uint32_t& value) { value = readLittleEndian<uint32_t>(*this); return *this; }
bistream& bistream::operator>>(int32_t& value) { value = readLittleEndian<int32_t>(*this); return *this; }
bistream& bistream::operator>>(uint64_t& value) { value = readLittleEndian<uint64_t>(*this); return *this; }
bistream& bistream::operator>>(int64_t& value) { value = readLittleEndian<int64_t>(*this); return *this; }

bostream& bostream::operator<<(uint8_t value) { writeLittleEndian(*this, value); return *this; }
bostream& bostream::operator<<(int8_t value) { writeLittleEndian(*this, value); return *this; }
bostream& bostream::operator<<(uint16_t value) { writeLittleEndian(*this, value); return *this; }
bostream& bostream::operator<<(int16_t value) { writeLittleEndian(*this, value); return *this; }
bostream& bostream::operator<<(uint32_t value) { writeLittleEndian(*this, value); return *this; }
bostream& bostream::operator<<(int32_t value) { writeLittleEndian(*this, value); return *this; }
bostream& bostream::operator<<(uint64_t value) { writeLittleEndian(*this, value); return *this; }
bostream& bostream::operator<<(int64_t value) { writeLittleEndian(*this, value); return *this; }

// A length below 0xFF takes one byte. Otherwise 0xFF comes first, followed by a uint16_t below
// 0xFFFF, or else by 0xFFFF and a uint32_t. For example, 300 arrives as FF 2C 01 with prefixSize
// 3. prefixSize counts the bytes consumed so that callers can step back over them.
uint32_t bistream::readStrPrefix(int& prefixSize)
{
    uint8_t first;
    *this >> first;
    prefixSize = 1;
    if (first != 0xFF)
        return first;
    uint16_t word;
    try {
        *this >> word;
    } catch (const biosexception&) {
        // Stepping back over the marker means a prefix that is cut short leaves the stream where
        // the string began.
        m_Current -= 1;
        throw;
    }
    prefixSize = 3;
    if (word != 0xFFFF)
        return word;
    uint32_t length;
    try {
        *this >> length;
    } catch (const biosexception&) {
        m_Current -= 3;
        throw;
    }
    prefixSize = 7;
    return length;
}

uint32_t bistream::peekStrLen()
{
    int prefixSize = 0;
    uint32_t length = readStrPrefix(prefixSize);
    m_Current -= prefixSize;
    return length;
}

void bistream::readStr(char* buffer, size_t capacity)
{
    int prefixSize = 0;
    uint32_t length = readStrPrefix(prefixSize);
    // There must be room for the bytes plus the terminator. Widening first keeps a length of
    // 0xFFFFFFFF from wrapping to 0 when 1 is added.
    if (static_cast<uint64_t>(length) + 1 > capacity) {
        m_Current -= prefixSize;
        throw protocolexception{2};
    }
    buffer[length] = '\0';
    read(buffer, length);
}

void bistream::readStr(std::string& text, size_t maxLength)
{
    int prefixSize = 0;
    uint32_t length = readStrPrefix(prefixSize);
    if (length > maxLength) {
        m_Current -= prefixSize;
        throw protocolexception{2};
    }
    // This bounds the copy, because the buffer is read directly here rather than through read.
    if (room() < 0 || static_cast<size_t>(room()) < length)
        throw biosexception{1};
    text.assign(reinterpret_cast<const char*>(m_Current), length);
    m_Current += length;
}

void bostream::writeStr(const char* text)
{
    writeStrBytes(text, text ? std::strlen(text) : 0);
}

void bostream::writeStr(const std::string& text)
{
    writeStrBytes(text.data(), text.size());
}

// The prefix mirrors readStrPrefix: 254 bytes take a one-byte prefix, 255 bytes take three and
// 65535 bytes take seven.
void bostream::writeStrBytes(const char* text, size_t length)
{
    if (length < 0xFF) {
        *this << static_cast<uint8_t>(length);
    } else if (length < 0xFFFF) {
        *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(length);
    } else {
        *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(0xFFFF)
              << static_cast<uint32_t>(length);
    }
    write(text, length);
}

}  // namespace qnp
