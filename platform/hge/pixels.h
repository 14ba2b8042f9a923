#pragma once
// Pixel arithmetic of the software renderer on 32-bit 0xAARRGGBB words.
// Inside the engine every pixel is premultiplied (each colour channel already
// multiplied by alpha / 255); straight alpha exists only at the edges (loaded
// images, locked textures, vertex colours, the frame handed out).
//
// Two channels are processed at once in the 0x00FF00FF lanes of a 32-bit word.

#include <cstdint>

namespace hgecore {

constexpr uint32_t LaneMask = 0x00FF00FFu;

// x * a / 255 per channel, rounded (a in 0..255).
inline uint32_t MultiplyPixel(uint32_t x, uint32_t a)
{
    uint32_t low = (x & LaneMask) * a;
    low = (low + ((low >> 8) & LaneMask) + 0x00800080u) >> 8;
    uint32_t high = ((x >> 8) & LaneMask) * a;
    high = high + ((high >> 8) & LaneMask) + 0x00800080u;
    return (low & LaneMask) | (high & ~LaneMask);
}

// Source over destination, both premultiplied.
inline uint32_t BlendPixel(uint32_t source, uint32_t destination)
{
    uint32_t alpha = source >> 24;
    if (alpha == 255)
        return source;
    return source + MultiplyPixel(destination, 255 - alpha);
}

// Each channel of x multiplied by the same channel of factor, / 255, rounded.
inline uint32_t ModulatePixel(uint32_t x, uint32_t factor)
{
    auto channel = [](uint32_t a, uint32_t b, int shift) {
        uint32_t t = ((a >> shift) & 0xFF) * ((b >> shift) & 0xFF) + 128;
        return ((t + (t >> 8)) >> 8) << shift;
    };
    return channel(x, factor, 24) | channel(x, factor, 16) | channel(x, factor, 8) | channel(x, factor, 0);
}

inline uint32_t PremultiplyPixel(uint32_t straight)
{
    uint32_t alpha = straight >> 24;
    if (alpha == 255)
        return straight;
    return (MultiplyPixel(straight, alpha) & 0x00FFFFFFu) | (alpha << 24);
}

inline uint32_t UnpremultiplyPixel(uint32_t premultiplied)
{
    uint32_t alpha = premultiplied >> 24;
    if (alpha == 255 || alpha == 0)
        return alpha == 0 ? 0 : premultiplied;
    auto channel = [&](int shift) {
        uint32_t c = (premultiplied >> shift) & 0xFF;
        uint32_t value = (c * 255 + alpha / 2) / alpha;
        return (value > 255 ? 255 : value) << shift;
    };
    return (alpha << 24) | channel(16) | channel(8) | channel(0);
}

// Weighted mix of two pixels, weight of b in 0..256.
inline uint32_t MixPixels(uint32_t a, uint32_t b, uint32_t weightB)
{
    uint32_t weightA = 256 - weightB;
    uint32_t low = ((a & LaneMask) * weightA + (b & LaneMask) * weightB) >> 8;
    uint32_t high = ((a >> 8) & LaneMask) * weightA + ((b >> 8) & LaneMask) * weightB;
    return (low & LaneMask) | (high & ~LaneMask);
}

// Bilinear mix of the four texels around a sample; fx, fy in 0..256 are the
// weights of the right column and the bottom row.
inline uint32_t BilinearPixel(uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft,
                              uint32_t bottomRight, uint32_t fx, uint32_t fy)
{
    return MixPixels(MixPixels(topLeft, topRight, fx), MixPixels(bottomLeft, bottomRight, fx), fy);
}

} // namespace hgecore
