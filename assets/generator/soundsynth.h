#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Sound effects of the table, synthesised as mono 16-bit PCM.
constexpr int SoundSampleRate = 22050;

// Effect names: "start", "select", "ready", "pass", "out", "deal", "bomb",
// "beep", "privatechat", and "tick1" .. "tick5" (the countdown, more urgent
// as the number falls). An empty result for any other name.
std::vector<int16_t> SynthesiseEffect(const std::string& name);

// A canonical 44-byte-header RIFF/WAVE file of the samples.
std::vector<uint8_t> EncodeWave(const std::vector<int16_t>& samples, int sampleRate);
