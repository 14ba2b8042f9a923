#pragma once
// A minimal PNG encoder for small palette pictures (the captcha): 8-bit
// palette indices, one IDAT chunk whose zlib stream holds stored (not
// compressed) deflate blocks. Any PNG decoder reads it; its size is fixed by
// the picture's dimensions, which keeps a captcha under its wire limit
// whatever noise it carries.

#include <array>
#include <cstdint>
#include <vector>

using PngColor = std::array<uint8_t, 3>;  // red, green, blue

// pixels holds width * height palette indices, row by row; every index must
// name a palette entry (at most 256). Empty for a picture that breaks that.
std::vector<uint8_t> EncodePalettePng(int width, int height, const std::vector<PngColor>& palette,
                                      const std::vector<uint8_t>& pixels);
