// The deal display: the ticks of the main window's deal timer over the real
// table, the deck and the flying card, the connection held back during the
// animation, hostile deal records, and the two card texts.

#include "table_play_fixture.h"

#include "client/table/CTableDeal.h"
#include "scene/CHWAPicture.h"

#include "platform/hge/engineextras.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class CRecordingTimerHost : public IMainWindowTimerHost {
public:
    bool IsClosing() const override { return false; }
    void KillTimer(UINT_PTR id) override { killed.push_back(id); }
    void SetTimer(UINT_PTR, UINT) override {}
    void StartLogin() override {}
    std::vector<UINT_PTR> killed;
};

// A deal whose card i is i mod 54 + 1, first seat 1.
qnp::CGameKavrelStartPai Deal(bool faceUp = false, int faceUpIndex = 0, int matchingSeat = 0)
{
    qnp::CGameKavrelStartPai deal;
    deal.firstSeat = 1;
    deal.faceUp = faceUp ? 1 : 0;
    deal.faceUpIndex = static_cast<uint8_t>(faceUpIndex);
    deal.reserved = static_cast<uint8_t>(matchingSeat);
    for (int i = 0; i < 108; ++i)
        deal.cards[i] = static_cast<uint8_t>(i % 54 + 1);
    return deal;
}

struct DealFixture : PlayFixture {
    DealFixture() { built = Build(); }
    void Start(const qnp::CGameKavrelStartPai& deal)
    {
        clientData.m_StartPai = deal;
        table.StartDeal(true);
    }
    void Tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            timers.OnTimer(TIMER_DEAL);
    }
    bool built = false;
    CRecordingTimerHost host;
    CMainWindowTimers timers{clientData, players, table, lobby, clock, host};
};

int DealSounds(const PlayFixture& f)
{
    const std::vector<std::string> sounds = f.Sounds();
    return static_cast<int>(std::count(sounds.begin(), sounds.end(), "PlayEffect(pai\\deal.wav,0)"));
}

}  // namespace

TEST(TableDeal, APlainDealTakes108TicksWithTheConnectionHeldBack)
{
    DealFixture f;
    ASSERT_TRUE(f.built);
    f.clientData.m_TurnSeat = 2;
    f.Start(Deal());
    EXPECT_EQ(f.socket.m_Calls, (std::vector<std::string>{"PauseDispatch()"}));
    EXPECT_EQ(f.clientData.m_GameState, 1);
    EXPECT_EQ(f.clientData.m_TurnSeat, -1);
    for (const CHgeWindow* window : f.hgeData.m_DealCards)
        EXPECT_TRUE(window->IsVisible());

    f.Tick(107);
    EXPECT_EQ(f.clientData.m_GameState, 1);
    EXPECT_EQ(f.socket.CallsOf("ResumeDispatch").size(), 0u);
    EXPECT_EQ(Row(f.clientData.m_Hands[3]).size(), 26u);  // the last card is still in the deck
    f.Tick();
    EXPECT_EQ(f.clientData.m_GameState, 2);
    EXPECT_EQ(f.socket.m_Calls, (std::vector<std::string>{"PauseDispatch()", "ResumeDispatch()"}));
    EXPECT_EQ(f.host.killed, (std::vector<UINT_PTR>{TIMER_DEAL}));
    EXPECT_EQ(f.clientData.m_TurnSeat, 1);
    EXPECT_EQ(f.clientData.m_Countdown, 99);
    for (int seat = 0; seat < 4; ++seat) {
        const std::vector<uint8_t> hand = Row(f.clientData.m_Hands[seat]);
        ASSERT_EQ(hand.size(), 27u);
        EXPECT_TRUE(std::is_sorted(hand.begin(), hand.end(),
                                   [](uint8_t a, uint8_t b) { return CardSortKey(a) > CardSortKey(b); }));
    }
    for (const CHgeWindow* window : f.hgeData.m_DealCards)
        EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(DealSounds(f), 9);  // ticks 0, 12, ... 96
    EXPECT_EQ(f.Sounds().back(), "PlayEffect(pai\\start.wav,0)");
}

