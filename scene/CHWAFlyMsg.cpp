/*
 * Runs a queue of server system messages through one window and draws the message in flight as one
 * line that either scrolls left or stands centred and fades. AddMessage and StartMessage feed
 * BeginMessage, which splits the text from its link, rejects a message with nothing to show, and
 * resets the position and clock. StartQueued pulls messages until one begins. Render does all the
 * timing: it moves by the frame time that Update stored, draws the band and then the text, and at
 * the end calls EndMessage and starts the next queued message.
 */
#include "scene/CHWAFlyMsg.h"

#include <algorithm>

#include "platform/hge/hgesprite.h"
#include "scene/CHgeWindow.h"
#include "scene/GfxFont.h"
#include "util/textconv.h"

namespace {

constexpr uint32_t MaximumRepeats = 99;
constexpr uint8_t NoBand = 1;
constexpr DWORD DefaultBandAlpha = 0x40;
constexpr float DefaultScope = 0.2f;
constexpr float DefaultSpeed = 200;
// Fade-mode durations in seconds when the stamp is 0.
constexpr float DefaultFade = 1;
constexpr float DefaultHold = 8;
constexpr float DefaultTail = 0;
const std::wstring DefaultFace = L"宋体";
const std::wstring LinkStart = L"[url]";
const std::wstring LinkEnd = L"[/url]";

// A 16-bit field of the stamp, in seconds (the stamp counts hundredths).
float StampSeconds(uint64_t stamp, int field)
{
    // Each field holds at most 0xFFFF hundredths, 655.35 s. For a stamp of 0x03200064, field 0 is
    // 0x64 = 100, giving 1 s, and field 1 is 0x320 = 800, giving 8 s.
    return static_cast<float>((stamp >> (16 * field)) & 0xFFFF) / 100.0f;
}

}  // namespace

CHWAFlyMsg::FadeTimes CHWAFlyMsg::FadeTimesOf(const qnp::CChatMsg& message)
{
    // Only a stamp that is wholly zero selects the defaults; a nonzero stamp uses its fields as
    // they are, so a zero field there is a zero duration.
    if (message.stamp == 0)
        return {DefaultFade, DefaultHold, DefaultTail};
    return {StampSeconds(message.stamp, 0), StampSeconds(message.stamp, 1), StampSeconds(message.stamp, 2)};
}

CHWAFlyMsg::CHWAFlyMsg() = default;

CHWAFlyMsg::~CHWAFlyMsg()
{
    m_Font.reset();
    FreeBackground();
}

CHWAFlyMsg* CHWAFlyMsg::FromWindow(CHgeWindow* window)
{
    return window ? dynamic_cast<CHWAFlyMsg*>(window->GetAction()) : nullptr;
}

bool CHWAFlyMsg::LoadBackground(const std::wstring& path)
{
    FreeBackground();
    return m_Band.Load(m_Engine, path);
}

void CHWAFlyMsg::FreeBackground()
{
    m_Band.Free();
}

void CHWAFlyMsg::SetCursors(HCURSOR plainCursor, HCURSOR linkCursor)
{
    m_PlainCursor = plainCursor;
    m_LinkCursor = linkCursor;
}

void CHWAFlyMsg::AddMessage(const qnp::CChatMsg& message)
{
    // toUid counts the showings: 0 gives 1 and 150 gives 99. The copies are queued back to back,
    // so they show one after another.
    const uint32_t repeats = std::clamp<uint32_t>(message.toUid, 1, MaximumRepeats);
    m_Queue.insert(m_Queue.end(), repeats, message);
    // When a message is in flight, the new copies wait behind it.
    if (!IsShowing())
        StartQueued();
}

void CHWAFlyMsg::ClearQueue()
{
    m_Queue.clear();
}

void CHWAFlyMsg::StartMessage(const qnp::CChatMsg& message)
{
    // BeginMessage replaces m_Current either way; when it rejects the message, the queue takes
    // over at once.
    if (!BeginMessage(message))
        StartQueued();
}

void CHWAFlyMsg::StartQueued()
{
    while (!m_Queue.empty()) {
        // Copied out before pop_front destroys the front element.
        const qnp::CChatMsg next = std::move(m_Queue.front());
        m_Queue.pop_front();
        // A rejected message has already been ended by BeginMessage; if the queue runs out,
        // nothing is in flight.
        if (BeginMessage(next))
            return;
    }
}

