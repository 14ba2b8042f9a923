/*
 * Turns a 4- or 5-character answer into a small palette PNG. DrawCaptcha looks up each character
 * in the built-in 5 x 7 font through FindGlyph. It paints light speckles and two faint lines into
 * a buffer of palette indices, then each glyph at double size in a random dark ink and height,
 * then a dark line and dots over the text. It hands the buffer and PALETTE to EncodePalettePng.
 * Every random choice comes from one mt19937 seeded with seed, so the same text and seed always
 * give the same picture.
 */
#include "server/captcha_image.h"

#include <array>
#include <random>

#include "server/png_writer.h"

// Its 18 characters are exactly those that have an entry in GLYPHS. A character added here without
// a glyph makes DrawCaptcha return an empty result for any text that contains it.
const char* const CAPTCHA_ALPHABET = "ACEFHKMNPRTWXY3479";

namespace {

struct Glyph {
    char character;
    // Each row string has CAPTCHA_GLYPH_WIDTH characters, and DrawCaptcha indexes it by column
    // from 0 to 4.
    std::array<const char*, CAPTCHA_GLYPH_HEIGHT> rows;
};

// One glyph per character of the alphabet; '#' is ink.
constexpr Glyph GLYPHS[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
};

// Linear search over the 18 entries; null for any character not in the table, lower-case letters
// included.
const Glyph* FindGlyph(char character)
{
    for (const Glyph& glyph : GLYPHS)
        if (glyph.character == character)
            return &glyph;
    return nullptr;
}

}  // namespace

const std::array<const char*, CAPTCHA_GLYPH_HEIGHT>* CaptchaGlyph(char character)
{
    const Glyph* glyph = FindGlyph(character);
    // Points into the static table, so the pointer stays valid for the whole run.
    return glyph ? &glyph->rows : nullptr;
}

namespace {

// Palette: 0 background, 1..2 background speckle, 3..5 noise lines, 6.. ink.
const std::vector<PngColor> PALETTE = {
    {0xF2, 0xF4, 0xEC}, {0xDD, 0xE4, 0xD2}, {0xE8, 0xDC, 0xC8},
    {0x9A, 0xA8, 0xC0}, {0xC0, 0x9C, 0x98}, {0x98, 0xB4, 0x98},
    {0x20, 0x30, 0x90}, {0x90, 0x20, 0x28}, {0x18, 0x68, 0x30}, {0x60, 0x20, 0x80}, {0x80, 0x50, 0x10},
};
// With 11 palette entries, the ink indices are 6 to 10, five colours in all.
constexpr uint8_t FIRST_INK = 6;

}  // namespace

