// A library of the hint library's file name whose entry writes nothing.
#include <cstdint>

extern "C" void SilentPco(uint8_t*, const uint8_t*, const uint8_t*) __asm__("\"_pco@12\"");

void SilentPco(uint8_t*, const uint8_t*, const uint8_t*) {}
