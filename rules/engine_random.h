#pragma once
// The rules engine's random source. The default is the Windows C
// runtime's generator of util/runtime_rand.h, one state per engine, so a
// seed gives the same deals everywhere:
//   seed = seed * 214013 + 2531011;  result = (seed >> 16) & 0x7FFF

#include <cstdint>

class IEngineRandom {
public:
    virtual ~IEngineRandom() = default;
    // 0 .. 0x7FFF
    virtual int Rand() = 0;
};

class CRuntimeRandom : public IEngineRandom {
public:
    explicit CRuntimeRandom(uint32_t seed) : m_Seed(seed) {}
    int Rand() override;

private:
    uint32_t m_Seed;
};