// While cards fly a frame changes in many places (the deck, the flying
// cards, the hands) and is drawn whole, but it is shown anew only where it
// changed: the frame before with those places taken from the new one is the
// new frame.
TEST(TableDeal, ADealsFramesAreShownAnewOnlyWhereTheyChanged)
{
    DealFixture f;
    ASSERT_TRUE(f.built);
    HGE* engine = f.hgeData.m_Engine;
    f.Start(Deal());
    engine->System_Start();
    f.Tick(30);
    engine->System_Start();
    for (int step = 0; step < 8; ++step) {
        SCOPED_TRACE(step);
        const QImage before = engine->Gfx_GetFrame();
        f.Tick(2);
        // The cards in flight move on with the time between frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
        engine->System_Start();
        const QImage frame = engine->Gfx_GetFrame();
        const std::vector<hgecore::CPixelRect> rects = Gfx_GetDrawnRects(engine);
        ASSERT_FALSE(rects.empty());
        QImage shown = before;
        int64_t area = 0;
        QPainter painter(&shown);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const hgecore::CPixelRect& rect : rects) {
            area += rect.Area();
            const QRect place(rect.m_Left, rect.m_Top, rect.m_Right - rect.m_Left, rect.m_Bottom - rect.m_Top);
            painter.drawImage(place.topLeft(), frame, place);
        }
        painter.end();
        EXPECT_LT(area * 10, int64_t(frame.width()) * frame.height() * 7) << "shown anew nearly whole";
        EXPECT_TRUE(shown == frame) << "a place that changed was not shown anew";
    }
}

TEST(TableDeal, AFaceUpCardLiesFaceUpInTheDeckAndShowsAtBothSeatsAfterTheDeal)
{
    DealFixture f;
    ASSERT_TRUE(f.built);
    const int faceUpIndex = 41;  // table seat 1, card 42
    f.Start(Deal(true, faceUpIndex, 3));

    // The deck: 107 steps of 6, one face-up card 36 wider, centred.
    const float width = f.hgeData.m_Desktop->GetWidth(), height = f.hgeData.m_Desktop->GetHeight();
    const int deckWidth = 6 * 107 + 36 + 147;
    const int left = static_cast<int>((width - deckWidth) * 0.5f);
    const int top = static_cast<int>((height - 210) * 0.5f);
    const CHgeWindow* first = f.hgeData.m_DealCards[0];
    EXPECT_EQ(first->GetX(), left);
    EXPECT_EQ(first->GetY(), top);
    EXPECT_EQ(first->GetWidth(), 147);
    EXPECT_EQ(first->GetHeight(), 210);
    const int faceUpWindow = 107 - faceUpIndex;
    const auto sprite = [&f](int window) {
        return CHWAPicture::FromWindow(f.hgeData.m_DealCards[window])->GetSprite();
    };
    EXPECT_EQ(sprite(faceUpWindow), f.hgeData.m_CardSprites[42].get());
    EXPECT_EQ(sprite(0), f.hgeData.m_CardSprites[kHiddenCard].get());
    EXPECT_EQ(f.hgeData.m_DealCards[faceUpWindow + 1]->GetX(), left + 6 * (faceUpWindow + 1) + 36);
    EXPECT_EQ(f.hgeData.m_DealCards[107]->GetX(), left + 6 * 107 + 36);

    f.Tick(150);
    EXPECT_EQ(f.clientData.m_Played[1][0], 42);
    EXPECT_EQ(f.clientData.m_Played[3][0], 42);
    f.Tick(60);
    EXPECT_EQ(f.clientData.m_Played, CClientData::SeatRows{});
    EXPECT_EQ(f.clientData.m_GameState, 1);
    f.Tick(6);
    EXPECT_EQ(f.clientData.m_GameState, 2);
    EXPECT_EQ(f.socket.CallsOf("ResumeDispatch").size(), 1u);
    EXPECT_EQ(DealSounds(f), 18);  // every twelfth of 216 ticks
}

TEST(TableDeal, AtOwnSeatTwoTheFirstCardFliesToTheTopAndLandsInTheTopHand)
{
    DealFixture f;
    ASSERT_TRUE(f.built);
    f.players.m_Seat = 2;
    f.Start(Deal());
    f.Tick(2);
    CHgeWindow* flying = f.hgeData.m_DealCards[107];
    flying->FinishActions(true);
    const int width = static_cast<int>(f.hgeData.m_Desktop->GetWidth());
    EXPECT_EQ(flying->GetX(), static_cast<int>((width - 147) * 0.5f));
    EXPECT_EQ(flying->GetY(), 0);
    EXPECT_EQ(flying->GetAlpha(), 0);
    EXPECT_EQ(f.clientData.m_Hands[2][0], 1);
    // The next card (table seat 1) goes to the left at own seat 2.
    f.Tick();
    CHgeWindow* second = f.hgeData.m_DealCards[106];
    second->FinishActions(true);
    EXPECT_EQ(second->GetX(), 0);
}

