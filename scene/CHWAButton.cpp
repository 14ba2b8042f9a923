/*
 * A picture that acts as a push button: it shows one of four state images, posts
 * WM_HWA_BUTTON_CLICK to the engine window on a click, and can draw an icon and a fading tip.
 * OnLButtonDown sets m_Pressed, and leaving the button clears it. OnLButtonUp posts a click only
 * while m_Pressed is set and the button is shown and enabled, then clears m_Pressed on every
 * button in the tree. Update moves the tip's alpha, which RenderIcon and RenderTip both read.
 */
#include "scene/CHWAButton.h"

#include <algorithm>

#include "platform/hge/hgesprite.h"
#include "scene/CHgeFontTipText.h"
#include "scene/CHgeWindow.h"

namespace {

constexpr int TipGap = 4;
constexpr int MinimumTipSize = 16;
constexpr int AntialiasedTipSize = 24;
const std::wstring TipFace = L"宋体";

// A click counts only while the button can be seen and used: every window
// from it up to the root is visible and enabled.
bool IsShownAndEnabled(const CHgeWindow* window)
{
    for (; window; window = window->GetParent()) {
        if (!window->IsVisible() || !window->IsEnabled())
            return false;
    }
    return true;
}

}  // namespace

CHWAButton::CHWAButton() : m_TipText(std::make_unique<CHgeFontTipText>()) {}

CHWAButton::~CHWAButton()
{
    FreeImages();
    m_TipText.reset();
    m_Tip.clear();
}

CHWAButton* CHWAButton::FromWindow(CHgeWindow* window)
{
    return window ? dynamic_cast<CHWAButton*>(window->GetAction()) : nullptr;
}

void CHWAButton::FreeImages()
{
    SetDrawMode(7);
    SetSprite(nullptr);
    for (CSceneImage& image : m_StateImages)
        image.Free();
    m_Pressed = false;
    m_Icon.Free();
}

void CHWAButton::LoadImages(const std::wstring& normal, const std::wstring& focus, const std::wstring& pushed,
                            const std::wstring& disabled)
{
    FreeImages();
    const std::wstring* paths[4] = {&normal, &focus, &pushed, &disabled};
    // An empty path is skipped, so that state stays unloaded and ShownState falls back to the
    // normal image.
    for (size_t state = 0; state < m_StateImages.size(); ++state) {
        if (!paths[state]->empty())
            m_StateImages[state].Load(m_Engine, paths[state]->substr(0, MaximumPathLength));
    }
    const CSceneImage& normalImage = m_StateImages[Normal];
    // The window takes the normal image's size; without that image the window keeps its own size.
    if (normalImage.IsLoaded() && m_Owner) {
        m_Owner->SetWidth(static_cast<float>(normalImage.GetWidth()));
        m_Owner->SetHeight(static_cast<float>(normalImage.GetHeight()));
    }
}

void CHWAButton::SetTip(const std::wstring& text, int size, DWORD color)
{
    m_Tip = text;
    // Tips are at least 16 pixels and antialiased from 24 up; the alpha restarts at 0, so a new
    // tip fades in.
    size = std::max(size, MinimumTipSize);
    if (m_TipText) {
        m_TipText->Clear();
        m_TipText->Layout(m_Engine, text, size, color, size >= AntialiasedTipSize, TipFace);
    }
    m_TipAlpha = 0;
}

void CHWAButton::SetTipText(std::unique_ptr<ITipText> tipText)
{
    m_TipText = std::move(tipText);
}

void CHWAButton::SetIcon(const std::wstring& path, int x, int y)
{
    m_Icon.Free();
    // The offsets keep their old values when the icon does not load.
    if (!path.empty() && m_Icon.Load(m_Engine, path)) {
        m_IconX = x;
        m_IconY = y;
    }
}

HWND CHWAButton::EngineWindow() const
{
    return m_Engine ? m_Engine->System_GetState(HGE_HWND) : nullptr;
}

void CHWAButton::PostClick(WPARAM source)
{
    // wParam tells the source (1 from Click, 0 from a mouse release), and lParam carries the
    // owner's reference.
    PostMessage(EngineWindow(), WM_HWA_BUTTON_CLICK, source, m_Owner->GetReference());
}

void CHWAButton::Click()
{
    // Click checks only the owner's own enabled flag, not visibility or parents as a mouse release
    // does.
    if (m_Owner && m_Owner->IsEnabled() && EngineWindow())
        PostClick(1);
    m_Pressed = false;
}

void CHWAButton::ReleaseAll()
{
    if (!m_Owner || !EngineWindow())
        return;
    CHgeWindowList buttons;
    // Clears the press of every button found under the root, not only this one.
    m_Owner->GetRoot()->FindById(CHgeWindow::ButtonKind, buttons);
    for (CHgeWindow* window : buttons) {
        if (CHWAButton* button = FromWindow(window))
            button->m_Pressed = false;
    }
}

void CHWAButton::OnMouseLeave()
{
    m_Pressed = false;
}

bool CHWAButton::OnLButtonDown(int, int)
{
    m_Pressed = true;
    return true;
}

