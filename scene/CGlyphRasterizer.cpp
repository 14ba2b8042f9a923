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
    const QList<quint32> own = font.glyphIndexesForString(text);
    if (!own.isEmpty() && own.front() != 0)
        return {font, own.front()};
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
    return static_cast<uint8_t>((coverage * CGlyphRasterizer::GrayLevels + 127) / 255);
}

}  // namespace

CGlyphRasterizer::CGlyphRasterizer(const std::wstring& face, int pixelSize, bool bold, bool italic)
    : m_Request(ResolveFontFamily(face))
{
    if (pixelSize <= 0)
        return;
    m_Request.setPixelSize(pixelSize);
    m_Request.setWeight(bold ? QFont::Bold : QFont::Normal);
    m_Request.setItalic(italic);
    m_Font = QRawFont::fromFont(m_Request);
}

int CGlyphRasterizer::GetAscent() const
{
    return static_cast<int>(std::lround(m_Font.ascent()));
}

int CGlyphRasterizer::RowBytes(int format, int width)
{
    const int bytes = format == FormatBitmap ? (width + 7) / 8 : width;
    return (bytes + 3) / 4 * 4;
}

int CGlyphRasterizer::GetGlyphOutline(wchar_t c, int format, GlyphMetrics& metrics,
                                      std::vector<uint8_t>& bitmap) const
{
    bitmap.clear();
    if (!IsValid() || (format != FormatBitmap && format != FormatGray8))
        return -1;
    const auto [font, index] = FindGlyph(m_Font, m_Request, c);
    const QPainterPath path = font.pathForGlyph(index);
    const QRectF bounds = path.boundingRect();
    if (path.isEmpty() || bounds.isEmpty()) {
        metrics = {1, 1, 0, 0};
        return 0;
    }

    // The black box in whole pixels; y grows downwards from the baseline.
    const int left = static_cast<int>(std::floor(bounds.left()));
    const int top = static_cast<int>(std::floor(bounds.top()));
    const int width = std::max(1, static_cast<int>(std::ceil(bounds.right())) - left);
    const int height = std::max(1, static_cast<int>(std::ceil(bounds.bottom())) - top);

    QImage coverage(width, height, QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing, format == FormatGray8);
        painter.translate(-left, -top);
        painter.fillPath(path, Qt::black);
    }

    const int rowBytes = RowBytes(format, width);
    bitmap.assign(static_cast<size_t>(rowBytes) * height, 0);
    for (int y = 0; y < height; ++y) {
        const QRgb* pixels = reinterpret_cast<const QRgb*>(coverage.constScanLine(y));
        uint8_t* row = bitmap.data() + static_cast<size_t>(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            const int alpha = qAlpha(pixels[x]);
            if (format == FormatGray8)
                row[x] = GrayLevel(alpha);
            else if (alpha >= 128)
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    metrics = {width, height, left, -top};
    return static_cast<int>(bitmap.size());
}
