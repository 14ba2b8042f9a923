#pragma once
// A PNG file's pixels, decoded by libpng alone.
//
// The decode touches no state of the image library (Qt): no lock another
// thread's reader takes, nothing the program's end tears down. It reads the
// file with plain system calls and keeps all it uses on its own stack and
// heap, so it may run on any thread, also while the program ends around it.

#include <cstdint>
#include <string>

namespace hgecore {

// Decodes the PNG file at utf8Path, which must be width x height pixels,
// into pixels (width * height premultiplied 0xAARRGGBB words, row-major):
// palette, grey and 16-bit files too, transparency chunks as alpha, no gamma
// applied (as Qt's reader does by default). False when the file cannot be
// read or does not decode whole to that size; the pixels are then partly
// written.
bool DecodePngFile(const std::string& utf8Path, int width, int height, uint32_t* pixels);

} // namespace hgecore
