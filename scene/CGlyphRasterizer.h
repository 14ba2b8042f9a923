#pragma once

#include <QImage>
#include <QPoint>
#include <QRawFont>
#include <cstdint>
#include <string>
#include <vector>

// Where a glyph's bitmap lies: its black box (the smallest box around the
// inked pixels) and the box's top-left corner relative to the glyph origin
// on the baseline, x to the right and y upwards.
struct GlyphMetrics {
    int blackBoxX = 0;
    int blackBoxY = 0;
    int originX = 0;
    int originY = 0;
};

// Rasterises the glyphs of one face, pixel size and style into bitmaps of
// the two outline formats the glyph font reads:
//
//   FormatBitmap: one bit per pixel, the leftmost pixel in bit 7 of a row's
//     first byte; rows padded to 4 bytes.
//   FormatGray8: one byte per pixel holding the coverage as a level 0..64;
//     rows padded to 4 bytes.
//
// Glyphs come from Qt's raw font of the face (font aliases resolved, see
// FontFaces.h); a character the face lacks is taken from the font the
// database falls back to. The font engine simulates bold and italic when the
// face has no such style. Grey glyphs are the outline filled with
// antialiasing; one-bit glyphs are the font engine's hinted one-bit
// rendering (a face's embedded bitmaps where it has them).
//
// Needs the Qt GUI application to exist. UI thread only.
class CGlyphRasterizer {
public:
    static constexpr int FormatBitmap = 1;
    static constexpr int FormatGray8 = 6;
    static constexpr int GrayLevels = 64;

    CGlyphRasterizer(const std::wstring& face, int pixelSize, bool bold, bool italic);

    // False when no font could be made; nothing else may be asked then.
    bool IsValid() const { return m_Font.isValid(); }
    // Distance from a line's top to its baseline, in whole pixels.
    int GetAscent() const;

    // The glyph of c in format: fills metrics and bitmap and returns the
    // bitmap's size in bytes; 0 for a glyph without ink (a blank, whose black
    // box is 1 x 1); -1 when the glyph cannot be made.
    int GetGlyphOutline(wchar_t c, int format, GlyphMetrics& metrics, std::vector<uint8_t>& bitmap) const;

    // Bytes per bitmap row of a glyph width pixels wide.
    static int RowBytes(int format, int width);

private:
    // The glyph's coverage (alpha) and the position of its top-left pixel
    // relative to the glyph origin, y downwards; a null image for a blank.
    QImage Coverage(wchar_t c, int format, QPoint& topLeft) const;

    QFont m_Request;
    QRawFont m_Font;           // outlines, rendered antialiased
    QFont m_MonoRequest;
    QRawFont m_MonoFont;       // the font engine's one-bit glyphs
};
