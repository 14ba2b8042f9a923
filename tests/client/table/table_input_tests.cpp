// The table's frame and input: synthetic window messages through the
// table's procedure, as the engine window delivers them.

#include "table_fixture.h"

#include "client/table/CTableInput.h"
#include "scene/CHWAButton.h"
#include "scene/CHWAFlyMsg.h"
#include "scene/CTimeLed.h"

#include <gtest/gtest.h>

namespace {

// These are the Windows virtual-key codes for the left arrow, right arrow, Escape and F12.
constexpr WPARAM VK_LEFT = 37;
constexpr WPARAM VK_RIGHT = 39;
constexpr WPARAM VK_ESCAPE = 27;
constexpr WPARAM VK_F12 = 123;

// A built table at 937 x 760 in the middle of a hand, at the own turn.
struct GestureFixture : TableFixture {
    // The mid-hand selection is cleared after SetMidHand, so each gesture test starts with no own
    // card selected and with buttons that match.
    GestureFixture()
    {
        EXPECT_TRUE(Build());
        SetMidHand(clientData);
        clientData.m_Selected = {};
        table.UpdateButtons();
    }
    // The pointer over the visible part of own card slot.
    LPARAM OverOwnCard(int slot) const
    {
        // x lies half a card step (42 units, scaled) into the card, which is the part the next
        // card leaves visible; y lies at 80% of the card's height.
        const CHgeWindow* card = hgeData.m_HandCards[0][slot];
        const float step = 42 * hgeData.m_Desktop->GetScale();
        return Point(static_cast<int>(card->GetScreenX() + step / 2),
                     static_cast<int>(card->GetScreenY() + card->GetScreenHeight() * 0.8f));
    }
    void Press(LPARAM at)
    {
        // The flag is set before the messages so the table sees the left button held; the drag
        // test clears it directly to act as a release outside the window.
        leftButtonDown = true;
        // The move comes first so the pointer's place is known before the press arrives.
        Send(WM_MOUSEMOVE, 0, at);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, at);
    }
    void Release(LPARAM at)
    {
        leftButtonDown = false;
        Send(WM_LBUTTONUP, 0, at);
    }
    void Click(LPARAM at)
    {
        Press(at);
        Release(at);
    }
    std::string SelectedRow() const
    {
        // The row has one character per card in the own hand (20 in the mid-hand), with '1' for a
        // selected card.
        std::string row;
        for (int slot = 0; slot < CountCards(clientData.m_Hands[0].data(), 27); ++slot)
            row += clientData.m_Selected[0][slot] ? '1' : '0';
        return row;
    }
    // Runs the posted clicks.
    void Deliver() { QApplication::processEvents(); }
};

}  // namespace

