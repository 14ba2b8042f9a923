/*
 * Runs the card table's per-frame update and draw, and turns the engine window's mouse and key
 * messages into table actions. UpdateScene advances the turn clock and scene tree. RenderScene
 * draws and records whether the match panel moved widgets after the tree drew them.
 * NextSceneChangeIn tells the caller when the picture next changes on its own, so frames can be
 * drawn only when due. HandleSceneMessage keeps messages for the engine's window, stores the
 * pointer position and dispatches to the gesture handlers. Those handlers edit the selection rows
 * and drag state in the shared client data, call the table services to refresh buttons, apply
 * hints or click buttons, and count each gesture in the usage record.
 */
#include "client/table/CTableInput.h"

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/CUsageRecord.h"
#include "client/main/ILobbyServices.h"
#include "client/main/MainWindowTimers.h"
#include "client/table/CTableServices.h"
#include "platform/core/clock.h"
#include "platform/core/qtstrings.h"
#include "platform/hge/enginewindow.h"
#include "rules/card_codes.h"
#include "scene/CHWAButton.h"
#include "scene/CHWAFlyMsg.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"
#include "scene/CTimeLed.h"

#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// The game-state value in which the turn clocks run and the hand gestures act.
constexpr int GamePlaying = 2;
constexpr int OwnSeat = 0;
constexpr int SeatCards = CClientData::SEAT_CARDS;
// Hand card positions are seat * 100 + slot, so two positions belong to the same seat only when
// their quotients by this factor are equal.
constexpr int CardPositionSeatFactor = 100;
constexpr int HandCardKind = 3;
// A hand card window's tag packs seat * 256 + slot: tag 7 is seat 0, slot 7, and tag 263 is seat
// 1, slot 7.
constexpr int SeatTagFactor = 256;
constexpr int OpaqueAlpha = 255;
constexpr uint32_t WelcomeDelayMs = 500;
constexpr int F12PressesForDump = 5;

// The platform's virtual-key codes for the keys this handler reacts to.
constexpr WPARAM VK_END = 35;
constexpr WPARAM VK_HOME = 36;
constexpr WPARAM VK_LEFT = 37;
constexpr WPARAM VK_RIGHT = 39;
constexpr WPARAM VK_ESCAPE = 27;
constexpr WPARAM VK_F12 = 123;

// Usage counters of the gestures.
enum Counter {
    PaiClick = 0,
    PaiDragSelect = 1,
    PaiDoubleClick = 2,
    PaiRight = 4,
    PaiMiddle = 5,
    ButtonOutCounter = 6,
    ButtonCancelCounter = 7,
    MouseTips = 10,
    PadModeOpen = 23,
    PadModeClose = 24,
};
// Each counter index is checked against the name table at compile time, so a reordered table
// breaks the build instead of counting into the wrong counter.
static_assert(std::string_view(UsageCounterNames[PaiClick]) == "pai_click");
static_assert(std::string_view(UsageCounterNames[PaiDragSelect]) == "pai_drag_select");
static_assert(std::string_view(UsageCounterNames[PaiDoubleClick]) == "pai_double_click");
static_assert(std::string_view(UsageCounterNames[PaiRight]) == "pai_right");
static_assert(std::string_view(UsageCounterNames[PaiMiddle]) == "pai_middle");
static_assert(std::string_view(UsageCounterNames[ButtonOutCounter]) == "btn_out");
static_assert(std::string_view(UsageCounterNames[ButtonCancelCounter]) == "btn_cancel");
static_assert(std::string_view(UsageCounterNames[MouseTips]) == "mouse_tips");
static_assert(std::string_view(UsageCounterNames[PadModeOpen]) == "show_pad_mode_open");
static_assert(std::string_view(UsageCounterNames[PadModeClose]) == "show_pad_mode_close");

// The low 16 bits of lParam, read unsigned (0 to 65535): the client x of a mouse message.
int LowWord(LPARAM value)
{
    return static_cast<int>(static_cast<uintptr_t>(value) & 0xFFFF);
}

// Bits 16 to 31: the client y of a mouse message, or the X-button flags of a WM_XBUTTONDOWN
// wParam.
int HighWord(uintptr_t value)
{
    return static_cast<int>((value >> 16) & 0xFFFF);
}

bool IsShownAndEnabled(const CHgeWindow* window)
{
    return window && window->IsVisible() && window->IsEnabled();
}