TEST(TableDeal, HostileDealRecordsLeaveAValidTable)
{
    struct Case {
        const char* name;
        qnp::CGameKavrelStartPai deal;
        int ticks;
        int turn;
    };
    qnp::CGameKavrelStartPai badCodes = Deal();
    badCodes.cards[0] = 200;
    badCodes.cards[5] = 56;
    qnp::CGameKavrelStartPai badFirst = Deal();
    badFirst.firstSeat = 7;
    const Case cases[] = {
        {"a face-up index beyond the deal means no face-up card", Deal(true, 200), 108, 1},
        {"a matching seat outside 0..3 shows the card at its own seat only", Deal(true, 6, 9), 216, 1},
        {"codes above 55 are face down", badCodes, 108, 1},
        {"a first seat outside 0..3 gives no turn", badFirst, 108, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DealFixture f;
        ASSERT_TRUE(f.built);
        f.Start(c.deal);
        f.Tick(c.ticks - 1);
        if (c.ticks == 216) {
            int shown = 0;
            for (const CClientData::CardRow& row : f.clientData.m_Played)
                shown += static_cast<int>(Row(row).size());
            EXPECT_EQ(shown, 0);  // cleared after tick 200
        }
        EXPECT_EQ(f.clientData.m_GameState, 1);
        f.Tick();
        EXPECT_EQ(f.clientData.m_GameState, 2);
        EXPECT_EQ(f.clientData.m_TurnSeat, c.turn);
        for (const CClientData::CardRow& hand : f.clientData.m_Hands) {
            for (uint8_t card : hand)
                EXPECT_LE(card, kHiddenCard);
        }
    }
    // The face-up phase of the matching seat outside 0..3.
    DealFixture f;
    ASSERT_TRUE(f.built);
    f.Start(Deal(true, 6, 9));
    f.Tick(150);
    EXPECT_EQ(Row(f.clientData.m_Played[2]), (std::vector<uint8_t>{7}));
    EXPECT_EQ(Row(f.clientData.m_Played[0]).size() + Row(f.clientData.m_Played[1]).size() +
                  Row(f.clientData.m_Played[3]).size(),
              0u);
}

TEST(TableDeal, AnObserversHandHoldingAHiddenCardIsShownWhollyFaceDown)
{
    PlayFixture f;
    ASSERT_TRUE(f.Build());
    qnp::CGameKavrelStartPai deal = Deal();
    for (int i = 0; i < 108; ++i) {
        if (i % 4 == 1 && i != 1)
            deal.cards[i] = kHiddenCard;  // seat 1 shows one card
    }
    f.clientData.m_StartPai = deal;
    f.table.StartDeal(false);
    EXPECT_EQ(Row(f.clientData.m_Hands[1]), std::vector<uint8_t>(27, kHiddenCard));
    EXPECT_EQ(Row(f.clientData.m_Hands[0]).size(), 27u);
    EXPECT_NE(f.clientData.m_Hands[0][0], kHiddenCard);
    // Without animation nothing was held back; the resume changes nothing.
    EXPECT_EQ(f.socket.m_Calls, (std::vector<std::string>{"ResumeDispatch()"}));
}

TEST(TableDeal, TheCardTexts)
{
    PlayFixture f;
    const auto entry = [](int seat, int card) { return static_cast<uint8_t>(seat << 6 | card); };
    f.clientData.m_PlayHistory = {entry(1, 1),  entry(1, 14), entry(2, 0),  entry(1, 0), entry(3, 10),
                                  entry(1, 53), entry(1, 54), entry(1, 60), entry(2, 13)};
    EXPECT_EQ(f.table.PlayedCardsText(1), L"");  // only while playing
    f.clientData.m_GameState = 2;
    EXPECT_EQ(f.table.PlayedCardsText(1), L"AA XY");
    EXPECT_EQ(f.table.PlayedCardsText(2), L"K");
    EXPECT_EQ(f.table.PlayedCardsText(0), L"");

    // Two packs less the history's cards and the visible hand cards.
    f.clientData.m_PlayHistory.clear();
    f.clientData.m_Hands = {};
    int slot = 0;
    for (int code = 1; code <= 54; ++code) {
        if (code != 13 && code != 3) {  // leave a king and a three unseen once more
            f.clientData.m_Hands[slot / 27][slot % 27] = static_cast<uint8_t>(code);
            ++slot;
        }
    }
    f.clientData.m_Hands[2].fill(kHiddenCard);  // face down: no information
    for (int code = 1; code <= 54; ++code) {
        if (code % 13 != 0 && code <= 52)
            f.clientData.m_PlayHistory.push_back(entry(1, code));
    }
    f.clientData.m_PlayHistory.push_back(entry(3, 53));
    f.clientData.m_PlayHistory.push_back(entry(3, 54));
    // Left: the kings of the second pack (four), the king and three above.
    EXPECT_EQ(f.table.RemainingCardsText(), L"KKKKK 3");
}
