#include "soundsynth.h"

#include "paintkit.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// A float mix buffer with the few voices the effects need.
class CMix {
public:
    explicit CMix(double seconds) : m_Samples(static_cast<size_t>(seconds * SoundSampleRate), 0.0f) {}

    // A bell-like tone: a sine with a few decaying partials, a short attack
    // and an exponential decay.
    void AddTone(double start, double frequency, double length, double amplitude, double decay,
        std::initializer_list<double> partials = {1.0, 0.35, 0.12})
    {
        ForEach(start, length, [&](size_t index, double t) {
            const double envelope = std::min(1.0, t / 0.006) * std::exp(-t * decay);
            double value = 0;
            int harmonic = 1;
            for (double weight : partials) {
                value += weight * std::sin(2 * M_PI * frequency * harmonic * t) * std::exp(-t * decay * (harmonic - 1) * 0.6);
                ++harmonic;
            }
            m_Samples[index] += static_cast<float>(amplitude * envelope * value);
        });
    }

    // A sine whose pitch slides from one frequency to another.
    void AddSweep(double start, double from, double to, double length, double amplitude, double decay)
    {
        double phase = 0;
        ForEach(start, length, [&](size_t index, double t) {
            const double frequency = from * std::pow(to / from, t / length);
            phase += 2 * M_PI * frequency / SoundSampleRate;
            const double envelope = std::min(1.0, t / 0.01) * std::exp(-t * decay);
            m_Samples[index] += static_cast<float>(amplitude * envelope * std::sin(phase));
        });
    }

    // Noise through a one-pole low-pass (cutoff in Hz) and, when highPass is
    // set, with the low part removed: a rustle, a slap or a rumble.
    void AddNoise(double start, double length, double amplitude, double decay, double cutoff, bool highPass, uint32_t seed)
    {
        CNoise noise(seed);
        const double coefficient = 1.0 - std::exp(-2 * M_PI * cutoff / SoundSampleRate);
        double low = 0;
        ForEach(start, length, [&](size_t index, double t) {
            const double raw = noise.Next();
            low += coefficient * (raw - low);
            const double value = highPass ? raw - low : low;
            const double envelope = std::min(1.0, t / 0.002) * std::exp(-t * decay);
            m_Samples[index] += static_cast<float>(amplitude * envelope * value);
        });
    }

    // Scales the mix to the given peak and fades the last 5 ms out, so no
    // effect ends in a click.
    std::vector<int16_t> Finish(double peak) const
    {
        float highest = 0;
        for (float sample : m_Samples)
            highest = std::max(highest, std::fabs(sample));
        const double scale = highest > 0 ? peak / highest : 0;
        const size_t fade = SoundSampleRate / 200;
        std::vector<int16_t> result(m_Samples.size());
        for (size_t i = 0; i < m_Samples.size(); ++i) {
            double value = m_Samples[i] * scale;
            const size_t left = m_Samples.size() - i;
            if (left < fade)
                value *= static_cast<double>(left) / fade;
            result[i] = static_cast<int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767));
        }
        return result;
    }

private:
    template <typename Voice>
    void ForEach(double start, double length, Voice voice)
    {
        const size_t first = static_cast<size_t>(start * SoundSampleRate);
        const size_t count = static_cast<size_t>(length * SoundSampleRate);
        for (size_t i = 0; i < count && first + i < m_Samples.size(); ++i)
            voice(first + i, static_cast<double>(i) / SoundSampleRate);
    }

    std::vector<float> m_Samples;
};

double Note(int semitonesFromA4)
{
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

} // namespace