// The turn clock's progress elapsed milliseconds into a turn of deadline
// milliseconds: the share of the turn's time left.
float TurnProgress(uint32_t elapsed, uint32_t deadline)
{
    // For example, 3000 ms into a 12000 ms turn gives 1 - 0.25 = 0.75.
    return 1 - static_cast<float>(elapsed) / static_cast<float>(deadline);
}

}  // namespace

// Only references are kept, so the context and table services must outlive this object.
CTableInput::CTableInput(CTableContext& context, CTableServices& table) : m_Context(context), m_Table(table) {}

void CTableInput::Count(int counter, int step)
{
    // The counter value indexes the usage array directly; a step of -1 takes back a count made
    // elsewhere.
    m_Context.clientData.m_Usage.m_Counters[counter] += step;
}

bool CTableInput::UpdateScene()
{
    CHgeData& data = m_Context.hgeData;
    if (!data.m_Engine || !data.m_Root)
        return false;
    // The welcome text stays hidden for the first 500 ms after login. Unsigned subtraction keeps
    // the difference right across a wrap of the tick counter.
    if (data.m_Welcome && data.m_BackgroundMessage) {
        const uint32_t sinceLogin = m_Context.clock.GetTickCount() - m_Context.clientData.m_LoginTick;
        data.m_BackgroundMessage->SetVisible(sinceLogin > WelcomeDelayMs);
    }
    // The engine's frame delta is stored in the shared data before the tree's update uses it.
    data.m_FrameTime = data.m_Engine->Timer_GetDelta();
    UpdateTurnClock();
    data.m_Root->Update(data.m_FrameTime);
    return false;
}

std::optional<uint32_t> CTableInput::NextSceneChangeIn() const
{
    const CHgeData& data = m_Context.hgeData;
    if (!data.m_Engine || !data.m_Root)
        return std::nullopt;
    // An animating tree, or a panel that moved widgets after the last draw, needs a new frame at
    // once.
    if (data.m_Root->IsAnimating() || m_PanelMovedWidgets)
        return 0u;
    std::optional<uint32_t> next;
    // change keeps the smallest wait offered so far. When nothing offers a wait, the result stays
    // empty: nothing changes on its own.
    const auto change = [&next](uint32_t in) { next = next ? std::min(*next, in) : in; };
    const CClientData& client = m_Context.clientData;
    const uint32_t now = m_Context.clock.GetTickCount();
    // The welcome text is still waiting for its moment.
    const uint32_t sinceLogin = now - client.m_LoginTick;
    if (data.m_Welcome && data.m_BackgroundMessage && sinceLogin <= WelcomeDelayMs)
        change(WelcomeDelayMs + 1 - sinceLogin);
    // The turn clock's bar grows until the turn's time is up.
    const int turn = client.m_TurnSeat;
    const uint32_t deadline = client.m_TurnDeadline;
    const uint32_t elapsed = now - client.m_TurnStartTick;
    // The same checks as UpdateTurnClock, plus elapsed < deadline, which TurnClockChangeIn
    // requires.
    if (client.m_GameState == GamePlaying && turn >= 0 && turn < CHgeData::Seats && deadline != 0
        && m_Context.players.InTable() && elapsed < deadline) {
        if (const CTimeLed* clock = CTimeLed::FromWindow(data.m_TurnClocks[turn]))
            change(TurnClockChangeIn(*clock, elapsed, deadline));
    }
    return next;
}

uint32_t CTableInput::TurnClockChangeIn(const CTimeLed& clock, uint32_t elapsed, uint32_t deadline)
{
    // The look only ever moves on as the turn's time runs, and the end of
    // the turn looks different from any moment before it (the face goes):
    // the first millisecond that looks different is found by halving.
    const CTimeLed::CLook shown = clock.LookAt(TurnProgress(elapsed, deadline));
    // The loop keeps a look equal to the shown one at same and a different look at differs, and
    // stops when the two are adjacent. For example, with elapsed 1000, deadline 9000 and a first
    // change at 1750, it returns 750.
    uint32_t same = elapsed, differs = deadline;
    while (differs - same > 1) {
        const uint32_t middle = same + (differs - same) / 2;
        (clock.LookAt(TurnProgress(middle, deadline)) == shown ? same : differs) = middle;
    }
    // The result is at least 1, because differs starts above elapsed and never drops to same.
    return differs - elapsed;
}

