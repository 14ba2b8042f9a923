/*
 * Turns one character into a cropped glyph bitmap. FindGlyph picks the font and glyph index, and
 * Coverage paints that glyph into an alpha image, either as an antialiased outline fill or as the
 * font engine's one-bit rendering. GetGlyphOutline crops the image to its inked pixels, packs it
 * by format and reports where the box lies against the origin. The constructor builds both raw
 * fonts from one request, so the two formats share face, size and style.
 */
#include "scene/CGlyphRasterizer.h"

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "scene/FontFaces.h"

namespace {

// The raw font and glyph index that draw c: the face's own glyph, else the
// glyph of the font that text layout falls back to, else the face's missing
// glyph (index 0).
std::pair<QRawFont, quint32> FindGlyph(const QRawFont& font, const QFont& request, wchar_t c)
{
    const char32_t character = static_cast<char32_t>(c);
    const QString text = QString::fromUcs4(&character, 1);
    // Glyph index 0 is the missing-glyph slot, so it counts as not found.
    const QList<quint32> own = font.glyphIndexesForString(text);
    if (!own.isEmpty() && own.front() != 0)
        return {font, own.front()};
    // Laying the character out with the requested QFont lets Qt's font fallback pick another
    // family; the first run with a real glyph supplies the raw font.
    QTextLayout layout(text, request);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QList<quint32> indexes = run.glyphIndexes();
        if (!indexes.isEmpty() && indexes.front() != 0)
            return {run.rawFont(), indexes.front()};
    }
    return {font, 0};
}

// Coverage 0..255 as one of the 65 grey levels.
uint8_t GrayLevel(int coverage)
{
    // Rounds to nearest: 255 gives (16320 + 127) / 255 = 64, 128 gives 32, and 0 gives 0.
    return static_cast<uint8_t>((coverage * CGlyphRasterizer::GrayLevels + 127) / 255);
}

}  // namespace

CGlyphRasterizer::CGlyphRasterizer(const std::wstring& face, int pixelSize, bool bold, bool italic)
    : m_Request(ResolveFontFamily(face))
{
    // A non-positive size leaves m_Font default-constructed and so invalid, and IsValid then
    // reports false.
    if (pixelSize <= 0)
        return;
    m_Request.setPixelSize(pixelSize);
    m_Request.setWeight(bold ? QFont::Bold : QFont::Normal);
    m_Request.setItalic(italic);
    m_Font = QRawFont::fromFont(m_Request);
    m_MonoRequest = m_Request;
    m_MonoRequest.setStyleStrategy(QFont::NoAntialias);
    m_MonoRequest.setHintingPreference(QFont::PreferFullHinting);
    m_MonoFont = QRawFont::fromFont(m_MonoRequest);
}

int CGlyphRasterizer::GetAscent() const
{
    return static_cast<int>(std::lround(m_Font.ascent()));
}

int CGlyphRasterizer::RowBytes(int format, int width)
{
    const int bytes = format == FormatBitmap ? (width + 7) / 8 : width;
    // Rows are rounded up to whole 32-bit words: a 13-pixel glyph takes (13 + 7) / 8 = 2 bytes as
    // a bitmap, padded to 4, and 13 bytes as grey, padded to 16.
    return (bytes + 3) / 4 * 4;
}

QImage CGlyphRasterizer::Coverage(wchar_t c, int format, QPoint& topLeft) const
{
    const bool oneBit = format == FormatBitmap;
    const auto [font, index] = oneBit ? FindGlyph(m_MonoFont, m_MonoRequest, c) : FindGlyph(m_Font, m_Request, c);
    const QPainterPath path = font.pathForGlyph(index);
    // A canvas around everything the glyph may ink, with a margin for the
    // hinted one-bit rendering.
    const QRectF bounds = path.boundingRect().united(font.boundingRect(index));
    if (bounds.isEmpty())
        return {};
    const int margin = oneBit ? 2 : 0;
    // The left and top edges are floored and the right and bottom edges ceiled, so every partly
    // covered pixel fits: a box from -0.4 to 7.2 across gives x -1 and width 9.
    topLeft = QPoint(static_cast<int>(std::floor(bounds.left())) - margin,
                     static_cast<int>(std::floor(bounds.top())) - margin);
    const int width = static_cast<int>(std::ceil(bounds.right())) + margin - topLeft.x();
    const int height = static_cast<int>(std::ceil(bounds.bottom())) + margin - topLeft.y();
    QImage coverage(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    {
        QPainter painter(&coverage);
        // Translating by -topLeft maps glyph point p to pixel p - topLeft, so the bounds' top-left
        // corner lands at pixel (margin, margin).
        painter.translate(-topLeft);
        if (oneBit) {
            // The font engine's own one-bit rendering, which hints the
            // outline and uses a face's embedded bitmaps, keeps small text
            // legible.
            painter.setRenderHint(QPainter::TextAntialiasing, false);
            QGlyphRun run;
            run.setRawFont(font);
            run.setGlyphIndexes({index});
            run.setPositions({QPointF(0, 0)});
            painter.setPen(Qt::black);
            painter.drawGlyphRun(QPointF(0, 0), run);
        } else {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(path, Qt::black);
        }
    }
    return coverage;
}

int CGlyphRasterizer::GetGlyphOutline(wchar_t c, int format, GlyphMetrics& metrics,
                                      std::vector<uint8_t>& bitmap) const
{
    bitmap.clear();
    if (!IsValid() || (format != FormatBitmap && format != FormatGray8))
        return -1;
    // The rendered glyph, and where its top-left pixel lies relative to the
    // glyph origin on the baseline, y growing downwards.
    QPoint topLeft;
    const QImage coverage = Coverage(c, format, topLeft);
    const int outlineWidth = coverage.width();
    const int outlineHeight = coverage.height();
    const auto level = [&](int x, int y) {
        const int alpha = qAlpha(coverage.pixel(x, y));
        // One-bit glyphs count a pixel as ink at alpha 128 or more.
        return format == FormatGray8 ? GrayLevel(alpha) : static_cast<uint8_t>(alpha >= 128);
    };

    // The black box: the inked pixels only.
    int inkLeft = outlineWidth, inkTop = outlineHeight, inkRight = -1, inkBottom = -1;
    for (int y = 0; y < outlineHeight; ++y) {
        for (int x = 0; x < outlineWidth; ++x) {
            if (level(x, y)) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
            }
        }
    }
    // No inked pixel, which includes the null image of a blank, gives a 1 x 1 box at the origin
    // and 0 bytes.
    if (inkRight < 0) {
        metrics = {1, 1, 0, 0};
        return 0;
    }
    const int width = inkRight - inkLeft + 1;
    const int height = inkBottom - inkTop + 1;

    const int rowBytes = RowBytes(format, width);
    bitmap.assign(static_cast<size_t>(rowBytes) * height, 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap.data() + static_cast<size_t>(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            const uint8_t value = level(inkLeft + x, inkTop + y);
            if (format == FormatGray8)
                row[x] = value;
            else if (value)
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    // originY flips to y upwards: topLeft.y -12 with inkTop 1 gives 11, the box's top 11 pixels
    // above the baseline.
    metrics = {width, height, topLeft.x() + inkLeft, -(topLeft.y() + inkTop)};
    return static_cast<int>(bitmap.size());
}