TEST(TableGestures, APressTogglesAnOwnCardOnlyWhilePlaying)
{
    struct Case {
        const char* name;
        int state;
        uint32_t watched;
        const char* selected;
        int clicks;
    };
    // A nonzero m_MasterUid (77) means another player's hand is watched. Only a counted click
    // resets m_HintIndex from 3 to 0.
    const Case cases[] = {
        {"playing: slot 2 toggled", 2, 0, "00100000000000000000", 1},
        {"dealing: nothing", 1, 0, "00000000000000000000", 0},
        {"hand over: nothing", 3, 0, "00000000000000000000", 0},
        {"another player's hand watched: nothing", 2, 77, "00000000000000000000", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GestureFixture f;
        f.clientData.m_GameState = c.state;
        f.players.m_MasterUid = c.watched;
        f.clientData.m_HintIndex = 3;
        f.Click(f.OverOwnCard(2));
        EXPECT_EQ(f.SelectedRow(), c.selected);
        EXPECT_EQ(f.Counter("pai_click"), c.clicks);
        EXPECT_EQ(f.clientData.m_HintIndex, c.clicks ? 0 : 3);
        EXPECT_EQ(f.clientData.m_DragStart, -1) << "the release ends the drag";
    }
    // A press on a selected card clears it; a press beside the hand selects nothing.
    GestureFixture f;
    f.Click(f.OverOwnCard(4));
    f.Click(f.OverOwnCard(4));
    // The press beside the hand is not counted: two clicks in all, and the second one on slot 4
    // cleared it.
    f.Click(TableFixture::Point(3, 3));
    EXPECT_EQ(f.SelectedRow(), "00000000000000000000");
    EXPECT_EQ(f.Counter("pai_click"), 2);
}

TEST(TableGestures, DraggingPaintsTheRangeAndGivesBackWhatItLeaves)
{
    // Slot 7 is selected before the drag, so the test can see a slot given back to its state at
    // the press.
    GestureFixture f;
    f.clientData.m_Selected[0][7] = 1;
    f.Press(f.OverOwnCard(3));
    // Dragging from 3 to 7 selects 3..7. Back at 5, slots 6 and 7 return to their state at the
    // press: 6 off, 7 on. Each newly reached slot counts one drag select, so the repeated move
    // adds none.
    f.Send(WM_MOUSEMOVE, MK_LBUTTON, f.OverOwnCard(7));
    EXPECT_EQ(f.SelectedRow(), "00011111000000000000");
    f.Send(WM_MOUSEMOVE, MK_LBUTTON, f.OverOwnCard(5));
    EXPECT_EQ(f.SelectedRow(), "00011101000000000000") << "slots 6 and 7 back to their state at the press";
    f.Send(WM_MOUSEMOVE, MK_LBUTTON, f.OverOwnCard(5));  // the same place: nothing new
    EXPECT_EQ(f.Counter("pai_drag_select"), 2);
    // Released outside the window: the next move without the button ends it.
    f.leftButtonDown = false;
    f.Send(WM_MOUSEMOVE, 0, f.OverOwnCard(9));
    EXPECT_EQ(f.clientData.m_DragStart, -1);
    EXPECT_EQ(f.SelectedRow(), "00011101000000000000");
    EXPECT_EQ(f.Counter("pai_click"), 1);
}

TEST(TableGestures, TheSecondClickSpreadsACardsStateOverItsRankInAnyState)
{
    for (int state : {2, 3}) {
        SCOPED_TRACE(state);
        GestureFixture f;
        // Unlike a single press, the double click works in state 3 too. It copies the clicked
        // card's state (selected) to every card of its rank.
        f.clientData.m_GameState = state;
        // Slots 10 to 12 hold the three nines (the hand is sorted).
        ASSERT_EQ(CardRank(f.clientData.m_Hands[0][10]), 9);
        ASSERT_EQ(CardRank(f.clientData.m_Hands[0][12]), 9);
        f.clientData.m_Selected[0][11] = 1;  // as the first press of the pair left it
        f.Send(WM_MOUSEMOVE, 0, f.OverOwnCard(11));
        f.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, f.OverOwnCard(11));
        EXPECT_EQ(f.SelectedRow(), "00000000001110000000");
        EXPECT_EQ(f.Counter("pai_double_click"), 1);
    }
}

TEST(TableGestures, RightMiddleAndSideButtonsPressPlayPassAndStepHints)
{
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        bool selectBeatingPair;   // makes "play" usable
        bool tipsUsable;
        const char* posted;       // the dispatcher's call, empty for none
        const char* counter;
        int counted;
        int hintIndex;
    };
    // Play is 154 and pass is 155. The side buttons move m_HintIndex by one and apply the hint
    // once, but only while the tips button is enabled.
    const Case cases[] = {
        {"right, play disabled: nothing", WM_RBUTTONDOWN, MK_RBUTTON, false, false, "", "pai_right", 0, 0},
        {"right, play usable: the play button is pressed", WM_RBUTTONDOWN, MK_RBUTTON, true, false,
         "OnTableButton(154)", "pai_right", 1, 0},
        {"middle: the pass button is pressed", WM_MBUTTONDOWN, MK_MBUTTON, false, false, "OnTableButton(155)",
         "pai_middle", 1, 0},
        {"first side button: next hint", WM_XBUTTONDOWN, XBUTTON1 << 16, false, true, "", "mouse_tips", 1, 1},
        {"second side button: previous hint", WM_XBUTTONDOWN, XBUTTON2 << 16, false, true, "", "mouse_tips", 1, -1},
        {"side button, hint unusable: nothing", WM_XBUTTONDOWN, XBUTTON1 << 16, false, false, "", "mouse_tips", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GestureFixture f;
        // The fixture cleared the mid-hand selection, so SetMidHand selects the beating jacks
        // again.
        if (c.selectBeatingPair)
            SetMidHand(f.clientData);
        f.table.UpdateButtons();
        f.Button(CHgeData::ButtonTips)->SetEnabled(c.tipsUsable);
        f.Send(c.message, c.wParam, TableFixture::Point(10, 10));
        f.Deliver();
        const std::vector<std::string> posted = f.table.CallsOf("OnTableButton");
        EXPECT_EQ(posted.empty() ? std::string() : posted.front(), c.posted);
        EXPECT_EQ(f.Counter(c.counter), c.counted);
        EXPECT_EQ(f.clientData.m_HintIndex, c.hintIndex);
        EXPECT_EQ(f.table.CallsOf("ApplyHint").size(), c.hintIndex != 0 ? 1u : 0u);
    }
    GestureFixture f;
    SetMidHand(f.clientData);
    f.table.UpdateButtons();
    f.Send(WM_RBUTTONDOWN, MK_RBUTTON, TableFixture::Point(10, 10));
    // Without Deliver the posted play command never runs, so the counter stays at the -1 the right
    // press left.
    EXPECT_EQ(f.Counter("btn_out"), -1) << "the play command counts it back when it runs";
}