void CTableInput::UpdateTurnClock()
{
    const CClientData& client = m_Context.clientData;
    const int turn = client.m_TurnSeat;
    if (client.m_GameState != GamePlaying || turn < 0 || turn >= CHgeData::Seats)
        return;
    CTimeLed* clock = CTimeLed::FromWindow(m_Context.hgeData.m_TurnClocks[turn]);
    if (!clock)
        return;
    // The seconds are shown even when the player is not in the table; the bar only moves in the
    // table. A deadline of 0 shows a full bar.
    clock->SetSeconds(client.m_Countdown);
    if (!m_Context.players.InTable())
        return;
    const uint32_t elapsed = m_Context.clock.GetTickCount() - client.m_TurnStartTick;
    clock->SetProgress(client.m_TurnDeadline != 0 ? TurnProgress(elapsed, client.m_TurnDeadline) : 1.0f);
}

bool CTableInput::RenderScene()
{
    CHgeData& data = m_Context.hgeData;
    if (!data.m_Engine || !data.m_Root)
        return false;
    // The frame count grows even when BeginScene fails and nothing is drawn.
    ++data.m_FrameCount;
    // Runs before drawing, because it may lay the scene out again when the information lines need
    // a different strip.
    m_Table.KeepInformationClear();
    if (data.m_Engine->Gfx_BeginScene(0)) {
        const std::vector<float> drawn = PanelWidgetPlaces();
        data.m_Root->Render();
        m_Table.DrawMatchPanel();
        data.m_Engine->Gfx_EndScene();
        // The panel places its widgets after the tree drew them: when one
        // moved (the own line changed its length, a button came back), the
        // next frame shows it where it now stands. Frames are drawn only
        // when due, so the last one must not keep a widget where it was.
        m_PanelMovedWidgets = PanelWidgetPlaces() != drawn;
    }
    return false;
}

std::vector<float> CTableInput::PanelWidgetPlaces() const
{
    const CHgeData& data = m_Context.hgeData;
    // Five floats for each widget that exists: visible, x, y, width and height. Null widgets are
    // skipped.
    std::vector<const CHgeWindow*> widgets{data.m_Buttons[CHgeData::ButtonPlayerInfo],
                                           data.m_Buttons[CHgeData::ButtonSaveList]};
    widgets.insert(widgets.end(), data.m_Bars.begin(), data.m_Bars.end());
    widgets.insert(widgets.end(), data.m_SeatBars.begin(), data.m_SeatBars.end());
    widgets.insert(widgets.end(), data.m_TipPictures.begin(), data.m_TipPictures.end());
    std::vector<float> places;
    for (const CHgeWindow* widget : widgets) {
        if (!widget)
            continue;
        places.insert(places.end(), {widget->IsVisible() ? 1.0f : 0.0f, widget->GetScreenX(), widget->GetScreenY(),
                                     widget->GetScreenWidth(), widget->GetScreenHeight()});
    }
    return places;
}

int CTableInput::HandleSceneMessage(HWND window, UINT message, bool&, LPARAM lParam, WPARAM wParam)
{
    CHgeData& data = m_Context.hgeData;
    // Messages for any other window, or arriving with no engine or root, are ignored.
    if (!data.m_Engine || !data.m_Root || window != data.m_Engine->System_GetState(HGE_HWND))
        return 0;
    switch (message) {
    // Every mouse message records the pointer first. That runs a move when the point changed, so
    // the hover window is current before a press handler hit-tests it.
    case WM_MOUSEMOVE: TrackPointer(lParam, wParam); break;
    case WM_LBUTTONDOWN:
        TrackPointer(lParam, wParam);
        OnSceneLButtonDown(wParam);
        break;
    case WM_LBUTTONUP:
        TrackPointer(lParam, wParam);
        OnSceneLButtonUp(wParam);
        break;
    case WM_LBUTTONDBLCLK:
        TrackPointer(lParam, wParam);
        OnSceneLButtonDblClk(wParam);
        break;
    case WM_RBUTTONDOWN:
        TrackPointer(lParam, wParam);
        OnSceneRButtonDown(wParam);
        break;
    case WM_MBUTTONDOWN:
        TrackPointer(lParam, wParam);
        OnSceneMButtonDown(wParam);
        break;
    case WM_XBUTTONDOWN:
        TrackPointer(lParam, wParam);
        OnSceneXButtonDown(wParam);
        break;
    case WM_HWA_BUTTON_CLICK: {
        // The click names its button by reference: a button destroyed since
        // (or a number that never named one of ours) is dropped.
        CHgeWindow* button = CHgeWindow::FromReference(lParam);
        const auto& buttons = data.m_Buttons;
        if (button && button->GetId() == CHgeWindow::ButtonKind &&
            std::find(buttons.begin(), buttons.end(), button) != buttons.end())
            m_Table.OnTableButton(button);
        break;
    }
    // Keys carry no pointer position, so the pointer is not tracked for them.
    case WM_KEYDOWN: OnSceneKeyDown(wParam, lParam); break;
    default: break;
    }
    return 0;
}

