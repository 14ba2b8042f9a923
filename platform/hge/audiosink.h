#pragma once
// The sound card side of the engine's audio output, kept in a library of its
// own (libhge_audio.so in the program folder) that is opened only when the
// output is: the sound system's libraries are then neither loaded nor
// relocated while the program starts.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace hgecore {

// A stereo 16-bit output on the default device that pulls its samples.
class IAudioSink {
public:
    // Fills frames stereo frames (2 x frames samples).
    using Pull = std::function<void(int16_t* samples, size_t frames)>;

    virtual ~IAudioSink() = default;
    virtual int GetSampleRate() const = 0;
    // Starts pulling from pull (on the thread that opened the sink); false
    // when the device will not play.
    virtual bool Start(Pull pull) = 0;
};

// The library's file name and its one entry: a new sink, or null when there
// is no output device or it takes no 16-bit stereo stream.
inline constexpr const char* AudioSinkLibrary = "libhge_audio.so";
inline constexpr const char* AudioSinkEntry = "HgeOpenAudioSink";
using OpenAudioSinkFunction = IAudioSink* (*)();

} // namespace hgecore
