#pragma once
// The package frame of a client connection, as bytes on the wire beneath TLS.
// All integers are little-endian.
//
//   length  2 bytes: the number of bytes that follow; or, with the
//           variable-length prefix, 1 byte when that number is below 255,
//           else the byte 0xFF and the number as 4 bytes
//   crc     2 bytes, only while the connection's CRC is on: CRC-16/GSM over
//           pid and body exactly as sent (after compression)
//   pid     2 bytes: the message id; bit 15 (PID_COMPRESSED) set when the
//           body is an LZ4 block
//   body    the message's own bytes, or their LZ4 block
//
// When the cipher step is on, crc, pid and body pass through it after the CRC
// is computed; the length prefix never does. A receiver accepts at most
// MAX_PACKAGE_LEN bytes per package, prefix included, and gives the stream
// up when RECEIVE_OVERFLOW_MARK bytes wait without one whole package.

#include <cstddef>
#include <cstdint>
#include <span>

class CCipherStep;

constexpr size_t MAX_PACKAGE_LEN = 61440;
constexpr size_t PACKAGE_BUFFER_LEN = 62464;
constexpr size_t RECEIVE_OVERFLOW_MARK = 61446;
constexpr size_t FIXED_PREFIX_LIMIT = 65519;
constexpr uint16_t PID_COMPRESSED = 0x8000;
constexpr size_t READ_CHUNK_LEN = 1024;
// Bodies of 10 bytes or more are offered to the compressor.
constexpr size_t COMPRESS_MIN_BODY = 10;
// A send work buffer: PACKAGE_BUFFER_LEN plus room for the cipher's padding.
constexpr size_t PACKAGE_WORK_LEN = PACKAGE_BUFFER_LEN + 16;
// Spare bytes behind a received package's copy for the cipher's whole blocks.
constexpr size_t RECEIVE_SPARE_LEN = 64;

// What a connection has negotiated for the next package in each direction.
struct FrameSettings {
    bool varLength = true;
    bool crc = false;
    int compressMode = 0;   // 1 = LZ4 for compressible messages
    int compressLevel = 7;  // below 1 the fast compressor, else high compression at this level

    // Equal settings frame a message into equal bytes.
    bool operator==(const FrameSettings&) const = default;
};

// total is the whole first package with its prefix, 0 while incomplete.
// declaredTotal is what the prefix announces, known as soon as the prefix is
// complete, so a receiver can refuse an oversized package before buffering it.
struct PackageLength {
    size_t total = 0;
    size_t prefixSize = 0;
    uint64_t declaredTotal = 0;
};

// Inline: the receive path runs it once per package.
inline PackageLength ParseLength(const uint8_t* bytes, size_t count, bool varLength)
{
    PackageLength length;
    uint64_t declared = 0;
    if (varLength) {
        if (count == 0)
            return {};
        length.prefixSize = bytes[0] == 0xFF ? 5 : 1;
        if (count < length.prefixSize)
            return {};
        declared = bytes[0] == 0xFF ? (bytes[1] | bytes[2] << 8 | bytes[3] << 16 | static_cast<uint64_t>(bytes[4]) << 24)
                                    : bytes[0];
    } else {
        if (count < 2)
            return {};
        length.prefixSize = 2;
        declared = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    }
    length.declaredTotal = length.prefixSize + declared;
    if (count >= length.declaredTotal)
        length.total = static_cast<size_t>(length.declaredTotal);
    return length;
}

// Where the pid goes in a send work buffer of PACKAGE_WORK_LEN bytes: behind
// room for the longest prefix and the CRC. The writer puts pid and body there.
size_t PackageIdOffset(const FrameSettings& settings);

// Seals the pid and body (idAndBodyLength bytes at PackageIdOffset) in work:
// compression when allowed and shorter, CRC, cipher step (when cipher is
// given and its encrypt flag is on) and the length prefix. Returns the
// package's bytes inside work.
std::span<const uint8_t> SealPackage(uint8_t* work, size_t idAndBodyLength, bool compressible,
                                     const FrameSettings& settings, CCipherStep* cipher);

enum class PackageCheck {
    Deliver,  // id and body are in data/length
    Drop,     // shorter than its id, or a body that does not decompress
    Close,    // CRC mismatch (or too short to hold one): the stream is corrupt
};

struct OpenedPackage {
    PackageCheck check = PackageCheck::Drop;
    const uint8_t* data = nullptr;  // id (bit 15 cleared), then body
    size_t length = 0;
};

// Set only by the fuzz programs (fuzz/ignore_frame_checksum.cpp), so that a
// fuzzer reaches past the CRC, which random bytes almost never match. It is
// read only after a mismatch, so the receive path pays nothing for it.
extern bool g_FrameChecksumIgnored;

// Checks one received package (the bytes after its prefix, deciphered). An
// uncompressed package is delivered in place; a compressed body is inflated
// into scratch, which must hold PACKAGE_BUFFER_LEN bytes.
OpenedPackage OpenPackage(const uint8_t* data, size_t length, bool crc, uint8_t* scratch);