void CTableInput::TrackPointer(LPARAM lParam, WPARAM keyFlags)
{
    CHgeData& data = m_Context.hgeData;
    const int x = LowWord(lParam);
    const int y = HighWord(static_cast<uintptr_t>(lParam));
    // Repeated messages at the same point do not run the move again.
    if (x == data.m_PointerX && y == data.m_PointerY)
        return;
    data.m_PointerX = x;
    data.m_PointerY = y;
    OnSceneMouseMove(keyFlags);
}

bool CTableInput::IsLeftButtonDown() const
{
    // A left-button query supplied by the window context takes precedence over Qt's global button
    // state.
    if (m_Context.window.isLeftButtonDown)
        return m_Context.window.isLeftButtonDown();
    return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}

int CTableInput::HitTestHandCard() const
{
    const CHgeWindow* window = CHgeWindow::GetHoverWindow();
    // Only windows with the hand-card id count, and the tag must name seat 0 and a slot below
    // SEAT_CARDS.
    if (!window || window->GetId() != HandCardKind)
        return NoCard;
    const int seat = window->GetTag() / SeatTagFactor;
    const int slot = window->GetTag() % SeatTagFactor;
    if (seat != OwnSeat || slot < 0 || slot >= SeatCards)
        return NoCard;
    // For seat 0 the result is just the slot: tag 9 gives 9.
    return slot + seat * CardPositionSeatFactor;
}

void CTableInput::OnSceneMouseMove(WPARAM)
{
    CHgeData& data = m_Context.hgeData;
    CClientData& client = m_Context.clientData;
    if (!data.m_Root)
        return;
    // A point outside the table (the pointer left its window) hovers nothing.
    if (!data.m_Root->OnMouseMove(data.m_PointerX, data.m_PointerY))
        CHgeWindow::LeaveHover();
    // Once the left button is up, any drag ends here, even if its release message never arrived.
    if (!IsLeftButtonDown())
        client.m_DragStart = NoCard;
    if (client.m_GameState != GamePlaying)
        return;
    const int position = HitTestHandCard();
    const int anchor = client.m_DragStart;
    // Nothing is painted with no drag under way, with no hand card under the pointer, or when the
    // card lies in another seat's range of positions.
    if (anchor < 0 || position < 0 ||
        anchor / CardPositionSeatFactor != position / CardPositionSeatFactor)
        return;
    CClientData::CardRow& row = client.m_Selected[OwnSeat];
    // The row starts again from the snapshot taken at the press, so moving back toward the anchor
    // restores cards the drag had painted. With the anchor at 3 and the pointer at 7, slots 3 to 7
    // take the drag value; back at 5, slots 6 and 7 return to their state at the press.
    row = client.m_DragSnapshot;
    const int first = std::min(anchor, position) % CardPositionSeatFactor;
    const int last = std::max(anchor, position) % CardPositionSeatFactor;
    for (int slot = first; slot <= last; ++slot)
        row[slot] = client.m_DragValue;
    // Buttons are refreshed and the drag counted once for each new card reached, not for each move
    // message.
    if (position != client.m_DragSlot) {
        client.m_DragSlot = position;
        m_Table.UpdateButtons();
        Count(PaiDragSelect);
    }
}

