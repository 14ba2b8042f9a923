#pragma once
// The one audio output of the engine: a Qt Multimedia sink that pulls the
// mixer's stereo 16-bit stream from the default output device.

#include <memory>

#include "platform/hge/soundmixer.h"

class QAudioSink;

namespace hgecore {

class CMixerDevice;

class CAudioOutput {
public:
    // Null when there is no output device or it takes no 16-bit stereo
    // stream: sound effects are then dropped.
    static std::unique_ptr<CAudioOutput> Open();
    ~CAudioOutput();

    CSoundMixer& GetMixer() { return *m_Mixer; }

private:
    CAudioOutput() = default;

    std::unique_ptr<CSoundMixer> m_Mixer;
    std::unique_ptr<CMixerDevice> m_Device;
    std::unique_ptr<QAudioSink> m_Sink;
};

} // namespace hgecore
