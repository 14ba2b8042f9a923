#pragma once
// The captcha picture: the answer's characters drawn from a small bitmap
// font, each in its own dark colour, shifted up or down, on a light
// background with noise dots and lines, as a 60 x 25 palette PNG (about
// 1.7 KB, well under the 4096 bytes a captcha reply may carry).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int CAPTCHA_WIDTH = 60;
constexpr int CAPTCHA_HEIGHT = 25;

// The characters a captcha answer is made of: upper-case letters and digits
// without look-alikes (no 0/O/D/Q, 1/I/J/L, 2/Z, 5/S, 6/G, 8/B, U/V).
extern const char* const CAPTCHA_ALPHABET;

// The font: each character's glyph is CAPTCHA_GLYPH_HEIGHT rows of
// CAPTCHA_GLYPH_WIDTH, '#' for ink, each glyph pixel drawn as
// CAPTCHA_GLYPH_SCALE x CAPTCHA_GLYPH_SCALE picture pixels, the characters
// CAPTCHA_CELL_WIDTH apart.
constexpr int CAPTCHA_GLYPH_WIDTH = 5;
constexpr int CAPTCHA_GLYPH_HEIGHT = 7;
constexpr int CAPTCHA_GLYPH_SCALE = 2;
constexpr int CAPTCHA_CELL_WIDTH = CAPTCHA_GLYPH_WIDTH * CAPTCHA_GLYPH_SCALE + 1;
// The glyph of a character of CAPTCHA_ALPHABET; null for any other.
const std::array<const char*, CAPTCHA_GLYPH_HEIGHT>* CaptchaGlyph(char character);

// The PNG of text (4 or 5 characters of CAPTCHA_ALPHABET); seed varies the
// colours, places and noise. Empty for other text.
std::vector<uint8_t> DrawCaptcha(const std::string& text, uint32_t seed);