void CTableInput::OnSceneLButtonDown(WPARAM)
{
    CHgeData& data = m_Context.hgeData;
    CClientData& client = m_Context.clientData;
    if (!data.m_Root)
        return;
    data.m_Root->OnLButtonDown(data.m_PointerX, data.m_PointerY);
    CHgeWindow* hovered = CHgeWindow::GetHoverWindow();

    CHgeWindow* ownClock = data.m_TurnClocks[OwnSeat];
    if (ownClock && ownClock->IsVisible() && hovered == ownClock) {
        // A press on the own visible turn clock switches the spread of the hand.
        data.m_SpreadHand = !data.m_SpreadHand;
        Count(data.m_SpreadHand ? PadModeOpen : PadModeClose);
        m_Table.UpdateButtons();
        // The root is checked again after the buttons' update, and the handler stops if it is
        // gone.
        if (!data.m_Root)
            return;
    }
    if (data.m_FlyMessage && hovered == data.m_FlyMessage) {
        // The link is the server's text: only a web address is opened.
        const CHWAFlyMsg* flyMessage = CHWAFlyMsg::FromWindow(data.m_FlyMessage);
        const std::wstring link = flyMessage ? flyMessage->GetLink() : std::wstring();
        if (IsWebLink(link))
            m_Context.lobby.OpenLink(link);
    }
    if (client.m_GameState != GamePlaying)
        return;
    // Any press during play ends a shown previous trick: its timer stops, the turn controls become
    // opaque again and the cards are laid out anew.
    if (client.m_PrevTrickShown) {
        client.m_PrevTrickShown = false;
        KillTimer(m_Context.window.mainWindow, TIMER_PREV_TRICK);
        m_Table.SetTurnControlsAlpha(OpaqueAlpha);
        m_Table.LayoutCards();
    }
    // A nonzero m_MasterUid stops the press here, so no hand card is toggled.
    if (m_Context.players.m_MasterUid != 0)
        return;
    const int position = HitTestHandCard();
    // A press off the hand clears the anchor, so later moves paint nothing.
    client.m_DragStart = NoCard;
    if (position < 0)
        return;
    const int slot = position % CardPositionSeatFactor;
    uint8_t& flag = client.m_Selected[OwnSeat][slot];
    // 0 becomes 1; any nonzero value becomes 0.
    flag = flag == 0 ? 1 : 0;
    client.m_DragStart = position;
    client.m_DragSlot = position;
    client.m_DragValue = flag;
    // The snapshot is taken after the toggle, so a drag that returns to the anchor keeps the
    // pressed card's new state.
    client.m_DragSnapshot = client.m_Selected[OwnSeat];
    client.m_HintIndex = 0;
    m_Table.UpdateButtons();
    PlayEffect(data.m_Effects[CHgeData::EffectSelect], 100, 0, 1.0f, false);
    Count(PaiClick);
}

void CTableInput::OnSceneLButtonUp(WPARAM)
{
    CHgeData& data = m_Context.hgeData;
    if (!data.m_Root)
        return;
    data.m_Root->OnLButtonUp(data.m_PointerX, data.m_PointerY);
    // Release ends any drag, whether or not a card was pressed.
    m_Context.clientData.m_DragStart = NoCard;
}

void CTableInput::OnSceneLButtonDblClk(WPARAM)
{
    CHgeData& data = m_Context.hgeData;
    CClientData& client = m_Context.clientData;
    if (!data.m_Root)
        return;
    data.m_Root->OnLButtonDblClk(data.m_PointerX, data.m_PointerY);
    const int position = HitTestHandCard();
    if (position < 0)
        return;
    const int slot = position % CardPositionSeatFactor;
    const CClientData::CardRow& hand = client.m_Hands[OwnSeat];
    CClientData::CardRow& selected = client.m_Selected[OwnSeat];
    // The clicked card's current state, left by the presses that came before the double click, is
    // spread over its neighbours.
    const uint8_t value = selected[slot];
    const int count = CountCards(hand.data(), SeatCards);
    // Each side stops at the first card of another rank, so only the adjacent run of equal rank
    // takes the state. With ranks 4 5 5 5 9 and a click on the middle 5, both other 5s follow it.
    for (int left = slot - 1; left >= 0 && IsSameRank(hand[left], hand[slot]); --left)
        selected[left] = value;
    for (int right = slot + 1; right < count && IsSameRank(hand[right], hand[slot]); ++right)
        selected[right] = value;
    client.m_HintIndex = 0;
    m_Table.UpdateButtons();
    PlayEffect(data.m_Effects[CHgeData::EffectSelect], 100, 0, 1.0f, false);
    Count(PaiDoubleClick);
}

