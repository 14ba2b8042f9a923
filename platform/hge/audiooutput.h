#pragma once
// The one audio output of the engine: the mixer's stereo 16-bit stream pulled
// by the sound card sink of libhge_audio.so (audiosink.h), which is opened
// with the output.

#include <memory>

#include "platform/hge/soundmixer.h"

namespace hgecore {

class IAudioSink;

class CAudioOutput {
public:
    // Null when the sink's library is not in the program folder, when there
    // is no output device or it takes no 16-bit stereo stream: sound effects
    // are then dropped.
    static std::unique_ptr<CAudioOutput> Open();
    ~CAudioOutput();

    CSoundMixer& GetMixer() { return *m_Mixer; }

private:
    CAudioOutput() = default;

    // The sink pulls from the mixer until it is gone: declared after it, so
    // it goes first.
    std::unique_ptr<CSoundMixer> m_Mixer;
    std::unique_ptr<IAudioSink> m_Sink;
};

} // namespace hgecore
