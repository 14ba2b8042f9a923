#pragma once

#include <deque>
#include <memory>
#include <string>

#include "platform/hge/enginewindow.h"
#include "qnp/messages_lobby.h"
#include "scene/CHWAPicture.h"
#include "scene/CSceneImage.h"

class GfxFont;

// Server system messages shown one after another as one line of large text
// across the table, over an optional translucent band: scrolling from right
// to left, or standing centred while the band fades in, holds and fades out.
//
// A message is a qnp::CChatMsg of channel 5 whose fields carry the display
// settings:
//   flagB    band alpha; 0 gives 0x40, 1 no band
//   flagC    text size in pixels; 0 follows the parent's size
//   scope    the line's top in percent of the parent's height; 0 means 20
//   stamp    scroll mode: pixels per second, 0 means 200; fade mode: three
//            16-bit durations in hundredths of a second, fade (bits 0-15),
//            hold (16-31) and a pause after the line (32-47); 0 means 1 s,
//            8 s, 0 s
//   value    text colour, ARGB
//   toUid    how often the message is shown: 0 means 1, at most 99
//   fromName the face (UTF-8); empty means "宋体"
//   toName   the mode as decimal text: 1 fade mode, anything else scrolls
//   text     UTF-8; "[url]" starts a link that runs to "[/url]" (or to the
//            end); only the text before "[url]" is shown, and anything after
//            "[/url]" is dropped
//
// A message of another channel, or one with nothing to show, ends at once
// and the next one starts, so the queue never stalls. The link is handed on
// as text (GetLink); opening it is the table's decision.
//
// Time advances when the line is drawn: Update stores the frame time and
// Render moves or fades the line by it.
class CHWAFlyMsg : public CHWAPicture {
public:
    static constexpr uint8_t SystemChannel = 5;

    CHWAFlyMsg();
    ~CHWAFlyMsg() override;

    // The window's behaviour as the fly-message line; null when it is none.
    static CHWAFlyMsg* FromWindow(CHgeWindow* window);

    // The band image; true when it loaded.
    bool LoadBackground(const std::wstring& path);
    void FreeBackground();
    // The window's cursor while a message without, or with, a link shows.
    void SetCursors(HCURSOR plainCursor, HCURSOR linkCursor);
    // Queues the message as often as it asks to be shown; starts it at once
    // when no message is in flight.
    void AddMessage(const qnp::CChatMsg& message);
    // Empties the queue; the message in flight goes on.
    void ClearQueue();
    size_t GetQueueLength() const { return m_Queue.size(); }
    // Shows message now, in place of the one in flight.
    void StartMessage(const qnp::CChatMsg& message);

    bool IsShowing() const { return m_Current.channel != 0; }
    const qnp::CChatMsg& GetCurrentMessage() const { return m_Current; }
    const std::wstring& GetDisplayText() const { return m_DisplayText; }
    // The link of the message in flight; empty when it has none or when no
    // message is in flight, so a click on a line that has ended opens
    // nothing.
    std::wstring GetLink() const { return m_Link; }

    void Update(float dt) override;
    void Render() override;
    // A message is flying or fading (it moves exactly while Render draws it).
    bool IsAnimating() const override;

private:
    // Steps 1-4 of starting a message; false (and the message ended) when it
    // has nothing to show.
    bool BeginMessage(const qnp::CChatMsg& message);
    // No message in flight any more: nothing shown, no link.
    void EndMessage();
    // Starts the queued messages in turn until one has something to show.
    void StartQueued();
    bool IsFadeMode() const;
    int TextSize(float parentWidth, float parentHeight) const;
    // Fade mode's durations in seconds: the band fades in over fade, holds,
    // fades out over fade, and the line ends after a pause of tail.
    struct FadeTimes {
        float fade, hold, tail;
    };
    static FadeTimes FadeTimesOf(const qnp::CChatMsg& message);
    // Draws the band (fading it in fade mode, fadeTimes set); returns the
    // fade factor k that also applies to the text.
    float RenderBand(const FadeTimes* fadeTimes);

    CSceneImage m_Band;
    std::unique_ptr<GfxFont> m_Font;  // remade when the size changes
    float m_FrameTime = 0;
    float m_ScrollPosition = 0;       // the text's left edge from the window's
    float m_Elapsed = 0;              // seconds shown, counted in fade mode
    qnp::CChatMsg m_Current;          // channel 0: none in flight
    std::wstring m_DisplayText;
    std::wstring m_Link;
    HCURSOR m_PlainCursor = nullptr;
    HCURSOR m_LinkCursor = nullptr;
    std::deque<qnp::CChatMsg> m_Queue;
};