bool CHWAFlyMsg::BeginMessage(const qnp::CChatMsg& message)
{
    m_Current = message;
    m_DisplayText.clear();
    m_Link.clear();

    const std::wstring text = Utf8ToWide(message.text);
    // For example, "a[url]b[/url]c" shows "a" with link "b". Without "[/url]", find gives npos and
    // substr keeps the rest of the text as the link.
    const size_t linkStart = text.find(LinkStart);
    if (linkStart == std::wstring::npos) {
        m_DisplayText = text;
    } else {
        m_DisplayText = text.substr(0, linkStart);
        const std::wstring rest = text.substr(linkStart + LinkStart.size());
        m_Link = rest.substr(0, rest.find(LinkEnd));
    }
    // A message that would never be drawn would never end either: it ends
    // at once instead.
    if (m_Current.channel != SystemChannel || m_DisplayText.empty()) {
        EndMessage();
        return false;
    }

    // A zero clock and a fresh font let the new message's timing and face take effect. The scroll
    // starts at the parent's width, and Render clamps it to the window's width.
    m_Elapsed = 0;
    m_Font.reset();
    if (m_Owner) {
        m_Owner->SetCursor(m_Link.empty() ? m_PlainCursor : m_LinkCursor);
        m_ScrollPosition = m_Owner->GetParent() ? m_Owner->GetParent()->GetWidth() : 0;
        m_Owner->SetVisible(true);
    }
    return true;
}

