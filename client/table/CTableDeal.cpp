/*
 * Shows a stored deal either at once or as an animated deck, and builds the two card texts from
 * the play history and the hands. StartDeal clears the hands and the turn, then either starts the
 * animation or finishes at once. BeginDealAnimation pauses the game connection, fills the deck and
 * starts the deal timer. LayoutDealDeck redraws the deck and sends the card just dealt to its
 * seat. FinishDeal fills the hands, gives the turn and resumes the connection, so packages held
 * back during the animation apply only to a finished table.
 */
#include "client/table/CTableDeal.h"

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/DealStep.h"
#include "client/main/MainWindowTimers.h"
#include "client/table/CTableServices.h"
#include "client/table/GameStates.h"
#include "platform/net/IClientSocket.h"
#include "rules/card_codes.h"
#include "scene/CHWAPicture.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"
#include "util/strings.h"

#include <array>

namespace {

constexpr int Seats = CClientData::SEATS;
constexpr int SeatCards = CClientData::SEAT_CARDS;
constexpr int DealCards = CClientData::DEAL_CARDS;
constexpr int SeatShift = 6;
constexpr uint8_t CardBits = 0x3F;

bool IsSeat(int seat)
{
    return seat >= 0 && seat < Seats;
}

}  // namespace

// Only codes 1..52 are looked up by rank, so the rank minus 1 indexes Ranks: a rank of 10 gives
// Ranks[9], "0", so every name stays one character long.
std::wstring CardName(int code)
{
    static const std::array<const wchar_t*, 13> Ranks = {L"A", L"2", L"3", L"4", L"5", L"6", L"7",
                                                         L"8", L"9", L"0", L"J", L"Q", L"K"};
    if (code >= 1 && code <= 52)
        return Ranks[static_cast<size_t>(CardRank(static_cast<CardCode>(code)) - 1)];
    if (code == kSmallJoker)
        return L"X";
    if (code == kBigJoker)
        return L"Y";
    return {};
}

CTableDeal::CTableDeal(CTableContext& context, CTableServices& table) : m_Context(context), m_Table(table) {}

// Codes above the face-down code are stored as face down, so later lookups by code (sprites,
// hands) only meet codes up to it.
void CTableDeal::StartDeal(bool animate)
{
    CClientData& data = m_Context.clientData;
    for (uint8_t& card : data.m_StartPai.cards) {
        if (card > kHiddenCard)
            card = kHiddenCard;
    }
    for (CClientData::CardRow& hand : data.m_Hands)
        hand.fill(0);
    // No seat has the turn while cards are dealt; FinishDeal gives it to the deal's first seat.
    m_Table.SetTurn(-1);
    data.m_PendingPlay.nextSeat = 0;
    data.m_MidGameJoin = false;
    if (animate) {
        BeginDealAnimation();
        LayoutDealDeck();
    } else {
        FinishDeal();
    }
}

void CTableDeal::BeginDealAnimation()
{
    CClientData& data = m_Context.clientData;
    if (IClientSocket* game = data.m_GameSocket)
        game->PauseDispatch();
    data.m_GameState = GameDealing;
    // Every deck card starts face down; only the deal's face-up card, when it has one, shows its
    // code at its own index.
    data.m_DealDeck.fill(kHiddenCard);
    const qnp::CGameKavrelStartPai& deal = data.m_StartPai;
    if (HasFaceUpCard(deal))
        data.m_DealDeck[deal.faceUpIndex] = deal.cards[deal.faceUpIndex];
    data.m_DealtCount = 0;
    // FinishActions(false) and SetAlpha(255) undo any flight and fade left on these windows by an
    // earlier deal before they are shown again.
    for (CHgeWindow* window : m_Context.hgeData.m_DealCards) {
        if (!window)
            continue;
        window->FinishActions(false);
        window->SetAlpha(255);
        window->SetVisible(true);
    }
    SetTimer(m_Context.window.mainWindow, TIMER_DEAL, DealTimerMs);
    m_Table.UpdateButtons();
}

