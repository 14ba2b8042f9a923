#include "platform/hge/audiooutput.h"

#include <dlfcn.h>

#include <string>

#include "platform/hge/audiosink.h"
#include "util/paths.h"
#include "util/textconv.h"

namespace hgecore {

namespace {

// The sink library's entry, opened once and kept for the process (the sound
// system's threads live as long as it); null when it cannot be opened.
OpenAudioSinkFunction FindSinkEntry()
{
    static const OpenAudioSinkFunction entry = []() -> OpenAudioSinkFunction {
        const std::string folder = WideToUtf8(GetModuleFolder());
        if (folder.empty())
            return nullptr;
        // A path with a '/': dlopen takes exactly the program folder's file.
        const std::string path = folder + (folder.back() == '/' ? "" : "/") + AudioSinkLibrary;
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        return reinterpret_cast<OpenAudioSinkFunction>(dlsym(library, AudioSinkEntry));
    }();
    return entry;
}

} // namespace

std::unique_ptr<CAudioOutput> CAudioOutput::Open()
{
    const OpenAudioSinkFunction openSink = FindSinkEntry();
    if (!openSink)
        return nullptr;
    std::unique_ptr<IAudioSink> sink(openSink());
    if (!sink)
        return nullptr;
    std::unique_ptr<CAudioOutput> output(new CAudioOutput);
    output->m_Mixer = std::make_unique<CSoundMixer>(sink->GetSampleRate());
    output->m_Sink = std::move(sink);
    CSoundMixer& mixer = *output->m_Mixer;
    if (!output->m_Sink->Start([&mixer](int16_t* samples, size_t frames) { mixer.Mix(samples, frames); }))
        return nullptr;
    return output;
}

CAudioOutput::~CAudioOutput() = default;

} // namespace hgecore