bool CHWAButton::OnLButtonUp(int, int)
{
    // The button may have been hidden or disabled (with or through a parent)
    // since the pointer last moved; such a release posts nothing.
    if (m_Pressed && EngineWindow() && IsShownAndEnabled(m_Owner))
        PostClick(0);
    ReleaseAll();
    return true;
}

void CHWAButton::Update(float dt)
{
    if (m_Owner && m_Owner->IsVisible() && !m_Tip.empty() && CHgeWindow::GetHoverWindow() == m_Owner)
        m_TipAlpha = std::min(255, static_cast<int>(m_TipAlpha + dt * 750));
    else if (m_TipAlpha > 0)
        m_TipAlpha = std::max(0, static_cast<int>(m_TipAlpha - dt * 1000));
}

bool CHWAButton::IsAnimating() const
{
    // Uses the same hover test as Update, so this reports true exactly while Update would still
    // change the alpha.
    if (m_Owner && m_Owner->IsVisible() && !m_Tip.empty() && CHgeWindow::GetHoverWindow() == m_Owner)
        return m_TipAlpha < 255;
    return m_TipAlpha > 0;
}

CHWAButton::State CHWAButton::ShownState() const
{
    // A state without an image falls back to Normal, so a hovered, pressed button with only a
    // normal image shows that image.
    const auto loadedOrNormal = [this](State state) { return m_StateImages[state].IsLoaded() ? state : Normal; };
    if (!m_Owner->IsEnabled())
        return loadedOrNormal(Disabled);
    if (CHgeWindow::GetHoverWindow() == m_Owner)
        return loadedOrNormal(m_Pressed ? Pushed : Focus);
    return Normal;
}

void CHWAButton::Render()
{
    // The normal image is required: without it the button draws nothing, icon and tip included.
    if (!m_Owner || !m_Owner->IsVisible() || !m_StateImages[Normal].IsLoaded())
        return;
    SetSprite(m_StateImages[ShownState()].GetSprite());
    CHWAPicture::Render();
    RenderIcon();
    RenderTip();
}

void CHWAButton::RenderIcon()
{
    hgeSprite* icon = m_Icon.GetSprite();
    if (!m_IconShown || !icon)
        return;
    const float scale = m_Owner->GetScale();
    const float x = m_Owner->GetScreenX() + m_IconX * scale;
    const float y = m_Owner->GetScreenY() + m_IconY * scale;
    // The icon gives way to the tip: it fades out as the tip fades in. The
    // window's own alpha does not apply to it.
    const int alpha = std::clamp(m_TipAlpha > 0 ? 255 - m_TipAlpha : 255, 0, 255);
    if (alpha <= 0)
        return;
    icon->SetColor(static_cast<DWORD>(alpha) << 24 | 0xFFFFFF);
    icon->RenderStretch(Snap(x), Snap(y), Snap(x + icon->GetWidth() * scale), Snap(y + icon->GetHeight() * scale));
}

void CHWAButton::RenderTip()
{
    if (m_Tip.empty() || m_TipAlpha <= 0 || !m_TipText)
        return;
    const float w = m_Owner->GetWidth();
    const float h = m_Owner->GetHeight();
    const float g = TipGap;
    const int tw = m_TipText->GetWidth();
    const int th = m_TipText->GetHeight();

    // Anchor in the button's unscaled units, then the tip's top-left corner
    // relative to the anchor on screen.
    float ax, ay;
    int dx, dy;
    // The anchor scales with the window, but the tip offsets dx and dy are plain screen pixels:
    // BelowCentred on an 80 x 30 button at scale 1 gives anchor (40, 34), and a 50-wide tip starts
    // 25 pixels left of it.
    switch (m_TipPosition) {
    case AboveRightAligned: ax = w; ay = -g; dx = -tw; dy = -th; break;
    case AboveCentred: ax = w / 2; ay = -g; dx = -(tw / 2); dy = -th; break;
    case AboveLeftAligned: ax = 0; ay = -g; dx = 0; dy = -th; break;
    case LeftOf: ax = -g; ay = h / 2; dx = -tw; dy = -(th / 2); break;
    case RightOf: ax = w + g; ay = h / 2; dx = 0; dy = -(th / 2); break;
    case BelowRightAligned: ax = w; ay = h + g; dx = -tw; dy = 0; break;
    case BelowCentred: ax = w / 2; ay = h + g; dx = -(tw / 2); dy = 0; break;
    case BelowLeftAligned: ax = 0; ay = h + g; dx = 0; dy = 0; break;
    default: ax = w / 2; ay = h / 2; dx = -(tw / 2); dy = -(th / 2); break;
    }
    const float scale = m_Owner->GetScale();
    const float anchorX = m_Owner->GetScreenX() + ax * scale;
    const float anchorY = m_Owner->GetScreenY() + ay * scale;
    const auto place = [this](float v) {
        // Truncates to whole pixels before snapping.
        return static_cast<int>(Snap(static_cast<float>(static_cast<int>(v))));
    };
    m_TipText->Render(place(anchorX + dx), place(anchorY + dy), m_TipAlpha);
}