void CTableDeal::LayoutDealDeck()
{
    CHgeData& hge = m_Context.hgeData;
    const CClientData& data = m_Context.clientData;
    const int dealt = data.m_DealtCount;
    // Returns before any drawing unless at least one card is still undealt; a dealt count of
    // DealCards or more, as after a full deal, leaves the windows as they are.
    if (!hge.m_Root || !hge.m_Desktop || dealt < 0 || dealt > DealCards - 1)
        return;
    int faceUp = 0;
    for (int index = dealt; index < DealCards; ++index) {
        if (data.m_DealDeck[index] != kHiddenCard)
            ++faceUp;
    }
    // Each undealt card takes DeckStep, a face-up one FaceUpExtra more, and the last one a full
    // card width: with 3 undealt cards, one of them face up, the deck is 6*2 + 36 + 147 = 195
    // units wide, centred on the desktop.
    const int deckWidth = DeckStep * (DealCards - 1 - dealt) + FaceUpExtra * faceUp + DeckCardWidth;
    const float desktopWidth = hge.m_Desktop->GetWidth();
    const float desktopHeight = hge.m_Desktop->GetHeight();
    int x = static_cast<int>((desktopWidth - deckWidth) * 0.5f);
    const int y = static_cast<int>((desktopHeight - DeckCardHeight) * 0.5f);

    if (dealt > 0) {
        // The card just dealt flies to the seat that received it and fades.
        const int view = m_Context.players.SeatToView((dealt - 1) % Seats);
        const int width = static_cast<int>(desktopWidth);
        const int height = static_cast<int>(desktopHeight);
        int targetX = (width - DeckCardWidth) / 2;
        int targetY = height - DeckCardHeight;
        if (view == 1) {
            targetX = width - DeckCardHeight;
            targetY = (height - DeckCardHeight) / 2;
        } else if (view == 2) {
            targetY = 0;
        } else if (view == 3) {
            targetX = 0;
            targetY = (height - DeckCardHeight) / 2;
        }
        // Windows 0..DealCards-1-dealt still draw the deck, so the window just past them,
        // DealCards - dealt, is the one that leaves: with dealt 1 it is window DealCards-1.
        if (CHgeWindow* flying = hge.m_DealCards[static_cast<size_t>(DealCards - dealt)])
            flying->AddAction(FlySeconds, static_cast<float>(targetX), static_cast<float>(targetY), -1, -1, 0);
    }

    for (int j = 0; j <= DealCards - 1 - dealt; ++j) {
        CHgeWindow* window = hge.m_DealCards[static_cast<size_t>(j)];
        if (!window)
            continue;
        window->SetRect(static_cast<float>(x), static_cast<float>(y), DeckCardWidth, DeckCardHeight);
        // Window j shows deck entry DealCards-1-j, so the highest drawn window holds deck[dealt],
        // the next card to deal.
        const uint8_t shown = data.m_DealDeck[static_cast<size_t>(DealCards - 1 - j)];
        if (CHWAPicture* picture = CHWAPicture::FromWindow(window))
            picture->SetSprite(hge.m_CardSprites[shown].get());
        // A face-up card gets FaceUpExtra of room so its face is not covered by the next card.
        x += shown == kHiddenCard ? DeckStep : DeckStep + FaceUpExtra;
    }
}

