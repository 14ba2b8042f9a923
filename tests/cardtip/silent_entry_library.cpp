// A library of the hint library's file name whose entry writes nothing. Its
// entry gets the version "12" from the hint library's version script.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) void _pco(uint8_t*, const uint8_t*, const uint8_t*) {}
