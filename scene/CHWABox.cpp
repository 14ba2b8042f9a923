/*
 * Draws a nine-piece frame sized to the owner window, then an optional faint cup, then a title
 * with a separator line and a body text centred below it. LoadImages frees the old images, resets
 * both texts and loads the pieces. Render draws nothing until every piece and the line have
 * loaded. TileEdge serves Render and resets a piece's texture rectangle to the whole piece after
 * drawing.
 */
#include "scene/CHWABox.h"

#include <algorithm>

#include "platform/hge/hgesprite.h"
#include "scene/CHgeWindow.h"
#include "util/format.h"

namespace {

// Pixels between the box's bottom edge and the space the body is centred in.
constexpr int BodyBottomMargin = 18;
// The separator's inset from the box's sides, in unscaled units.
constexpr float LineInset = 20;

int Whole(float v)
{
    // Truncates toward zero; callers add 0.5 to round the positive screen values.
    return static_cast<int>(v);
}

}  // namespace

CHWABox::CHWABox() = default;

CHWABox::~CHWABox()
{
    FreeImages();
}

CHWABox* CHWABox::FromWindow(CHgeWindow* window)
{
    return window ? dynamic_cast<CHWABox*>(window->GetAction()) : nullptr;
}

void CHWABox::FreeImages()
{
    m_Loaded = false;
    for (CSceneImage& piece : m_Pieces)
        piece.Free();
    m_Line.Free();
    m_Cup.Free();
}

bool CHWABox::LoadImages(const std::wstring& folder)
{
    FreeImages();
    if (!m_Engine)
        return false;
    m_TitleFont.Reset(m_Engine, 0, 0);
    m_BodyFont.Reset(m_Engine, 0, 0);
    m_Loaded = true;
    for (int i = 0; i < static_cast<int>(m_Pieces.size()); ++i) {
        // A missing piece does not stop the loop: the other pieces still load, but the box stays
        // unloaded.
        if (!m_Pieces[i].Load(m_Engine, FormatStringW(L"%sbox%d.png", folder, i)))
            m_Loaded = false;
    }
    if (!m_Line.Load(m_Engine, folder + L"boxline.png"))
        m_Loaded = false;
    // The cup's result is ignored, so the box counts as loaded without it.
    m_Cup.Load(m_Engine, folder + L"cup.png");
    return m_Loaded;
}

void CHWABox::TileEdge(Piece piece, bool across, float x, float y, int length)
{
    hgeSprite& sprite = *m_Pieces[piece].GetSprite();
    // Ceiling division: length 86 gives 3 tiles of 32, 32 and 86 - 64 = 22 pixels.
    const int tiles = (length - 1) / PieceSide + 1;
    for (int q = 0; q < tiles; ++q) {
        const float tile = static_cast<float>(q + 1 < tiles ? PieceSide : length - (tiles - 1) * PieceSide);
        const float step = static_cast<float>(q * PieceSide);
        if (across) {
            sprite.SetTextureRect(0, 0, tile, PieceSide);
            sprite.Render(x + step, y);
        } else {
            sprite.SetTextureRect(0, 0, PieceSide, tile);
            sprite.Render(x, y + step);
        }
    }
    // Restores the full texture rectangle so the sprite is left showing the whole piece.
    sprite.SetTextureRect(0, 0, static_cast<float>(m_Pieces[piece].GetWidth()),
                          static_cast<float>(m_Pieces[piece].GetHeight()));
}