TEST(TableGestures, KeysLeaveFullScreenAndRunTheReplay)
{
    {
        GestureFixture f;
        // Escape toggles full screen only while in full screen. F12 needs a replay file, so five
        // presses outside a replay open no dump.
        f.Send(WM_KEYDOWN, VK_ESCAPE, 1);
        EXPECT_TRUE(f.lobby.CallsOf("ToggleFullScreen").empty()) << "outside full screen";
        f.fullScreen = true;
        f.Send(WM_KEYDOWN, VK_ESCAPE, 1);
        EXPECT_EQ(f.lobby.CallsOf("ToggleFullScreen").size(), 1u);
        for (int i = 0; i < 5; ++i)
            f.Send(WM_KEYDOWN, VK_F12, 1);
        EXPECT_TRUE(f.table.CallsOf("ShowCardRecordDump").empty()) << "not a replay";
    }
    GestureFixture f;
    f.clientData.m_ReplayFile = L"/tmp/a.qns";
    f.clientData.m_Replay.m_Plays.resize(3);
    f.clientData.m_Replay.m_ReplayPosition = 0;
    f.table.UpdateButtons();
    // The four F12 presses are broken by the left arrow, so the single press after it starts a new
    // row of one. Nine more bring that row to ten, which gives dumps at five and ten.
    for (int i = 0; i < 4; ++i)
        f.Send(WM_KEYDOWN, VK_F12, 1);
    f.Send(WM_KEYDOWN, VK_LEFT, 1);  // breaks the row (and "first" is disabled at 0)
    f.Send(WM_KEYDOWN, VK_F12, 1);
    EXPECT_TRUE(f.table.CallsOf("ShowCardRecordDump").empty());
    for (int i = 0; i < 9; ++i)
        f.Send(WM_KEYDOWN, VK_F12, 1);
    EXPECT_EQ(f.table.CallsOf("ShowCardRecordDump").size(), 2u) << "five in a row, then five again";
    // In a replay the right arrow posts the button numbered 196 to the dispatcher.
    f.Send(WM_KEYDOWN, VK_RIGHT, 1);
    f.Deliver();
    EXPECT_EQ(f.table.CallsOf("OnTableButton"), std::vector<std::string>{"OnTableButton(196)"});
}

TEST(TableGestures, OnlyALiveButtonOfTheTableIsDispatched)
{
    GestureFixture f;
    const CHgeWindow* start = f.Button(CHgeData::ButtonStart);
    f.Send(WM_HWA_BUTTON_CLICK, 0, start->GetReference());
    // A window of the table that is no button, a number that names nothing,
    // and a button destroyed since.
    f.Send(WM_HWA_BUTTON_CLICK, 0, f.hgeData.m_HandCards[0][0]->GetReference());
    f.Send(WM_HWA_BUTTON_CLICK, 0, 0x7FFFFFF0);
    // This window carries 151, the same number as the start button, but it is not the table's.
    // Only one OnTableButton(151) call shows that its clicks, before and after its deletion, were
    // not dispatched.
    auto* stranger = new CHgeWindow(new CHWAButton, nullptr, L"button start", 2, 151, nullptr);
    const LPARAM strangerReference = stranger->GetReference();
    f.Send(WM_HWA_BUTTON_CLICK, 0, strangerReference);
    delete stranger;
    f.Send(WM_HWA_BUTTON_CLICK, 1, strangerReference);
    // A message for another window is not the table's.
    bool handled = false;
    // A click sent to the main window rather than the engine window is left unhandled.
    f.table.HandleSceneMessage(f.mainHandle, WM_HWA_BUTTON_CLICK, handled, start->GetReference(), 0);
    EXPECT_FALSE(handled);
    EXPECT_EQ(f.table.m_Calls, std::vector<std::string>{"OnTableButton(151)"});
}

