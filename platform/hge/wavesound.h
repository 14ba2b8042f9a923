#pragma once
// A sound effect decoded from a RIFF WAVE file.
//
// Accepted: PCM (format tag 1, or 0xFFFE with a PCM sub-format), 8-bit
// unsigned or 16-bit signed little-endian samples, 1 or 2 channels,
// 1 to 384000 frames per second. Chunks other than "fmt " and "data" are
// skipped; a data chunk cut short keeps the whole frames that are present.

#include <cstdint>
#include <memory>
#include <vector>

namespace hgecore {

struct CWaveSound {
    int m_SampleRate = 0;
    int m_Channels = 0;
    std::vector<float> m_Samples; // interleaved by channel, -1..1

    size_t GetFrameCount() const { return m_Channels ? m_Samples.size() / m_Channels : 0; }
};

// Null when the bytes are not a WAVE file of the kinds above or hold no frame.
std::unique_ptr<CWaveSound> DecodeWave(const std::vector<uint8_t>& bytes);

} // namespace hgecore