bool CHWAFlyMsg::IsFadeMode() const
{
    const std::string& mode = m_Current.toName;
    // Empty or non-digit text scrolls. Leading zeros are skipped, so "1", "01" and "001" select
    // fade mode, while "0" and "10" do not.
    if (mode.empty() || !std::all_of(mode.begin(), mode.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const size_t firstDigit = mode.find_first_not_of('0');
    return firstDigit != std::string::npos && mode.substr(firstDigit) == "1";
}

int CHWAFlyMsg::TextSize(float parentWidth, float parentHeight) const
{
    // A nonzero flagC sets the size directly, whatever the table's size.
    if (m_Current.flagC != 0)
        return m_Current.flagC;
    struct Step {
        float width, height;
        int size;
    };
    // Larger tables get larger text; later rows win.
    constexpr Step steps[] = {{1600, 950, 28}, {1800, 1000, 36}, {3000, 1000, 48}, {3200, 1900, 56},
                              {3600, 2000, 72}};
    int size = 24;
    // Both dimensions must exceed a row's bounds. A 2000x1200 parent passes the first two rows but
    // not the 3000-wide one, giving 36; a parent of 1600x950 or less keeps 24.
    for (const Step& step : steps) {
        if (parentWidth > step.width && parentHeight > step.height)
            size = step.size;
    }
    return size;
}

void CHWAFlyMsg::Update(float dt)
{
    // The frame time is only stored; Render consumes it, so a frame that is not drawn neither
    // scrolls nor fades.
    m_FrameTime = dt;
}

float CHWAFlyMsg::RenderBand(const FadeTimes* fadeTimes)
{
    float k = 1;
    // Without a band image, or with flagB 1, k stays 1, so the text keeps its full alpha in fade
    // mode too.
    if (!m_Band.IsLoaded() || m_Current.flagB == NoBand)
        return k;
    const DWORD bandAlpha = m_Current.flagB == 0 ? DefaultBandAlpha : m_Current.flagB;
    if (fadeTimes) {
        const float fade = fadeTimes->fade;
        const float hold = fadeTimes->hold;
        // With fade 1 and hold 8, an elapsed time of 0.5 gives k 0.5, 1 to 9 gives 1, and 9.25
        // gives 0.75. At 10 or later the band returns 0 without drawing, which also hides the text
        // during the tail.
        if (m_Elapsed < fade)
            k = m_Elapsed / fade;
        else if (m_Elapsed >= fade + hold && m_Elapsed < 2 * fade + hold)
            k = (fade - (m_Elapsed - fade - hold)) / fade;
        else if (m_Elapsed >= 2 * fade + hold)
            return 0;
    }
    // The band's alpha is scaled by k over white; for example, 0x40 at k 0.5 gives 0x20FFFFFF.
    const DWORD color = static_cast<DWORD>(bandAlpha * k) << 24 | 0xFFFFFF;
    if (color != 0) {
        const CHgeWindow& owner = *m_Owner;
        m_Band.GetSprite()->SetColor(color);
        m_Band.GetSprite()->RenderStretch(owner.GetX(), owner.GetY(), owner.GetX() + owner.GetWidth(),
                                          owner.GetY() + owner.GetHeight());
    }
    return k;
}

void CHWAFlyMsg::Render()
{
    // These are the same conditions that IsAnimating tests, so the line reports animating exactly
    // when this method draws and advances it.
    if (!m_Engine || !m_Owner || !m_Owner->IsVisible() || m_Owner->GetAlpha() == 0
        || m_Current.channel != SystemChannel || m_DisplayText.empty() || !m_Owner->GetParent())
        return;
    CHgeWindow& owner = *m_Owner;
    const float parentWidth = owner.GetParent()->GetWidth();
    const float parentHeight = owner.GetParent()->GetHeight();
    const int size = TextSize(parentWidth, parentHeight);
    const bool fadeMode = IsFadeMode();
    // The elapsed time grows only in fade mode and only on drawn frames.
    if (fadeMode)
        m_Elapsed += m_FrameTime;
    const FadeTimes times = FadeTimesOf(m_Current);

    const float scope = m_Current.scope == 0 ? DefaultScope : m_Current.scope * 0.01f;
    // A scope of 35 puts the line's top at 35% of the parent's height. The window spans the
    // parent's width and is 8 pixels taller than the text.
    owner.SetRect(0, parentHeight * scope, parentWidth, static_cast<float>(size + 8));
    const float k = RenderBand(fadeMode ? &times : nullptr);

    // The text is centred vertically in the window and truncated to a whole pixel.
    const float y = static_cast<float>(static_cast<int>(owner.GetY() + (owner.GetHeight() - size) * 0.5f));
    // The font is rebuilt only when its rounded pixel size differs from the wanted size, for
    // example after the parent resizes.
    if (m_Font && static_cast<int>(m_Font->GetPixelSize() + 0.5f) != size)
        m_Font.reset();
    if (!m_Font) {
        const std::wstring face = m_Current.fromName.empty() ? DefaultFace : Utf8ToWide(m_Current.fromName);
        m_Font = std::make_unique<GfxFont>(m_Engine, face, static_cast<float>(size), true, false, true);
    }
    // The text's own alpha is scaled by the band's k: an alpha of 0xFF at k 0.5 gives 127.
    const DWORD textAlpha = static_cast<DWORD>((m_Current.value >> 24) * k);
    m_Font->SetColor(textAlpha << 24 | (m_Current.value & 0xFFFFFF));
    const int textWidth = m_Font->MeasureText(m_DisplayText).width;

    m_ScrollPosition = std::min(m_ScrollPosition, owner.GetWidth());
    if (!fadeMode) {
        const float speed = m_Current.stamp != 0 ? static_cast<float>(m_Current.stamp) : DefaultSpeed;
        // At 200 pixels per second and a 0.016 s frame, the text moves 3.2 pixels left.
        m_ScrollPosition -= speed * m_FrameTime;
    }
    const float x = fadeMode ? (owner.GetWidth() - textWidth) * 0.5f : owner.GetX() + m_ScrollPosition;
    m_Font->Draw(Snap(x), Snap(y), m_DisplayText);

    // Scrolling ends once the text's right edge has passed the window's left edge. Fade mode ends
    // after fade in, hold, fade out and tail, which is 10 s with the defaults.
    const bool ended =
        fadeMode ? m_Elapsed > 2 * times.fade + times.hold + times.tail : m_ScrollPosition <= -textWidth;
    if (ended) {
        // The message is ended first, so an empty queue leaves nothing in flight and later frames
        // draw nothing.
        EndMessage();
        StartQueued();
    }
}

bool CHWAFlyMsg::IsAnimating() const
{
    return m_Engine && m_Owner && m_Owner->IsVisible() && m_Owner->GetAlpha() != 0
           && m_Current.channel == SystemChannel && !m_DisplayText.empty() && m_Owner->GetParent();
}

void CHWAFlyMsg::EndMessage()
{
    // Channel 0 marks that no message is in flight; IsShowing, Render and IsAnimating all test the
    // channel. The window's visibility is left unchanged.
    m_Current.channel = 0;
    m_DisplayText.clear();
    m_Link.clear();
}
