/*
 * Mixes playing wave sounds into interleaved stereo 16-bit output. Play adds a channel with its
 * resampling step and per-side gains. Mix fills frameCount stereo frames: it advances every
 * channel with linear interpolation, sums the results into a float buffer, then drops one-shot
 * channels that have finished. One mutex guards the channel list in every call.
 */
#include "platform/hge/soundmixer.h"

#include <algorithm>
#include <cmath>

namespace hgecore {

CSoundMixer::CSoundMixer(int outputRate) : m_OutputRate(outputRate)
{
}

HCHANNEL CSoundMixer::Play(std::shared_ptr<const CWaveSound> sound, int volume, int pan, float pitch, bool loop)
{
    float gain = std::clamp(volume, 0, 100) / 100.0f;
    float balance = std::clamp(pan, -100, 100) / 100.0f;
    if (!std::isfinite(pitch) || pitch <= 0)
        pitch = 1.0f;
    // Frames of the sound advanced per output frame: pitch 1 with a 22050 Hz sound mixed at 44100
    // Hz gives 0.5.
    double step = double(pitch) * sound->m_SampleRate / m_OutputRate;
    std::lock_guard lock(m_Mutex);
    // Pan only lowers the far side: pan 50 gives balance 0.5, so the left gain is gain*0.5 and the
    // right gain is gain*1.
    CChannel channel{m_NextId++, std::move(sound), 0.0, step, gain * std::min(1.0f, 1.0f - balance),
                     gain * std::min(1.0f, 1.0f + balance), loop};
    // When the id counter wraps, it skips 0.
    if (m_NextId == 0)
        m_NextId = 1;
    m_Channels.push_back(std::move(channel));
    return m_Channels.back().m_Id;
}

void CSoundMixer::StopAll()
{
    std::lock_guard lock(m_Mutex);
    m_Channels.clear();
}

size_t CSoundMixer::GetPlayingCount() const
{
    std::lock_guard lock(m_Mutex);
    return m_Channels.size();
}

void CSoundMixer::Mix(int16_t* output, size_t frameCount)
{
    std::lock_guard lock(m_Mutex);
    m_MixBuffer.assign(frameCount * 2, 0.0f);
    for (CChannel& channel : m_Channels) {
        const CWaveSound& sound = *channel.m_Sound;
        size_t frames = sound.GetFrameCount();
        bool stereo = sound.m_Channels == 2;
        auto sampleAt = [&](size_t frame, int side) {
            // A mono sound feeds its one sample to both sides.
            return sound.m_Samples[frame * sound.m_Channels + (stereo ? side : 0)];
        };
        for (size_t i = 0; i < frameCount; ++i) {
            if (channel.m_Position >= double(frames)) {
                if (!channel.m_Loop)
                    break;
                channel.m_Position = std::fmod(channel.m_Position, double(frames));
            }
            size_t frame = size_t(channel.m_Position);
            float fraction = float(channel.m_Position - double(frame));
            // At the last frame, a looping sound interpolates towards frame 0, and a one-shot
            // sound holds its last sample.
            size_t next = frame + 1 < frames ? frame + 1 : (channel.m_Loop ? 0 : frame);
            for (int side = 0; side < 2; ++side) {
                float value = sampleAt(frame, side) + (sampleAt(next, side) - sampleAt(frame, side)) * fraction;
                m_MixBuffer[i * 2 + side] += value * (side == 0 ? channel.m_LeftGain : channel.m_RightGain);
            }
            channel.m_Position += channel.m_Step;
        }
    }
    std::erase_if(m_Channels, [](const CChannel& channel) {
        return !channel.m_Loop && channel.m_Position >= double(channel.m_Sound->GetFrameCount());
    });
    for (size_t i = 0; i < frameCount * 2; ++i)
        output[i] = int16_t(std::lround(std::clamp(m_MixBuffer[i], -1.0f, 1.0f) * 32767.0f));
}

} // namespace hgecore
