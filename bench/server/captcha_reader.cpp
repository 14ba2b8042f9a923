/*
 * Reads a captcha PNG back into text by undoing its plain encoding. PaletteIndices walks the PNG
 * chunks, joins the IDAT data, unpacks stored deflate blocks and strips each row's filter byte,
 * giving one palette index per pixel. ReadCaptcha then tries 4 and 5 characters, centred and one
 * pixel to either side. For each cell, BestGlyph scores every glyph of the alphabet at every
 * height and lean. The text whose summed scores are highest wins.
 */
#include "captcha_reader.h"

#include <array>
#include <cstddef>

#include "server/captcha_image.h"

namespace {

uint32_t BigEndian32(const uint8_t* at)
{
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

// The palette indices, row by row; empty when the PNG is not one of stored
// deflate blocks with unfiltered rows.
std::vector<uint8_t> PaletteIndices(const std::vector<uint8_t>& png, int& width, int& height)
{
    std::vector<uint8_t> zlib;
    // Skips the 8-byte PNG signature unchecked; each chunk is 4 bytes of length, 4 of type, the
    // data and a 4-byte CRC, hence the 12.
    size_t at = 8;
    width = height = 0;
    while (at + 12 <= png.size()) {
        const uint32_t length = BigEndian32(&png[at]);
        const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        if (at + 12 + length > png.size())
            return {};
        const uint8_t* data = &png[at + 8];
        if (type == "IHDR" && length >= 8) {
            width = static_cast<int>(BigEndian32(data));
            height = static_cast<int>(BigEndian32(data + 4));
        } else if (type == "IDAT") {
            zlib.insert(zlib.end(), data, data + length);
        }
        at += 12 + length;
    }
    std::vector<uint8_t> rows;
    // Stored blocks follow; only block type 0 passes the test on bits 1 and 2, and the header is
    // that byte plus LEN as two little-endian bytes plus two more, hence 5.
    size_t in = 2;  // the zlib header
    for (bool last = false; !last;) {
        if (in + 5 > zlib.size() || (zlib[in] & 6) != 0)
            return {};
        last = zlib[in] & 1;
        const size_t length = zlib[in + 1] | size_t{zlib[in + 2]} << 8;
        in += 5;
        if (in + length > zlib.size())
            return {};
        const auto block = zlib.begin() + static_cast<ptrdiff_t>(in);
        rows.insert(rows.end(), block, block + static_cast<ptrdiff_t>(length));
        in += length;
    }
    // Each row is one filter byte plus width indices, so width 100 and height 30 need exactly 3030
    // bytes; any other total is refused.
    if (width <= 0 || height <= 0 || rows.size() != static_cast<size_t>(height) * (static_cast<size_t>(width) + 1))
        return {};
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
        const size_t row = static_cast<size_t>(y) * (static_cast<size_t>(width) + 1);
        // Only filter 0 passes, whose bytes are the indices themselves.
        if (rows[row] != 0)
            return {};
        pixels.insert(pixels.end(), rows.begin() + static_cast<ptrdiff_t>(row + 1),
                      rows.begin() + static_cast<ptrdiff_t>(row + 1 + static_cast<size_t>(width)));
    }
    return pixels;
}

// The first palette index of the characters' inks (captcha_image.cpp).
constexpr uint8_t FIRST_INK = 6;

struct Match {
    char character = 0;
    // Starts far below the scores a glyph-sized area gives, so the first candidate replaces it.
    int score = -1000000;
};

// The glyph that best fills the cell from left: its ink all of one colour,
// that colour nowhere else in the cell.
Match BestGlyph(const std::vector<uint8_t>& pixels, int width, int height, int left)
{
    Match best;
    const int glyphHeight = CAPTCHA_GLYPH_HEIGHT * CAPTCHA_GLYPH_SCALE;
    for (const char* c = CAPTCHA_ALPHABET; *c; ++c) {
        const auto& rows = *CaptchaGlyph(*c);
        for (int top = 0; top + glyphHeight <= height; ++top)
            for (int lean = -1; lean <= 1; ++lean) {
                std::array<int, 256> inkCount{};
                std::vector<bool> inGlyph(static_cast<size_t>(width) * height, false);
                int size = 0;
                for (int row = 0; row < CAPTCHA_GLYPH_HEIGHT; ++row)
                    for (int column = 0; column < CAPTCHA_GLYPH_WIDTH; ++column) {
                        if (rows[row][column] != '#')
                            continue;
                        // Only the lower half of the glyph's rows shifts by lean (-1, 0 or 1
                        // pixel), drawing it upright or leaning.
                        const int shift = row >= CAPTCHA_GLYPH_HEIGHT / 2 ? lean : 0;
                        for (int dy = 0; dy < CAPTCHA_GLYPH_SCALE; ++dy)
                            for (int dx = 0; dx < CAPTCHA_GLYPH_SCALE; ++dx) {
                                const int x = left + column * CAPTCHA_GLYPH_SCALE + dx + shift;
                                const int y = top + row * CAPTCHA_GLYPH_SCALE + dy;
                                // Pixels falling left or right of the picture are left out of size
                                // too; top keeps y inside the picture.
                                if (x < 0 || x >= width)
                                    continue;
                                ++size;
                                inGlyph[static_cast<size_t>(y) * width + x] = true;
                                ++inkCount[pixels[static_cast<size_t>(y) * width + x]];
                            }
                    }
                // The glyph's ink is the index from FIRST_INK up that it covers most; on a tie the
                // lower index stays.
                int ink = FIRST_INK;
                for (int i = FIRST_INK; i < 256; ++i)
                    if (inkCount[i] > inkCount[ink])
                        ink = i;
                int extra = 0;
                // Counts that ink in the cell, widened by one column on the left, where the glyph
                // does not cover it: ink the glyph's shape misses.
                for (int y = top; y < top + glyphHeight; ++y)
                    for (int x = left - 1; x <= left + CAPTCHA_CELL_WIDTH - 1; ++x)
                        if (x >= 0 && x < width && !inGlyph[static_cast<size_t>(y) * width + x] &&
                            pixels[static_cast<size_t>(y) * width + x] == ink)
                            ++extra;
                // Each covered pixel of the ink adds 1, each covered pixel of another index takes
                // 1, each missed ink pixel takes 1; e.g. 40 covered, 36 inked, 3 missed gives 72 -
                // 40 - 3 = 29.
                const int score = 2 * inkCount[ink] - size - extra;
                if (score > best.score)
                    best = {*c, score};
            }
    }
    return best;
}

}  // namespace

std::string ReadCaptcha(const std::vector<uint8_t>& png)
{
    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = PaletteIndices(png, width, height);
    if (pixels.empty())
        return {};
    std::string answer;
    int bestScore = -1000000;
    for (int count = 4; count <= 5; ++count) {
        // The left edge that centres count cells less the gap after the last; e.g. width 200, cell
        // 30, count 5 gives (200 - 149) / 2 = 25.
        const int middle = (width - (count * CAPTCHA_CELL_WIDTH - 1)) / 2;
        for (int left = middle - 1; left <= middle + 1; ++left) {
            std::string text;
            int score = 0;
            for (int i = 0; i < count; ++i) {
                const Match match = BestGlyph(pixels, width, height, left + i * CAPTCHA_CELL_WIDTH);
                text += match.character;
                score += match.score;
            }
            // Readings of 4 and 5 characters compete on their summed score, so a fifth cell wins
            // only when its score adds to the sum.
            if (score > bestScore) {
                bestScore = score;
                answer = text;
            }
        }
    }
    return answer;
}
