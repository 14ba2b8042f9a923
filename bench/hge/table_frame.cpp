/*
 * Builds one seeded table scene and draws it two ways. CTableScene paints a background and a
 * four-face card sheet into QImages, then places cards and lines. CardInFrame and LineInFrame
 * shift each placement by an amount that depends on the frame number. CEngineTable uploads both
 * images as engine textures and draws in the render callback that each DrawFrame triggers through
 * System_Start. CPainterTable draws the same placements with QPainter into its own image. Both
 * hold the scene by reference, so it must outlive them, and each keeps its own frame counter.
 */
#include "table_frame.h"

#include "platform/hge/engineextras.h"

#include <QPainter>
#include <QPainterPath>
#include <cstring>
#include <numbers>

namespace {

// A small seeded generator: the scene must be the same in every run.
class CSequence {
public:
    explicit CSequence(uint32_t seed) : m_State(seed) {}
    float Next(float low, float high)
    {
        // A linear congruential step that wraps modulo 2^32. Its top 24 bits scale into [low,
        // high), and the result never reaches high.
        m_State = m_State * 1664525u + 1013904223u;
        return low + (high - low) * float(m_State >> 8) / float(1u << 24);
    }

private:
    uint32_t m_State;
};

QImage MakeBackground(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(20, 90, 40));
    gradient.setColorAt(1, QColor(10, 50, 80));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 40));
    // Each line runs from (x, 0) to (width - x, height), so every one crosses the image's centre.
    for (int x = 0; x < width; x += 37)
        painter.drawLine(x, 0, width - x, height);
    return image;
}

QImage MakeCardSheet()
{
    const int w = CTableScene::CardWidth, h = CTableScene::CardHeight;
    QImage sheet(4 * w, h, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor marks[] = {Qt::red, Qt::black, QColor(200, 0, 120), QColor(20, 20, 160)};
    for (int face = 0; face < 4; ++face) {
        // The half-pixel inset keeps the one-pixel outline inside the face's own cell of w pixels.
        QRectF card(face * w + 0.5, 0.5, w - 1, h - 1);
        QPainterPath outline;
        outline.addRoundedRect(card, 6, 6);
        painter.fillPath(outline, Qt::white);
        painter.setPen(QPen(Qt::gray, 1));
        painter.drawPath(outline);
        painter.setBrush(marks[face]);
        painter.setPen(Qt::NoPen);
        // The radii differ per face: face 0 gets 14 by 20 and face 3 gets 20 by 14.
        painter.drawEllipse(card.center(), 14 + face * 2, 20 - face * 2);
        painter.drawRect(QRectF(card.left() + 6, card.top() + 6, 10, 14));
    }
    return sheet;
}

} // namespace

CTableScene::CTableScene(int width, int height, int cardCount)
    : m_Width(width), m_Height(height), m_Background(MakeBackground(width, height)), m_CardSheet(MakeCardSheet())
{
    CSequence random(12345);
    for (int i = 0; i < cardCount; ++i) {
        CCardPlacement card;
        card.m_Face = i % 4;
        // Centres on half pixels: unscaled cards then sit on whole pixels.
        card.m_X = float(int(random.Next(40, float(width - 40)))) + 0.5f;
        // The height of 96 has a whole half, 48, so a whole centre y already gives a whole top
        // edge.
        card.m_Y = float(int(random.Next(50, float(height - 50))));
        // Cards 0, 20, 40… turn +π/2 and cards 10, 30… turn −π/2. The value is exact, so the later
        // `!= 0` tests are exact too.
        card.m_Rotation = i % 10 == 0 ? (i % 20 == 0 ? 1 : -1) * std::numbers::pi_v<float> / 2 : 0;
        // A random number is drawn only for every third card. Changing this order of calls shifts
        // every placement and line after it.
        card.m_Scale = i % 3 == 0 ? random.Next(0.75f, 1.25f) : 1.0f;
        // The face is i % 4, so only face 1 cards are faded.
        card.m_Color = i % 4 == 1 ? 0x80FFFFFF : 0xFFFFFFFF;
        m_Cards.push_back(card);
    }
    // The lines take numbers from the same sequence after the cards, so a different cardCount
    // moves them too.
    for (int i = 0; i < LineCount; ++i)
        m_Lines.push_back({random.Next(0, float(width)), random.Next(0, float(height)), random.Next(0, float(width)),
                           random.Next(0, float(height)), 0xC0FFE080});
}