std::vector<int16_t> SynthesiseEffect(const std::string& name)
{
    if (name == "start") {
        // A bright rising arpeggio: C5 E5 G5 C6.
        CMix mix(0.9);
        const int notes[4] = {3, 7, 10, 15};
        for (int i = 0; i < 4; ++i)
            mix.AddTone(i * 0.09, Note(notes[i]), 0.9 - i * 0.09, i == 3 ? 0.9 : 0.6, 5.0);
        return mix.Finish(0.7);
    }
    if (name == "select") {
        // A soft, short click of a card lifted from the hand.
        CMix mix(0.06);
        mix.AddNoise(0, 0.05, 0.8, 90, 3500, true, 11);
        mix.AddTone(0, 1800, 0.05, 0.5, 120, {1.0});
        return mix.Finish(0.45);
    }
    if (name == "ready") {
        // Two notes up, G5 then C6: "I am ready".
        CMix mix(0.55);
        mix.AddTone(0, Note(10), 0.5, 0.7, 7.0);
        mix.AddTone(0.12, Note(15), 0.43, 0.8, 7.0);
        return mix.Finish(0.6);
    }
    if (name == "pass") {
        // A mellow falling two-note figure, low and quiet.
        CMix mix(0.45);
        mix.AddTone(0, Note(-2), 0.3, 0.7, 9.0, {1.0, 0.2});
        mix.AddTone(0.13, Note(-7), 0.32, 0.7, 9.0, {1.0, 0.2});
        return mix.Finish(0.5);
    }
    if (name == "out") {
        // Cards slapped on the cloth: a dull thump under a short rustle.
        CMix mix(0.2);
        mix.AddNoise(0, 0.18, 1.0, 40, 2500, false, 23);
        mix.AddNoise(0, 0.06, 0.4, 70, 1500, true, 29);
        mix.AddSweep(0, 180, 90, 0.12, 0.6, 30);
        return mix.Finish(0.75);
    }
    if (name == "deal") {
        // One card flicked off the deck: a quick, airy swish.
        CMix mix(0.08);
        mix.AddNoise(0, 0.07, 1.0, 55, 5000, true, 31);
        return mix.Finish(0.4);
    }
    if (name == "bomb") {
        // A deep boom with a rumbling tail and a sharp crack on top.
        CMix mix(1.3);
        mix.AddSweep(0, 120, 38, 1.1, 1.0, 3.2);
        mix.AddNoise(0, 1.25, 1.2, 3.8, 400, false, 37);
        mix.AddNoise(0, 0.15, 0.8, 30, 4000, true, 41);
        return mix.Finish(0.9);
    }
    if (name == "beep") {
        // A clear attention beep.
        CMix mix(0.25);
        mix.AddTone(0, 880, 0.22, 0.8, 8.0, {1.0, 0.15});
        return mix.Finish(0.55);
    }
    if (name == "privatechat") {
        // A gentle two-tone chime, high and light: E6 then A6.
        CMix mix(0.6);
        mix.AddTone(0, Note(19), 0.5, 0.7, 8.0, {1.0, 0.25, 0.08});
        mix.AddTone(0.1, Note(24), 0.5, 0.7, 8.0, {1.0, 0.25, 0.08});
        return mix.Finish(0.5);
    }
    if (name.size() == 5 && name.compare(0, 4, "tick") == 0 && name[4] >= '1' && name[4] <= '5') {
        // Wood-block ticks; the pitch and loudness rise as the seconds run out.
        const int left = name[4] - '0';
        CMix mix(0.12);
        const double frequency = 1500.0 * std::pow(2.0, (5 - left) / 6.0);
        mix.AddTone(0, frequency, 0.1, 0.8, 60, {1.0, 0.4});
        mix.AddNoise(0, 0.02, 0.3, 200, 6000, true, 50 + left);
        return mix.Finish(0.4 + (5 - left) * 0.08);
    }
    return {};
}

std::vector<uint8_t> EncodeWave(const std::vector<int16_t>& samples, int sampleRate)
{
    const uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> bytes(44 + dataSize);
    size_t at = 0;
    auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[at++] = static_cast<uint8_t>(value >> (8 * i));
    };
    auto putTag = [&](const char* tag) {
        for (int i = 0; i < 4; ++i)
            bytes[at++] = static_cast<uint8_t>(tag[i]);
    };
    putTag("RIFF");
    put(36 + dataSize, 4);
    putTag("WAVE");
    putTag("fmt ");
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(static_cast<uint32_t>(sampleRate), 4);
    put(static_cast<uint32_t>(sampleRate * 2), 4);
    put(2, 2);  // bytes per frame
    put(16, 2); // bits per sample
    putTag("data");
    put(dataSize, 4);
    for (int16_t sample : samples)
        put(static_cast<uint16_t>(sample), 2);
    return bytes;
}
