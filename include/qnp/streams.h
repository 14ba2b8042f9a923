#pragma once
// Bounded byte streams over a caller's buffer. They never allocate, never
// grow and never own the buffer; every overrun throws qnp::biosexception.
//
// Integers are little-endian. A string on the wire is its length L in a
// 1-, 3- or 7-byte prefix followed by exactly L bytes, no terminator:
//   L 0..254        one byte L
//   L 255..65534    0xFF, then L as a 16-bit value
//   L >= 65535      0xFF, 0xFFFF, then L as a 32-bit value

#include <cstddef>
#include <cstdint>
#include <string>

namespace qnp {

// code 1: a read needs more bytes than remain, or a seek leaves the buffer.
// code 2: a write needs more room than remains. Catchers treat 3 like 1.
struct biosexception {
    int32_t code;
};

// The only code thrown is 2: a count or length field exceeds its limit.
struct protocolexception {
    int32_t code;
};

class bios {
public:
    // Points the stream at size bytes of buffer; a size no buffer can have
    // (a negative length converted) gives no room.
    void setbuf(void* buffer, size_t size);
    void reset();
    int tell() const;
    void read(void* destination, size_t n);
    void write(const void* source, size_t n);
    // origin 0 = begin, 1 = current, 2 = end; the new position must lie in [begin, end].
    void seek(long offset, int origin);

    // Signed room end - current; 0 for a stream with no buffer.
    long room() const { return static_cast<long>(m_End - m_Current); }
    const uint8_t* begin() const { return m_Begin; }
    const uint8_t* current() const { return m_Current; }

protected:
    explicit bios(int mode) : m_Mode(mode) {}

    uint8_t* m_Begin = nullptr;
    uint8_t* m_Current = nullptr;
    uint8_t* m_End = nullptr;
    int32_t m_Mode;  // 1 reading, 2 writing
};

class bistream : public bios {
public:
    bistream() : bios(1) {}
    bistream(const void* buffer, size_t size) : bios(1) { setbuf(const_cast<void*>(buffer), size); }

    bistream& operator>>(uint8_t& value);
    bistream& operator>>(int8_t& value);
    bistream& operator>>(uint16_t& value);
    bistream& operator>>(int16_t& value);
    bistream& operator>>(uint32_t& value);
    bistream& operator>>(int32_t& value);
    bistream& operator>>(uint64_t& value);
    bistream& operator>>(int64_t& value);

    // Reads the string prefix and seeks back over it: the position is unchanged.
    uint32_t peekStrLen();
    // Reads a string into buffer (capacity bytes, terminator included).
    // Throws protocolexception 2 when L + 1 exceeds capacity, before reading
    // anything; biosexception 1 when fewer than L bytes remain (after storing
    // the terminator at buffer[L]).
    void readStr(char* buffer, size_t capacity);
    // Reads a string of at most maxLength bytes into text: protocolexception 2
    // past the limit (the prefix is not consumed), biosexception 1 when fewer
    // than L bytes remain. The text keeps all L bytes as they came, zero bytes
    // included (a peer may send UTF-16 text); readers bound it by its size.
    void readStr(std::string& text, size_t maxLength);

private:
    uint32_t readStrPrefix(int& prefixSize);
};

class bostream : public bios {
public:
    bostream() : bios(2) {}
    bostream(void* buffer, size_t size) : bios(2) { setbuf(buffer, size); }

    bostream& operator<<(uint8_t value);
    bostream& operator<<(int8_t value);
    bostream& operator<<(uint16_t value);
    bostream& operator<<(int16_t value);
    bostream& operator<<(uint32_t value);
    bostream& operator<<(int32_t value);
    bostream& operator<<(uint64_t value);
    bostream& operator<<(int64_t value);

    // Writes the zero-terminated text with the shortest prefix. A failure
    // part-way leaves what was already written.
    void writeStr(const char* text);
    // Writes all of text's bytes, zero bytes included, the mirror of
    // bistream::readStr(std::string&): the length on the wire is text.size(),
    // the same length that a field's limit is checked against.
    void writeStr(const std::string& text);

private:
    void writeStrBytes(const char* bytes, size_t length);
};

}  // namespace qnp
