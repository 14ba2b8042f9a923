#pragma once
// The Windows runtime's rand and srand, which the key words of CCryptV1 are
// drawn from: seed = seed * 214013 + 2531011, result (seed >> 16) & 0x7FFF
// (0 to 32767). One generator per thread, as in the Windows runtime; the
// program seeds the UI thread's once at start.

int RuntimeRand();
void RuntimeSrand(unsigned int seed);