void CHWABox::Render()
{
    if (!m_Engine || !m_Owner || !m_Loaded || m_Owner->GetAlpha() == 0)
        return;
    CHgeWindow& owner = *m_Owner;
    // Raising the size here changes the window itself, not only this frame's drawing.
    owner.SetWidth(std::max(owner.GetWidth(), MinimumSide));
    owner.SetHeight(std::max(owner.GetHeight(), MinimumSide));

    const int alpha = owner.GetAlpha();
    const DWORD color = static_cast<DWORD>(alpha) << 24 | 0xFFFFFF;
    for (CSceneImage& piece : m_Pieces)
        piece.GetSprite()->SetColor(color);
    const float scale = owner.GetScale();
    const int x = Whole(owner.GetScreenX() + 0.5f);
    const int y = Whole(owner.GetScreenY() + 0.5f);
    // At least two pieces wide and high, so the corners never overlap; W 150 leaves an 86-pixel
    // inner span.
    const int W = std::max(2 * PieceSide, Whole(owner.GetWidth() * scale + 0.5f));
    const int H = std::max(2 * PieceSide, Whole(owner.GetHeight() * scale + 0.5f));
    const auto sprite = [this](Piece piece) { return m_Pieces[piece].GetSprite(); };

    sprite(TopLeft)->Render(x, y);
    sprite(TopRight)->Render(x + W - PieceSide, y);
    sprite(BottomLeft)->Render(x, y + H - PieceSide);
    sprite(BottomRight)->Render(x + W - PieceSide, y + H - PieceSide);
    const int innerWidth = W - 2 * PieceSide;
    const int innerHeight = H - 2 * PieceSide;
    if (innerWidth > 0) {
        TileEdge(Top, true, x + PieceSide, y, innerWidth);
        TileEdge(Bottom, true, x + PieceSide, y + H - PieceSide, innerWidth);
    }
    if (innerHeight > 0) {
        TileEdge(Left, false, x, y + PieceSide, innerHeight);
        TileEdge(Right, false, x + W - PieceSide, y + PieceSide, innerHeight);
    }
    if (innerWidth > 0 && innerHeight > 0)
        sprite(Centre)->RenderStretch(x + PieceSide, y + PieceSide, x + PieceSide + innerWidth,
                                      y + PieceSide + innerHeight);

    if (m_ShowCup && m_Cup.IsLoaded()) {
        hgeSprite& cup = *m_Cup.GetSprite();
        cup.SetColor(static_cast<DWORD>(alpha / 3) << 24 | 0xFFFFFF);
        // The cup is square, 80% of the shorter side, and drawn at a third of the window's alpha;
        // a 200 x 150 box gives a 120-pixel cup.
        const int side = std::min(W, H) * 8 / 10;
        const int left = x + (W - side) / 2;
        const int top = y + (H - side) / 2;
        cup.RenderStretch(left, top, left + side, top + side);
    }

    const float screenX = owner.GetScreenX();
    const float screenWidth = owner.GetScreenWidth();
    // Text starts below the top edge piece, whose height follows the scale here.
    int textTop = Whole(owner.GetScreenY() + PieceSide * scale + 0.5f);
    if (!m_TitleFont.IsEmpty()) {
        const SceneSize title = m_TitleFont.GetSize();
        m_TitleFont.Render(Whole(Snap((screenWidth - title.width) * 0.5f + screenX)), Whole(Snap(textTop)), alpha);
        // The line lies at textTop + title height + gap - 8, so the default gap of 12 puts it 4
        // pixels below the title; the body starts 2 pixels under the line.
        const int lineY = m_TitleGap + title.height + textTop - 8;
        m_Line.GetSprite()->RenderStretch(Snap(screenX + LineInset * scale), Snap(lineY),
                                          Snap(owner.GetScreenRight() - LineInset * scale), Snap(lineY + 1));
        textTop = lineY + 2;
    }
    if (!m_BodyFont.IsEmpty()) {
        const int space = y + H - textTop - BodyBottomMargin;
        const SceneSize body = m_BodyFont.GetSize();
        // The body is centred in the space from textTop to 18 pixels above the box's bottom: with
        // a space of 100 and a 40-pixel body, it starts 30 below textTop.
        const int top = (space - body.height) / 2 + textTop;
        m_BodyFont.Render(Whole(Snap((screenWidth - body.width) * 0.5f + screenX)), Whole(Snap(top)), alpha);
    }
}