namespace {

// How far frame number frame moves everything: by whole pixels and by a part
// of a pixel, each different from the frame before's.
struct CFrameMove {
    float m_Whole, m_Part;
};

CFrameMove MoveOfFrame(int frame)
{
    // Frame 5 gives 5 whole pixels plus 0.25, and frame 7 gives 7 plus 0.75. Frame 8 gives 0
    // again, so positions repeat every 8 frames.
    return {float(frame % 8), 0.25f * float(frame % 4)};
}

} // namespace

CCardPlacement CTableScene::CardInFrame(size_t index, int frame) const
{
    CCardPlacement card = m_Cards[index];
    const CFrameMove move = MoveOfFrame(frame);
    // Only unturned, unscaled cards move by whole pixels, which keeps their edges on whole pixels.
    // On frame 3 such a card moves 3, while a scaled card moves 3.75.
    const float step = move.m_Whole + (card.m_Rotation != 0 || card.m_Scale != 1 ? move.m_Part : 0);
    card.m_X += step;
    card.m_Y += step;
    return card;
}

CLinePlacement CTableScene::LineInFrame(size_t index, int frame) const
{
    CLinePlacement line = m_Lines[index];
    const CFrameMove move = MoveOfFrame(frame);
    const float step = move.m_Whole + move.m_Part;
    line.m_X1 += step;
    line.m_X2 += step;
    line.m_Y1 += step;
    line.m_Y2 += step;
    return line;
}

namespace {

// A texture holding the image's pixels.
HTEXTURE UploadTexture(HGE* engine, const QImage& image)
{
    // Rows are copied as straight-alpha 4-byte pixels, so premultiplied images are converted
    // first.
    QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    HTEXTURE texture = engine->Texture_Create(straight.width(), straight.height());
    DWORD* pixels = engine->Texture_Lock(texture, false);
    // The texture's width serves as the row stride and may exceed the image's. Only each row's
    // first width pixels are written.
    int pitch = engine->Texture_GetWidth(texture, false);
    for (int y = 0; y < straight.height(); ++y)
        std::memcpy(pixels + size_t(y) * pitch, straight.constScanLine(y), size_t(straight.width()) * 4);
    engine->Texture_Unlock(texture);
    return texture;
}

} // namespace

CEngineTable::CEngineTable(const CTableScene& scene, int parts)
    : m_Scene(scene), m_Parts(parts), m_Engine(hgeCreate(HGE_VERSION))
{
    m_Engine->System_SetState(HGE_SCREENWIDTH, scene.m_Width);
    m_Engine->System_SetState(HGE_SCREENHEIGHT, scene.m_Height);
    m_Engine->System_SetState(HGE_FRAMEFUNC, [] { return false; });
    m_Engine->System_SetState(HGE_RENDERFUNC, [this] { return Render(); });
    // The state above is set before System_Initiate, and textures are created only after it.
    m_Engine->System_Initiate();
    m_BackgroundTexture = UploadTexture(m_Engine, scene.m_Background);
    m_SheetTexture = UploadTexture(m_Engine, scene.m_CardSheet);
    m_Background = std::make_unique<hgeSprite>(m_BackgroundTexture, 0, 0, float(scene.m_Width), float(scene.m_Height));
    for (int face = 0; face < 4; ++face) {
        auto sprite = std::make_unique<hgeSprite>(m_SheetTexture, float(face * CTableScene::CardWidth), 0,
                                                  float(CTableScene::CardWidth), float(CTableScene::CardHeight));
        // The hot spot sits at the card's centre, (35.5, 48). Render positions therefore name
        // centres, and RenderEx turns and scales about the centre.
        sprite->SetHotSpot(CTableScene::CardWidth / 2.0f, CTableScene::CardHeight / 2.0f);
        m_Faces.push_back(std::move(sprite));
    }
}

CEngineTable::~CEngineTable()
{
    // The sprites go before the engine is shut down and released.
    m_Background.reset();
    m_Faces.clear();
    m_Engine->System_Shutdown();
    m_Engine->Release();
}

void CEngineTable::DrawFrame()
{
    m_Engine->System_Start();
    // The counter rises after the frame, so the first Render draws frame 0.
    ++m_Frame;
}