void CTableDeal::FinishDeal()
{
    CClientData& data = m_Context.clientData;
    const CPlayerList& players = m_Context.players;
    data.m_GameState = GamePlaying;
    for (CClientData::CardRow& hand : data.m_Hands)
        hand.fill(0);
    for (CClientData::CardRow& played : data.m_Played)
        played.fill(0);
    const qnp::CGameKavrelStartPai& deal = data.m_StartPai;
    // Deal index i goes to seat i % Seats at slot i / Seats: with four seats, index 5 is slot 1 of
    // seat 1, placed by its view.
    for (int index = 0; index < DealCards; ++index) {
        const int view = players.SeatToView(index % Seats);
        if (IsSeat(view))
            data.m_Hands[view][index / Seats] = deal.cards[index] > kHiddenCard ? kHiddenCard : deal.cards[index];
    }
    for (int seat = 0; seat < Seats; ++seat) {
        CClientData::CardRow& hand = data.m_Hands[seat];
        // A hand with any face-down card is shown wholly face down, so a face-up card dealt into a
        // hidden hand is not shown alone.
        if (HasHiddenCard(hand.data(), SeatCards))
            hand.fill(kHiddenCard);
        m_Table.SortHand(seat, true);
    }
    for (CHgeWindow* window : m_Context.hgeData.m_DealCards) {
        if (window)
            window->SetVisible(false);
    }
    m_Table.SetTurn(players.SeatToView(deal.firstSeat));
    data.m_PendingPlay.nextSeat = 0;
    LayoutDealDeck();
    m_Table.UpdateButtons();
    m_Table.PlayEffect(m_Table.GetEffect(L"pai\\start.wav"), 100, 0, 1.0f, false);
    // Resumes only after the hands, turn and buttons are set, so the held packages apply to the
    // finished deal in order.
    if (IClientSocket* game = data.m_GameSocket)
        game->ResumeDispatch();
}

std::wstring CTableDeal::PlayedCardsText(int seat) const
{
    const CClientData& data = m_Context.clientData;
    if (data.m_GameState != GamePlaying)
        return {};
    std::wstring text;
    const auto space = [&text] {
        if (!text.empty() && text.back() != L' ')
            text += L' ';
    };
    for (uint8_t entry : data.m_PlayHistory) {
        // Each history entry keeps the card code in its low six bits and the seat above them.
        const int card = entry & CardBits;
        // Cards of this seat run together and any other entry adds one space: seat 0 playing A, 2,
        // then another seat, then K gives "A2 K".
        if ((entry >> SeatShift) == seat && card >= 1 && card <= kBigJoker)
            text += CardName(card);
        else
            space();
    }
    return TrimW(text, L" ");
}

std::wstring CTableDeal::RemainingCardsText() const
{
    const CClientData& data = m_Context.clientData;
    if (data.m_GameState != GamePlaying)
        return {};
    std::array<CardCode, DealCards> deck{};
    // Code index % 54 + 1 repeats 1..54 once per 54 slots, so the deck holds each code as many
    // times as there are packs.
    for (int index = 0; index < DealCards; ++index)
        deck[static_cast<size_t>(index)] = static_cast<CardCode>(index % 54 + 1);
    // Removes one copy per seen card, so two equal codes played remove two copies.
    const auto take = [&deck](int card) {
        for (CardCode& entry : deck) {
            if (entry == card) {
                entry = 0;
                return;
            }
        }
    };
    for (uint8_t entry : data.m_PlayHistory) {
        const int card = entry & CardBits;
        // Only codes 1..kBigJoker remove a card; other codes in the history or the hands remove
        // nothing.
        if (card >= 1 && card <= kBigJoker)
            take(card);
    }
    for (const CClientData::CardRow& hand : data.m_Hands) {
        for (uint8_t card : hand) {
            if (card >= 1 && card <= kBigJoker)
                take(card);
        }
    }
    SortCards(deck.data(), DealCards, true);
    std::wstring text;
    std::wstring previous;
    for (CardCode card : deck) {
        // The loop stops at the first 0, so every card after a taken entry in sorted order would
        // be left out.
        if (card == 0)
            break;
        const std::wstring name = CardName(card);
        // Equal names run together and a new name starts after a space, as in "AA KK 0".
        if (name != previous && !text.empty())
            text += L' ';
        text += name;
        previous = name;
    }
    return TrimW(text, L" ");
}
