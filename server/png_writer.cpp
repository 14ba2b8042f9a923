/*
 * Builds a palette PNG in memory without a compression library. EncodePalettePng checks the
 * picture, then appends the signature and the IHDR, PLTE, IDAT and IEND chunks through PutChunk,
 * which frames each chunk with its big-endian length and a CRC-32 over its type and data. The
 * pixel rows, each led by a filter byte, go through StoredZlib, which wraps them in uncompressed
 * deflate blocks and closes the stream with their Adler-32 checksum.
 */
#include "server/png_writer.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace {

// Inverts crc before and after the loop, so passing an earlier result continues that checksum over
// more bytes, and the default 0 starts a fresh one.
uint32_t Crc32(const uint8_t* bytes, size_t count, uint32_t crc = 0)
{
    // The 256-entry lookup table is a function-local static, built once on the first call.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    crc = ~crc;
    for (size_t i = 0; i < count; ++i)
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Both sums are reduced modulo 65521 after every byte. For the bytes 1, 2: a goes to 2 then 4, b
// to 2 then 6, giving 6 << 16 | 4.
uint32_t Adler32(const std::vector<uint8_t>& bytes)
{
    uint32_t a = 1, b = 0;
    for (uint8_t byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    // The type's offset is kept rather than a pointer because the inserts below may move the
    // buffer. The CRC covers type and data but not the length.
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian(out, Crc32(out.data() + typeAt, 4 + data.size()));
}

// A zlib stream of stored deflate blocks (each at most 65535 bytes).
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t at = 0;
    // The do-while writes at least one block, so empty input still gives one final empty block.
    // For 70000 bytes it writes a 65535-byte block, then a last one of 4465.
    do {
        const size_t length = std::min<size_t>(raw.size() - at, 65535);
        const bool last = at + length == raw.size();
        // Header byte 1 marks the final block and 0 a further one, both of the stored type. LEN
        // and its ones' complement NLEN follow, each low byte first.
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<uint8_t>(length));
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.push_back(static_cast<uint8_t>(~length));
        out.push_back(static_cast<uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    // The Adler-32 of the uncompressed bytes ends the zlib stream, written big-endian, unlike LEN.
    PutBigEndian(out, Adler32(raw));
    return out;
}

}  // namespace

std::vector<uint8_t> EncodePalettePng(int width, int height, const std::vector<PngColor>& palette,
                                      const std::vector<uint8_t>& pixels)
{
    // Any failed check gives an empty vector. The pixel count is multiplied in size_t, not int.
    if (width <= 0 || height <= 0 || palette.empty() || palette.size() > 256 ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return {};
    // With 256 palette entries, no uint8_t index can fail this check.
    for (uint8_t index : pixels)
        if (index >= palette.size())
            return {};

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, filter 0, no interlace
    PutChunk(png, "IHDR", header);

    std::vector<uint8_t> colors;
    for (const PngColor& color : palette)
        colors.insert(colors.end(), color.begin(), color.end());
    PutChunk(png, "PLTE", colors);

    std::vector<uint8_t> rows;
    // Each row takes one filter byte more than its width, so 3 by 2 pixels make 8 bytes.
    rows.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) + 1));
    for (int y = 0; y < height; ++y) {
        rows.push_back(0);  // filter: none
        const auto begin = pixels.begin() + static_cast<std::ptrdiff_t>(y) * width;
        rows.insert(rows.end(), begin, begin + width);
    }
    PutChunk(png, "IDAT", StoredZlib(rows));
    PutChunk(png, "IEND", {});
    return png;
}