void CTableInput::ClickButtonFromGesture(int buttonIndex, int gestureCounter, int buttonCounter)
{
    CHgeWindow* window = m_Context.hgeData.m_Buttons[buttonIndex];
    // A hidden or disabled button makes the gesture do nothing and count nothing.
    if (!IsShownAndEnabled(window))
        return;
    if (CHWAButton* button = CHWAButton::FromWindow(window))
        button->Click();
    // The command counts its button when the click arrives: the gesture is
    // counted once, as itself.
    Count(gestureCounter);
    Count(buttonCounter, -1);
}

void CTableInput::OnSceneRButtonDown(WPARAM)
{
    if (m_Context.hgeData.m_Root)
        ClickButtonFromGesture(CHgeData::ButtonOut, PaiRight, ButtonOutCounter);
}

void CTableInput::OnSceneMButtonDown(WPARAM)
{
    if (m_Context.hgeData.m_Root)
        ClickButtonFromGesture(CHgeData::ButtonCancel, PaiMiddle, ButtonCancelCounter);
}

void CTableInput::OnSceneXButtonDown(WPARAM keyFlags)
{
    CHgeData& data = m_Context.hgeData;
    if (!data.m_Root)
        return;
    const int buttons = HighWord(keyFlags);
    int step = 0;
    // XBUTTON1 steps forward and XBUTTON2 back; when both flags are set, XBUTTON1 wins.
    if (buttons & XBUTTON1)
        step = 1;
    else if (buttons & XBUTTON2)
        step = -1;
    if (step == 0 || !IsShownAndEnabled(data.m_Buttons[CHgeData::ButtonTips]))
        return;
    m_Context.clientData.m_HintIndex += step;
    m_Table.ApplyHint();
    Count(MouseTips);
}

void CTableInput::OnSceneKeyDown(WPARAM virtualKey, LPARAM)
{
    CHgeData& data = m_Context.hgeData;
    if (!data.m_Root)
        return;
    // Full screen is left the way the full-screen button leaves it, so the
    // window gets its border back.
    if (virtualKey == VK_ESCAPE && m_Context.window.isFullScreen && m_Context.window.isFullScreen())
        m_Context.lobby.ToggleFullScreen();
    if (!m_Context.clientData.IsReplayMode())
        return;
    const auto click = [&data](CHgeData::ButtonIndex index) {
        if (CHWAButton* button = CHWAButton::FromWindow(data.m_Buttons[index]))
            button->Click();
    };
    switch (virtualKey) {
    case VK_RIGHT: click(CHgeData::ButtonReplayNext); break;
    case VK_LEFT: click(CHgeData::ButtonReplayPrevious); break;
    case VK_HOME: click(CHgeData::ButtonReplayFirst); break;
    case VK_END: click(CHgeData::ButtonReplayLast); break;
    default: break;
    }
    // In replay, any other key resets the count, so the F12 presses must come in a row. Keys
    // outside replay return earlier and leave the count untouched.
    if (virtualKey != VK_F12) {
        data.m_F12Count = 0;
        return;
    }
    // The fifth press shows the record and starts the count again from 0.
    if (++data.m_F12Count >= F12PressesForDump) {
        data.m_F12Count = 0;
        m_Table.ShowCardRecordDump();
    }
}

uint32_t CTableInput::PlayEffect(uint32_t effect, int volume, int pan, float pitch, bool loop)
{
    HGE* engine = m_Context.hgeData.m_Engine;
    // An effect handle of 0, a missing engine or sound switched off plays nothing and returns 0.
    if (!m_Context.clientData.m_SoundOn || !engine || effect == 0)
        return 0;
    return engine->Effect_PlayEx(effect, volume, pan, pitch, loop);
}

void CTableInput::PlayBeepSound()
{
    PlayEffect(m_Context.hgeData.m_Effects[CHgeData::EffectBeep], 100, 0, 1.0f, false);
}

void CTableInput::PlayPrivateChatSound()
{
    PlayEffect(m_Context.hgeData.m_Effects[CHgeData::EffectPrivateChat], 100, 0, 1.0f, false);
}

bool CTableInput::IsWebLink(const std::wstring& link)
{
    const QUrl url(ToQString(link), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}
