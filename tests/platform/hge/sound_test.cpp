// Sound effects: WAV decoding, mixing with volume, pan, pitch and loop, and
// loading through the engine.

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <string>

#include "engine_fixture.h"
#include "platform/hge/soundmixer.h"
#include "platform/hge/wavesound.h"

namespace {

using hgecore::CSoundMixer;
using hgecore::CWaveSound;
using hgecore::DecodeWave;

// Writes the low size bytes of value, least significant first, as RIFF fields are stored. For
// example, Append(bytes, 16, 4) pushes 16, 0, 0, 0, and any bits above 8 * size are dropped.
void Append(std::vector<uint8_t>& bytes, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// Copies exactly four characters with no terminator, so tag must have at least four.
void AppendTag(std::vector<uint8_t>& bytes, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(tag[i]));
}

// A RIFF WAVE file around the given samples.
std::vector<uint8_t> MakeWave(uint16_t tag, int channels, int rate, int bits, const std::vector<uint8_t>& data,
                              bool withExtraChunk = false)
{
    std::vector<uint8_t> bytes;
    AppendTag(bytes, "RIFF");
    // The RIFF size is left at 0, and the decode tests still expect success.
    Append(bytes, 0, 4);
    AppendTag(bytes, "WAVE");
    // A LIST chunk of odd size 3 followed by a pad byte, so decoding has to skip an unknown chunk
    // and its padding before it reaches fmt.
    if (withExtraChunk) {
        AppendTag(bytes, "LIST");
        Append(bytes, 3, 4);
        bytes.insert(bytes.end(), {'a', 'b', 'c', 0});
    }
    AppendTag(bytes, "fmt ");
    // A 16-byte PCM fmt body: tag, channels, rate, byte rate, block align, bits. For 2 channels of
    // 16 bits at 22050 Hz, the byte rate is 88200 and the block align is 4.
    Append(bytes, 16, 4);
    Append(bytes, tag, 2);
    Append(bytes, channels, 2);
    Append(bytes, rate, 4);
    Append(bytes, rate * channels * bits / 8, 4);
    Append(bytes, channels * bits / 8, 2);
    Append(bytes, bits, 2);
    AppendTag(bytes, "data");
    // The data size comes from the real sample bytes; tests that want a mismatch edit the result
    // afterwards.
    Append(bytes, uint32_t(data.size()), 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// Each sample is stored as two's complement, low byte first; -16384 becomes 0x00, 0xC0.
std::vector<uint8_t> Samples16(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes;
    for (int16_t sample : samples)
        Append(bytes, uint16_t(sample), 2);
    return bytes;
}

TEST(WaveDecodeTest, DecodesPcmOf8And16Bits)
{
    // 16-bit samples scale by 1/32768, so 16384 gives 0.5 and -16384 gives -0.5. Four samples over
    // two channels make two frames, and the extra LIST chunk is skipped.
    auto stereo = DecodeWave(MakeWave(1, 2, 22050, 16, Samples16({16384, -16384, 32767, 0}), true));
    ASSERT_NE(stereo, nullptr);
    EXPECT_EQ(stereo->m_SampleRate, 22050);
    EXPECT_EQ(stereo->m_Channels, 2);
    EXPECT_EQ(stereo->GetFrameCount(), 2u);
    EXPECT_FLOAT_EQ(stereo->m_Samples[0], 0.5f);
    EXPECT_FLOAT_EQ(stereo->m_Samples[1], -0.5f);

    // 8-bit PCM is unsigned around 128, so 128 gives 0.0 and 0 gives -1.0.
    auto mono = DecodeWave(MakeWave(1, 1, 8000, 8, {128, 255, 0}));
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(mono->GetFrameCount(), 3u);
    EXPECT_FLOAT_EQ(mono->m_Samples[0], 0.0f);
    EXPECT_FLOAT_EQ(mono->m_Samples[2], -1.0f);

    // A data chunk cut short keeps its whole frames.
    std::vector<uint8_t> cut = MakeWave(1, 2, 8000, 16, Samples16({1, 2, 3, 4}));
    // The header still claims 8 data bytes but only 5 remain: one whole 4-byte frame and a partial
    // one, which is dropped.
    cut.resize(cut.size() - 3);
    auto shortened = DecodeWave(cut);
    ASSERT_NE(shortened, nullptr);
    EXPECT_EQ(shortened->GetFrameCount(), 1u);
}

TEST(WaveDecodeTest, RejectsWhatItCannotPlay)
{
    // A data chunk with no fmt chunk before it.
    std::vector<uint8_t> dataBeforeFormat;
    AppendTag(dataBeforeFormat, "RIFF");
    Append(dataBeforeFormat, 0, 4);
    AppendTag(dataBeforeFormat, "WAVE");
    AppendTag(dataBeforeFormat, "data");
    Append(dataBeforeFormat, 2, 4);
    Append(dataBeforeFormat, 0, 2);
    std::vector<uint8_t> hugeChunk = MakeWave(1, 1, 8000, 16, Samples16({1}));
    // Bytes 16 to 19 hold the fmt chunk's size, after the 12-byte RIFF header and the 4-byte "fmt
    // " tag.
    hugeChunk[16] = 0xFF; // the fmt chunk claims 4 GiB
    hugeChunk[17] = hugeChunk[18] = hugeChunk[19] = 0xFF;

    // Each case must decode to null: format tag 3, 24 bits, three channels, rate 0, two bytes that
    // are less than one 4-byte stereo frame, and an oversized chunk.
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"empty", {}},
        {"not_riff", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"data_before_format", dataBeforeFormat},
        {"float_samples", MakeWave(3, 1, 8000, 32, std::vector<uint8_t>(8, 0))},
        {"24_bit", MakeWave(1, 1, 8000, 24, std::vector<uint8_t>(6, 0))},
        {"three_channels", MakeWave(1, 3, 8000, 16, Samples16({1, 2, 3}))},
        {"zero_rate", MakeWave(1, 1, 0, 16, Samples16({1}))},
        {"no_frames", MakeWave(1, 2, 8000, 16, {0, 0})},
        {"oversized_chunk", hugeChunk},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_EQ(DecodeWave(bytes), nullptr) << name;
}

// Builds a decoded sound directly, without DecodeWave. The default rate of 1000 equals the mixers'
// output rate in these tests, so at pitch 1 each output frame reads one source frame.
std::shared_ptr<const CWaveSound> MonoSound(std::vector<float> samples, int rate = 1000)
{
    auto sound = std::make_shared<CWaveSound>();
    sound->m_SampleRate = rate;
    sound->m_Channels = 1;
    sound->m_Samples = std::move(samples);
    return sound;
}

// The mixer writes interleaved stereo: two int16 values per frame, left at even indices and right
// at odd ones.
std::vector<int16_t> Mix(CSoundMixer& mixer, size_t frames)
{
    std::vector<int16_t> output(frames * 2);
    mixer.Mix(output.data(), frames);
    return output;
}

// The int16 expected for a float level: 0.5 * 32767 = 16383.5, which lround makes 16384.
int16_t Level(float value)
{
    return int16_t(std::lround(value * 32767.0f));
}

TEST(SoundMixerTest, VolumeAndPanScaleEachSide)
{
    struct Case {
        const char* name;
        int volume, pan;
        float left, right;
    };
    // Pan runs from -100 (left) to 100 (right). Full right silences the left side, and pan -50
    // halves the right side. Volume 400 and pan -300 behave like 100 and -100, so both are
    // clamped. At the centre a mono sound reaches each side at its full level.
    const Case cases[] = {
        {"full_centre", 100, 0, 0.5f, 0.5f},
        {"half_volume", 50, 0, 0.25f, 0.25f},
        {"full_right", 100, 100, 0.0f, 0.5f},
        {"half_left", 100, -50, 0.5f, 0.25f},
        {"volume_clamped", 400, -300, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSoundMixer mixer(1000);
        // A nonzero return is the handle of a started channel.
        EXPECT_NE(mixer.Play(MonoSound({0.5f, 0.5f}), c.volume, c.pan, 1.0f, false), 0u);
        std::vector<int16_t> out = Mix(mixer, 3);
        EXPECT_EQ(out[0], Level(c.left));
        EXPECT_EQ(out[1], Level(c.right));
        // out[4] is the left side of the third frame. The sound has only two frames, so the
        // channel has ended and nothing is still playing.
        EXPECT_EQ(out[4], 0) << "silence after the end";
        EXPECT_EQ(mixer.GetPlayingCount(), 0u);
    }
}

TEST(SoundMixerTest, PitchResamplesAndLoopWraps)
{
    CSoundMixer mixer(1000);
    // At equal rates, pitch 2 steps two source frames per output frame. Output frames 0 and 1 read
    // samples 0 and 2, and the next step is past the end.
    mixer.Play(MonoSound({0.0f, 0.25f, 0.5f, 0.75f}), 100, 0, 2.0f, false);
    std::vector<int16_t> fast = Mix(mixer, 3);
    EXPECT_EQ(fast[0], Level(0.0f));
    EXPECT_EQ(fast[2], Level(0.5f));
    EXPECT_EQ(fast[4], 0) << "twice as fast: over after two frames";

    // Half speed at a source rate twice the output's: one source frame per output frame.
    mixer.Play(MonoSound({0.1f, 0.2f}, 2000), 100, 0, 0.5f, true);
    // Source rate 2000 over output rate 1000 at pitch 0.5 steps 2000 / 1000 * 0.5 = 1 frame. The
    // loop wraps after the second sample.
    std::vector<int16_t> looped = Mix(mixer, 5);
    const float expected[] = {0.1f, 0.2f, 0.1f, 0.2f, 0.1f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(looped[i * 2], Level(expected[i])) << i;
    // A looping channel keeps playing until StopAll removes it.
    EXPECT_EQ(mixer.GetPlayingCount(), 1u);
    mixer.StopAll();
    EXPECT_EQ(mixer.GetPlayingCount(), 0u);
}

TEST(SoundMixerTest, ChannelsAddUpAndClip)
{
    CSoundMixer mixer(1000);
    // The first channel alone gives 0.75 and the third would lower that, so full level needs the
    // NaN-pitch channel to sound as well. The sum is clipped to 1.0 rather than wrapping.
    mixer.Play(MonoSound({0.75f}), 100, 0, 1.0f, false);
    mixer.Play(MonoSound({0.75f}), 100, 0, std::nanf(""), false);
    mixer.Play(MonoSound({-0.25f}), 100, 0, -3.0f, false);
    std::vector<int16_t> out = Mix(mixer, 1);
    EXPECT_EQ(out[0], Level(1.0f));
}

class EffectTest : public EngineTest {
};

TEST_F(EffectTest, LoadsWaveFilesAndNeverFailsToPlay)
{
    QTemporaryDir folder;
    QFile file(folder.filePath("beep.wav"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 80 samples at 8000 Hz make 10 ms of sound.
    std::vector<uint8_t> wave = MakeWave(1, 1, 8000, 16, Samples16(std::vector<int16_t>(80, 1000)));
    file.write(reinterpret_cast<const char*>(wave.data()), qint64(wave.size()));
    file.close();

    // Effect_Load takes a wide-character path, so the Qt path is converted.
    HEFFECT effect = m_Engine->Effect_Load(folder.filePath("beep.wav").toStdWString().c_str());
    EXPECT_NE(effect, 0u);
    EXPECT_EQ(m_Engine->Effect_Load(folder.filePath("missing.wav").toStdWString().c_str()), 0u);
    // With or without an audio device this returns; without one it is dropped (0).
    m_Engine->Effect_PlayEx(effect, 100, -100, 1.0f, false);
    // An unknown handle plays nothing and returns 0.
    EXPECT_EQ(m_Engine->Effect_PlayEx(effect + 99, 100, 0, 1.0f, false), 0u);
    m_Engine->Effect_Free(effect);
    // After Effect_Free the handle is unknown, so playing it returns 0.
    EXPECT_EQ(m_Engine->Effect_PlayEx(effect, 100, 0, 1.0f, false), 0u);
}

} // namespace
