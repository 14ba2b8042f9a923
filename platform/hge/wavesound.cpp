/*
 * Parses a RIFF WAVE byte buffer into float samples. DecodeWave walks the chunks after the 12-byte
 * RIFF header, reads the format from a "fmt " chunk through ReadFormat, and converts the first
 * "data" chunk found after it. A data chunk before any format, or a format that fails the checks,
 * ends the decode with null.
 */
#include "platform/hge/wavesound.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace hgecore {

namespace {

constexpr uint16_t FormatPcm = 1;
constexpr uint16_t FormatExtensible = 0xFFFE;
constexpr uint32_t MaximumSampleRate = 384000;

uint16_t ReadWord(const uint8_t* p)
{
    // Little-endian: bytes 0x34, 0x12 read as 0x1234.
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t ReadDoubleWord(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct CWaveFormat {
    int m_Channels;
    int m_SampleRate;
    int m_BitsPerSample;
};

std::optional<CWaveFormat> ReadFormat(const uint8_t* chunk, size_t size)
{
    if (size < 16)
        return std::nullopt;
    uint16_t tag = ReadWord(chunk);
    // Channels at offset 2, rate at 4, bits per sample at 14; the byte rate and block align
    // between them are not read.
    CWaveFormat format{ReadWord(chunk + 2), int(ReadDoubleWord(chunk + 4)), ReadWord(chunk + 14)};
    if (tag == FormatExtensible) {
        // cbSize (2), valid bits (2), channel mask (4), then the sub-format GUID
        // whose first two bytes are the format tag.
        if (size < 26)
            return std::nullopt;
        tag = ReadWord(chunk + 24);
    }
    if (tag != FormatPcm)
        return std::nullopt;
    if (format.m_Channels < 1 || format.m_Channels > 2)
        return std::nullopt;
    if (format.m_SampleRate < 1 || uint32_t(format.m_SampleRate) > MaximumSampleRate)
        return std::nullopt;
    if (format.m_BitsPerSample != 8 && format.m_BitsPerSample != 16)
        return std::nullopt;
    return format;
}

} // namespace

std::unique_ptr<CWaveSound> DecodeWave(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return nullptr;
    std::optional<CWaveFormat> format;
    size_t offset = 12;
    // A chunk header needs 8 bytes; offset never passes the end, because of the check below.
    while (bytes.size() - offset >= 8) {
        const uint8_t* header = bytes.data() + offset;
        size_t declared = ReadDoubleWord(header + 4);
        // Clamped to the bytes present, so a chunk cut short yields what is there.
        size_t available = std::min(declared, bytes.size() - offset - 8);
        const uint8_t* body = header + 8;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            // A later "fmt " chunk replaces an earlier one.
            format = ReadFormat(body, available);
            if (!format)
                return nullptr;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!format)
                return nullptr;
            size_t bytesPerSample = format->m_BitsPerSample / 8;
            size_t frameBytes = bytesPerSample * format->m_Channels;
            // Example: 16-bit stereo is 4 bytes a frame, so 10 bytes give 2 frames and the last 2
            // bytes are dropped.
            size_t frames = available / frameBytes;
            if (frames == 0)
                return nullptr;
            auto sound = std::make_unique<CWaveSound>();
            sound->m_SampleRate = format->m_SampleRate;
            sound->m_Channels = format->m_Channels;
            sound->m_Samples.resize(frames * format->m_Channels);
            for (size_t i = 0; i < sound->m_Samples.size(); ++i) {
                const uint8_t* sample = body + i * bytesPerSample;
                // 8-bit: 0 gives -1, 128 gives 0, 255 gives 127/128. 16-bit: -32768 gives -1,
                // 32767 just under 1.
                sound->m_Samples[i] = bytesPerSample == 1 ? (int(sample[0]) - 128) / 128.0f
                                                          : int16_t(ReadWord(sample)) / 32768.0f;
            }
            return sound;
        }
        // A chunk declaring more than is left ends the walk.
        if (declared > bytes.size() - offset - 8)
            break;
        // Chunks are padded to even length: a declared size of 5 moves the offset on by 14.
        offset += 8 + declared + (declared & 1);
        if (offset > bytes.size())
            break;
    }
    return nullptr;
}

} // namespace hgecore
