#pragma once
// Mixes playing sound effects into one stream of interleaved stereo 16-bit
// frames at the output's rate.
//
// Per channel: volume 0..100 (linear), pan -100..100 (the far side fades
// linearly to silence at full pan; the centre keeps both sides at full
// volume), pitch as a speed factor with linear interpolation between source
// frames, and loop (wraps to the start until stopped). The sum is clipped.
//
// Thread affinity: Play and StopAll run on the UI thread, Mix on whatever
// thread the audio output pulls from; a mutex guards the channels.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/hge/hge.h"
#include "platform/hge/wavesound.h"

namespace hgecore {

class CSoundMixer {
public:
    explicit CSoundMixer(int outputRate);

    // A non-finite or non-positive pitch plays at the recorded speed. Returns
    // the channel (never 0).
    HCHANNEL Play(std::shared_ptr<const CWaveSound> sound, int volume, int pan, float pitch, bool loop);
    void StopAll();
    size_t GetPlayingCount() const;

    // Writes frameCount stereo frames (2 * frameCount samples); channels that
    // reach their end stop.
    void Mix(int16_t* output, size_t frameCount);

private:
    struct CChannel {
        HCHANNEL m_Id;
        std::shared_ptr<const CWaveSound> m_Sound;
        double m_Position; // in source frames
        double m_Step;     // source frames per output frame
        float m_LeftGain, m_RightGain;
        bool m_Loop;
    };

    int m_OutputRate;
    mutable std::mutex m_Mutex;
    std::vector<CChannel> m_Channels;
    HCHANNEL m_NextId = 1;
    std::vector<float> m_MixBuffer;
};

} // namespace hgecore