void CEngineTable::DrawWholeFrames()
{
    Gfx_SetPartialFrames(m_Engine, false);
}

uint64_t CEngineTable::GetDrawnPixels() const
{
    return Gfx_GetDrawnPixelCount(m_Engine);
}

QImage CEngineTable::GetFrame()
{
    return m_Engine->Gfx_GetFrame();
}

bool CEngineTable::Render()
{
    m_Engine->Gfx_BeginScene(0);
    if (m_Parts & PartBackground)
        m_Background->Render(0, 0);
    for (size_t index = 0; index < m_Scene.m_Cards.size(); ++index) {
        const CCardPlacement card = m_Scene.CardInFrame(index, m_Frame);
        // A turn wins over a scale, so card 0, which is both, counts as a turned card.
        int part = card.m_Rotation != 0 ? PartTurnedCards : card.m_Scale != 1 ? PartScaledCards : PartUnscaledCards;
        if (!(m_Parts & part))
            continue;
        hgeSprite& sprite = *m_Faces[card.m_Face];
        // The four sprites are shared by all cards, so the colour is set again for each card.
        sprite.SetColor(card.m_Color);
        if (card.m_Rotation == 0 && card.m_Scale == 1)
            sprite.Render(card.m_X, card.m_Y);
        else
            sprite.RenderEx(card.m_X, card.m_Y, card.m_Rotation, card.m_Scale);
    }
    if (m_Parts & PartLines)
        for (size_t index = 0; index < m_Scene.m_Lines.size(); ++index) {
            const CLinePlacement line = m_Scene.LineInFrame(index, m_Frame);
            m_Engine->Gfx_RenderLine(line.m_X1, line.m_Y1, line.m_X2, line.m_Y2, line.m_Color);
        }
    m_Engine->Gfx_EndScene();
    return false;
}

CPainterTable::CPainterTable(const CTableScene& scene)
    : m_Scene(scene), m_Background(scene.m_Background.convertToFormat(QImage::Format_RGB32)),
      m_Frame(scene.m_Width, scene.m_Height, QImage::Format_ARGB32_Premultiplied)
{
    for (int face = 0; face < 4; ++face)
        m_Faces.push_back(
            scene.m_CardSheet.copy(face * CTableScene::CardWidth, 0, CTableScene::CardWidth, CTableScene::CardHeight));
}

void CPainterTable::DrawFrame()
{
    QPainter painter(&m_Frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(0, 0, m_Background);
    const QRectF cardRect(-CTableScene::CardWidth / 2.0, -CTableScene::CardHeight / 2.0, CTableScene::CardWidth,
                          CTableScene::CardHeight);
    for (size_t index = 0; index < m_Scene.m_Cards.size(); ++index) {
        const CCardPlacement card = m_Scene.CardInFrame(index, m_FrameNumber);
        const QImage& face = m_Faces[card.m_Face];
        // Only the alpha byte is used: 0x80 gives 128/255, about 0.5.
        painter.setOpacity((card.m_Color >> 24) / 255.0);
        if (card.m_Rotation == 0 && card.m_Scale == 1) {
            // A centre of (123.5, 48) puts the top left at (88, 0).
            painter.drawImage(cardRect.translated(card.m_X, card.m_Y).topLeft(), face);
            continue;
        }
        painter.save();
        painter.translate(card.m_X, card.m_Y);
        // Radians become degrees, so π/2 gives 90.
        painter.rotate(card.m_Rotation * 180 / std::numbers::pi);
        painter.scale(card.m_Scale, card.m_Scale);
        painter.drawImage(cardRect.topLeft(), face);
        painter.restore();
    }
    // Opacity is reset so that the lines are not faded by the last card drawn.
    painter.setOpacity(1);
    for (size_t index = 0; index < m_Scene.m_Lines.size(); ++index) {
        const CLinePlacement line = m_Scene.LineInFrame(index, m_FrameNumber);
        // A pen width of 0 draws a cosmetic one-pixel line.
        painter.setPen(QPen(QColor::fromRgba(line.m_Color), 0));
        painter.drawLine(QLineF(line.m_X1, line.m_Y1, line.m_X2, line.m_Y2));
    }
    // The counter rises after drawing, so the first call draws frame 0, as the engine side does.
    ++m_FrameNumber;
}
