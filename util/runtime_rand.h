#pragma once
// The Windows C runtime's rand and srand, the one generator of every program:
//   seed = seed * 214013 + 2531011;  result = (seed >> 16) & 0x7FFF (0..32767)
// Deals, computer seats and the key words of the cipher object draw from it,
// so a seed gives the same numbers wherever it is used.

#include <cstdint>

// One step of the generator over a caller's seed.
int NextRuntimeRand(uint32_t& seed);

// The process generator. As in that runtime each thread has its own state,
// seeded with 1 until WinSrand; the UI thread's is the one the client uses.
int WinRand();
void WinSrand(unsigned int seed);