TEST(TableGestures, TheOwnClockTogglesPadModeAndTheFlyMessageOpensOnlyWebLinks)
{
    GestureFixture f;
    CHgeWindow* clock = f.hgeData.m_TurnClocks[0];
    ASSERT_TRUE(clock->IsVisible());
    // Pad mode lays the hand out wider, so the first card's x changes.
    const float before = f.hgeData.m_HandCards[0][0]->GetX();
    f.Click(TableFixture::Over(clock));
    EXPECT_TRUE(f.hgeData.m_SpreadHand);
    EXPECT_EQ(f.Counter("show_pad_mode_open"), 1);
    EXPECT_NE(f.hgeData.m_HandCards[0][0]->GetX(), before) << "laid out wider";
    f.Click(TableFixture::Over(clock));
    EXPECT_FALSE(f.hgeData.m_SpreadHand);
    EXPECT_EQ(f.Counter("show_pad_mode_close"), 1);

    CHgeWindow* line = f.hgeData.m_FlyMessage;
    CHWAFlyMsg* flyMessage = CHWAFlyMsg::FromWindow(line);
    line->SetRect(0, 0, 600, 60);
    line->SetVisible(true);
    // Of these, only the https link is opened; the file, bare-name, javascript and "http:" without
    // slashes links are not.
    for (const char* text : {"看新闻[url]https://example.com/news?id=3[/url]", "打开[url]file:///etc/passwd[/url]",
                             "运行[url]calc.exe[/url]", "[url]javascript:alert(1)[/url]", "[url]http:relative[/url]"}) {
        qnp::CChatMsg message;
        message.channel = CHWAFlyMsg::SystemChannel;
        message.text = text;
        flyMessage->StartMessage(message);
        f.Click(TableFixture::Point(300, 30));
    }
    EXPECT_EQ(f.lobby.CallsOf("OpenLink"), std::vector<std::string>{"OpenLink(https://example.com/news?id=3)"});
    // IsWebLink needs something after the scheme and reads the scheme without regard to case.
    EXPECT_FALSE(CTableInput::IsWebLink(L"https://"));
    EXPECT_TRUE(CTableInput::IsWebLink(L"HTTP://example.com"));
}

TEST(TableGestures, APressEndsThePreviousTrickViewEvenWhileWatching)
{
    GestureFixture f;
    // While the own player watches another hand, the press ends the previous-trick view: the turn
    // controls get full alpha again and timer 1104 is killed. The selection does not change.
    f.players.m_MasterUid = 77;
    f.clientData.m_PrevTrickShown = true;
    SetTimer(f.mainHandle, 1104, 3000);
    f.Click(f.OverOwnCard(1));
    EXPECT_FALSE(f.clientData.m_PrevTrickShown);
    EXPECT_EQ(f.table.CallsOf("SetTurnControlsAlpha"), std::vector<std::string>{"SetTurnControlsAlpha(255)"});
    EXPECT_FALSE(KillTimer(f.mainHandle, 1104)) << "already killed";
    EXPECT_EQ(f.SelectedRow(), "00000000000000000000");
}