std::vector<uint8_t> DrawCaptcha(const std::string& text, uint32_t seed)
{
    // Rejected before any drawing or random draw, so a bad length never reaches the encoder.
    if (text.size() < 4 || text.size() > 5)
        return {};
    std::vector<const Glyph*> glyphs;
    for (char character : text) {
        const Glyph* glyph = FindGlyph(character);
        if (!glyph)
            return {};
        glyphs.push_back(glyph);
    }

    std::mt19937 random(seed);
    // Returns 0 to bound - 1 by taking the generator's word modulo bound, so bound must be
    // positive.
    auto below = [&random](int bound) { return static_cast<int>(random() % static_cast<uint32_t>(bound)); };
    // Row-major, 60 x 25 = 1500 indices, all starting at 0, the background.
    std::vector<uint8_t> pixels(static_cast<size_t>(CAPTCHA_WIDTH) * CAPTCHA_HEIGHT, 0);
    // Clips silently, so lean shifts, line ends and random points outside the picture are simply
    // dropped.
    auto put = [&pixels](int x, int y, uint8_t index) {
        if (x >= 0 && x < CAPTCHA_WIDTH && y >= 0 && y < CAPTCHA_HEIGHT)
            pixels[static_cast<size_t>(y) * CAPTCHA_WIDTH + x] = index;
    };

    // 90 speckles, each index 1 or 2. A later point may cover an earlier one.
    for (int i = 0; i < 90; ++i)
        put(below(CAPTCHA_WIDTH), below(CAPTCHA_HEIGHT), static_cast<uint8_t>(1 + below(2)));
    // Two lines behind the text.
    for (int line = 0; line < 2; ++line) {
        // The line's y is interpolated across the width. With y0 = 3 and y1 = 20, column 30 gets 3
        // + 17 * 30 / 60 = 11. Column 59 stops just short of y1.
        const int y0 = below(CAPTCHA_HEIGHT), y1 = below(CAPTCHA_HEIGHT);
        const auto color = static_cast<uint8_t>(3 + below(3));
        for (int x = 0; x < CAPTCHA_WIDTH; ++x)
            put(x, y0 + (y1 - y0) * x / CAPTCHA_WIDTH, color);
    }

    // The trailing gap is not counted. Five characters give 5 * 11 - 1 = 54, four give 43.
    const int textWidth = static_cast<int>(glyphs.size()) * CAPTCHA_CELL_WIDTH - 1;
    // Centres the text with a jitter of -1 to +1. Five characters start at 3 - 1 to 3 + 1, so 2 to
    // 4; four start at 7 to 9.
    int left = (CAPTCHA_WIDTH - textWidth) / 2 + below(3) - 1;
    for (const Glyph* glyph : glyphs) {
        // A scaled glyph is 14 pixels tall. below(25 - 14 - 3) gives 0 to 7, so top runs 2 to 9
        // and the lowest ink row is at most 22.
        const int top = 2 + below(CAPTCHA_HEIGHT - CAPTCHA_GLYPH_HEIGHT * CAPTCHA_GLYPH_SCALE - 3);
        // Each character gets its own ink from indices 6 to 10, independent of its neighbours.
        const auto ink = static_cast<uint8_t>(FIRST_INK + below(static_cast<int>(PALETTE.size()) - FIRST_INK));
        // A slight lean: rows from the middle down move one pixel.
        const int lean = below(3) - 1;
        for (int row = 0; row < CAPTCHA_GLYPH_HEIGHT; ++row)
            for (int column = 0; column < CAPTCHA_GLYPH_WIDTH; ++column) {
                if (glyph->rows[row][column] != '#')
                    continue;
                // With 7 rows, 7 / 2 = 3, so rows 3 to 6 shift by lean (-1, 0 or +1) and rows 0 to
                // 2 stay put.
                const int shift = row >= CAPTCHA_GLYPH_HEIGHT / 2 ? lean : 0;
                for (int dy = 0; dy < CAPTCHA_GLYPH_SCALE; ++dy)
                    for (int dx = 0; dx < CAPTCHA_GLYPH_SCALE; ++dx)
                        put(left + column * CAPTCHA_GLYPH_SCALE + dx + shift,
                            top + row * CAPTCHA_GLYPH_SCALE + dy, ink);
            }
        // Advances a full cell of 11 pixels: 10 for the glyph plus a one-pixel gap.
        left += CAPTCHA_CELL_WIDTH;
    }

    // One line across the text and a few dots over it.
    const int y0 = 4 + below(CAPTCHA_HEIGHT - 8), y1 = 4 + below(CAPTCHA_HEIGHT - 8);
    // This line uses an ink index and is drawn after the glyphs, so it crosses them in a colour of
    // the same family.
    const auto color = static_cast<uint8_t>(FIRST_INK + below(static_cast<int>(PALETTE.size()) - FIRST_INK));
    for (int x = 0; x < CAPTCHA_WIDTH; ++x)
        put(x, y0 + (y1 - y0) * x / CAPTCHA_WIDTH, color);
    // 25 dots in noise-line colours 3 to 5. Drawn last, they can overwrite ink pixels of the
    // glyphs.
    for (int i = 0; i < 25; ++i)
        put(below(CAPTCHA_WIDTH), below(CAPTCHA_HEIGHT), static_cast<uint8_t>(3 + below(3)));

    return EncodePalettePng(CAPTCHA_WIDTH, CAPTCHA_HEIGHT, PALETTE, pixels);
}