TEST(TableFrame, TheWelcomeWaitsHalfASecondAndTheClockShowsTheTurn)
{
    GestureFixture f;
    f.hgeData.m_Welcome = true;
    // The welcome shows 501 ms after login: at 400 ms, 101 ms remain.
    f.clientData.m_LoginTick = f.clock.GetTickCount();
    f.clock.Advance(400);
    f.table.UpdateScene();
    EXPECT_FALSE(f.hgeData.m_BackgroundMessage->IsVisible());
    EXPECT_EQ(f.table.NextSceneChangeIn(), 101u) << "the welcome waits for its moment";
    f.clock.Advance(101);
    f.table.UpdateScene();
    EXPECT_TRUE(f.hgeData.m_BackgroundMessage->IsVisible());
    EXPECT_EQ(f.table.NextSceneChangeIn(), std::nullopt) << "nothing moves";

    CTimeLed* clock = CTimeLed::FromWindow(f.hgeData.m_TurnClocks[0]);
    // Outside a table only the seconds are set, so a progress of 0.3 set before stays. With table
    // index 4 and no deadline, progress is 1.0 and no change is scheduled.
    f.clientData.m_Countdown = 12;
    f.clientData.m_TurnStartTick = f.clock.GetTickCount();
    f.clientData.m_TurnDeadline = 0;
    clock->SetProgress(0.3f);
    f.table.UpdateScene();
    EXPECT_EQ(clock->GetSeconds(), 12);
    EXPECT_FLOAT_EQ(clock->GetProgress(), 0.3f) << "outside a table only the seconds";
    f.players.m_TableIndex = 4;
    f.table.UpdateScene();
    EXPECT_FLOAT_EQ(clock->GetProgress(), 1.0f) << "no deadline: nothing used";
    EXPECT_EQ(f.table.NextSceneChangeIn(), std::nullopt) << "no deadline: the bar stands";
    // 5000 ms into a 20000 deadline, progress is 1 - 5000/20000 = 0.75 and 15000 ms remain. After
    // 14999 more, 1 ms is left, and at the deadline nothing more is scheduled.
    f.clientData.m_TurnDeadline = 20000;
    f.clock.Advance(5000);
    f.table.UpdateScene();
    EXPECT_FLOAT_EQ(clock->GetProgress(), 0.75f);
    const std::optional<uint32_t> barMoves = f.table.NextSceneChangeIn();
    ASSERT_TRUE(barMoves.has_value()) << "the bar grows";
    EXPECT_GT(*barMoves, 0u);
    EXPECT_LE(*barMoves, 15000u);
    f.clock.Advance(14999);
    EXPECT_EQ(f.table.NextSceneChangeIn(), 1u) << "the turn's end shows the whole cover";
    f.clock.Advance(1);
    EXPECT_EQ(f.table.NextSceneChangeIn(), std::nullopt) << "the turn's time is up";
    const int frames = f.hgeData.m_FrameCount;
    // Each RenderScene adds one frame to m_FrameCount.
    f.table.RenderScene();
    EXPECT_EQ(f.hgeData.m_FrameCount, frames + 1);
}

// A hovered button's tip goes when the pointer leaves the table's window or
// the main window loses the focus, not only at the next move over the table.
TEST(TableFrame, AHoveredTipGoesWhenThePointerLeavesOrTheWindowIsLeft)
{
    GestureFixture f;
    QWidget* engine = GetWindowWidget(f.EngineWindow());
    ASSERT_NE(engine, nullptr);
    CHgeWindow* previous = f.hgeData.m_Buttons[CHgeData::ButtonLookPrevious];
    ASSERT_TRUE(previous->IsVisible());
    // Moving over the previous-trick button makes it the hover window. Each of the two events
    // below must clear the hover without another move over the table.
    const auto hover = [&] {
        f.Send(WM_MOUSEMOVE, 0, TableFixture::Over(previous));
        ASSERT_EQ(CHgeWindow::GetHoverWindow(), previous);
    };

    hover();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(engine, &leave);
    EXPECT_EQ(CHgeWindow::GetHoverWindow(), nullptr) << "the pointer left the table";

    hover();
    // The window lost the focus to another program: it is no longer active.
    QEvent deactivated(QEvent::ActivationChange);
    QApplication::sendEvent(engine, &deactivated);
    EXPECT_EQ(CHgeWindow::GetHoverWindow(), nullptr) << "the window was left";
}

TEST(TableSounds, NothingPlaysWithTheSoundOff)
{
    GestureFixture f;
    f.clientData.m_SoundOn = false;
    // With the sound off, PlayEffect returns 0 for a real effect and for effect 0 alike, while
    // clicks are still counted.
    EXPECT_EQ(f.table.PlayEffect(f.hgeData.m_Effects[CHgeData::EffectSelect], 100, 0, 1.0f, false), 0u);
    f.Click(f.OverOwnCard(0));
    EXPECT_EQ(f.Counter("pai_click"), 1) << "gestures still count";
    EXPECT_EQ(f.table.PlayEffect(0, 100, 0, 1.0f, false), 0u);
}
