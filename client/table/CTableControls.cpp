/*
 * Decides which table buttons and bars are shown and enabled, and where they sit. UpdateButtons is
 * the entry point. It lays out the cards, hides the state-dependent buttons, then picks the replay
 * set or the live set by game state, places everything, and refreshes the hover state, the desktop
 * message and the player info. The queries for the turn seat, the play to beat and the selected
 * cards read the played, hand and selected rows of the client data. ShowRightPanel changes the
 * panel's visibility and resizes the scene.
 */
#include "client/table/CTableControls.h"

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/ClientStateHelpers.h"
#include "client/main/PlacementMatch.h"
#include "client/table/CTableServices.h"
#include "client/table/TableGeometry.h"
#include "rules/card_codes.h"
#include "rules/kavrel_logic.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"

#include <algorithm>
#include <cmath>

namespace {

// These are compared with the client data's game state; other states get neither start buttons nor
// play buttons.
constexpr int GameIdle = 0;
constexpr int GamePlaying = 2;
constexpr int Seats = CClientData::SEATS;
constexpr int SeatCards = CClientData::SEAT_CARDS;
constexpr float ButtonGap = 4;
constexpr float WindowControlsGap = 4;
constexpr float ReplayRowInset = 24;
// The start and challenge buttons sit this far right of the last visible own played card.
constexpr float StartBeyondPlayedCard = 147 + 42;
// The "challenge button tip" shows for levels up to this one.
constexpr int64_t ChallengeTipHighestLevel = 2;

using B = CHgeData;

// The buttons of the top row, right to left; the first two share one place.
constexpr B::ButtonIndex TopRowAfterPanelButtons[] = {B::ButtonWindowClose, B::ButtonWindowRestore,
                                                      B::ButtonWindowMin};
constexpr B::ButtonIndex TopRowAfterGap[] = {B::ButtonHelp,      B::ButtonBbs,           B::ButtonRanking,
                                             B::ButtonReferrer,  B::ButtonUseEnergy,     B::ButtonChangePassword,
                                             B::ButtonLogin,     B::ButtonSwapGameServer};
constexpr B::ButtonIndex ReplayRow[] = {B::ButtonReplayLast, B::ButtonReplayNext, B::ButtonReplayPrevious,
                                        B::ButtonReplayFirst};

}  // namespace

CTableControls::CTableControls(CTableContext& context, CTableServices& table) : m_Context(context), m_Table(table)
{
}

int CTableControls::TurnSeat() const
{
    const int turn = m_Context.clientData.m_TurnSeat;
    // A turn seat outside 0..Seats-1 becomes -1, and every query below then returns 0 or false.
    return turn >= 0 && turn < Seats ? turn : -1;
}

bool CTableControls::IsOwnTurn() const
{
    return IsMyTurn(m_Context.clientData, m_Context.players);
}

int CTableControls::GetPlayToBeat(uint8_t* cards) const
{
    const int turn = TurnSeat();
    if (turn < 0)
        return 0;
    // The other seats are checked going back from the turn seat, and the first row with cards
    // wins. With four seats and turn 1, the rows checked are 0, 3 and 2. A null cards pointer only
    // counts.
    for (int back : {3, 2, 1}) {
        const CClientData::CardRow& played = m_Context.clientData.m_Played[(turn + back) % Seats];
        const int count = CountCards(played.data(), SeatCards);
        if (count == 0)
            continue;
        if (cards)
            std::copy_n(played.begin(), count, cards);
        return count;
    }
    return 0;
}

int CTableControls::GetSelectedCards(uint8_t* cards) const
{
    const int turn = TurnSeat();
    if (turn < 0)
        return 0;
    const CClientData& client = m_Context.clientData;
    int count = 0;
    // The scan stops at the first empty hand slot (code 0). Only selected slots are copied, in
    // hand order.
    for (int slot = 0; slot < SeatCards && client.m_Hands[turn][slot] != 0; ++slot) {
        if (!client.m_Selected[turn][slot])
            continue;
        if (cards)
            cards[count] = client.m_Hands[turn][slot];
        ++count;
    }
    return count;
}

bool CTableControls::CanPlaySelection() const
{
    uint8_t last[SeatCards] = {};
    uint8_t selected[SeatCards] = {};
    const int lastCount = GetPlayToBeat(last);
    const int selectedCount = GetSelectedCards(selected);
    // CanBeat receives a count of 0 when nothing stands to be beaten.
    return CKavrelLogic::CanBeat(last, lastCount, selected, selectedCount);
}

bool CTableControls::HasPlayToBeat() const
{
    return GetPlayToBeat(nullptr) > 0;
}

bool CTableControls::CanSwapCard() const
{
    // Swapping needs the turn at seat 0 and exactly one selected card.
    return m_Context.hgeData.m_ShowSwapCardButton && TurnSeat() == 0 && GetSelectedCards(nullptr) == 1;
}

void CTableControls::UpdateButtons()
{
    CHgeData& data = m_Context.hgeData;
    if (!data.m_Root)
        return;
    // The cards are laid out first, because the button positions below read the played cards'
    // positions.
    m_Table.LayoutCards();

    // Everything that depends on the state is hidden first, so only the branches below decide what
    // shows.
    for (B::ButtonIndex index :
         {B::ButtonArrange, B::ButtonResort, B::ButtonLookPrevious, B::ButtonUserSet, B::ButtonStart,
          B::ButtonChallenge, B::ButtonResign, B::ButtonTable, B::ButtonLeave, B::ButtonOut, B::ButtonCancel,
          B::ButtonTips, B::ButtonAnalyse, B::ButtonRedeal, B::ButtonSwapCards, B::ButtonPlayerInfo,
          B::ButtonSaveList})
        data.m_Buttons[index]->SetVisible(false);
    data.m_TipPictures[0]->SetVisible(false);
    data.m_Bars[0]->SetVisible(false);

    const bool replay = m_Context.clientData.IsReplayMode();
    for (B::ButtonIndex index : ReplayRow)
        data.m_Buttons[index]->SetVisible(replay);
    if (replay) {
        SetButtonsForReplay();
    } else {
        SetButtonsOutsideReplay();
        if (m_Context.clientData.m_GameState == GamePlaying)
            SetPlayButtons();
        else if (m_Context.clientData.m_GameState == GameIdle)
            SetStartButtons();
        SetBars();
    }

    // Layout comes after visibility, because hidden buttons take no place in the rows.
    LayoutTableButtons();
    // A move to position 0 recomputes the hover state for the buttons just shown or hidden.
    m_Table.OnSceneMouseMove(0);
    m_Table.LayoutDesktopMessage();
    m_Table.UpdatePlayerInfo();
}

void CTableControls::SetButtonsForReplay()
{
    CHgeData& data = m_Context.hgeData;
    for (B::ButtonIndex index :
         {B::ButtonHelp, B::ButtonBbs, B::ButtonRanking, B::ButtonChangePassword, B::ButtonLogin,
          B::ButtonRightShow, B::ButtonRightHide, B::ButtonWindowMin, B::ButtonWindowRestore, B::ButtonWindowClose,
          B::ButtonUseEnergy, B::ButtonReferrer, B::ButtonSwapGameServer})
        data.m_Buttons[index]->SetVisible(false);
    const CFPData& replay = m_Context.clientData.m_Replay;
    const bool back = replay.m_ReplayPosition > 0;
    // Forward stays enabled while plays remain after the position. For example, with 5 plays,
    // position 5 disables Next and Last, and position 0 disables First and Previous.
    const bool forward = static_cast<int64_t>(replay.m_Plays.size()) > replay.m_ReplayPosition;
    data.m_Buttons[B::ButtonReplayFirst]->SetEnabled(back);
    data.m_Buttons[B::ButtonReplayPrevious]->SetEnabled(back);
    data.m_Buttons[B::ButtonReplayNext]->SetEnabled(forward);
    data.m_Buttons[B::ButtonReplayLast]->SetEnabled(forward);
}

void CTableControls::SetButtonsOutsideReplay()
{
    CHgeData& data = m_Context.hgeData;
    const CClientData& client = m_Context.clientData;
    const CPlayerList& players = m_Context.players;
    const bool online = client.m_Online;
    // An empty full-screen callback counts as windowed, so the minimise and close buttons stay
    // hidden.
    const bool fullScreen = m_Context.window.isFullScreen && m_Context.window.isFullScreen();
    // The own lobby means online, not at a table and not watching anyone (a master uid of 0).
    const bool ownLobby = online && !players.InTable() && players.m_MasterUid == 0;
    const auto set = [&data](B::ButtonIndex index, bool visible) { data.m_Buttons[index]->SetVisible(visible); };
    set(B::ButtonHelp, false);
    set(B::ButtonBbs, players.m_ForumUid > 0);
    set(B::ButtonRanking, online);
    set(B::ButtonChangePassword, false);
    set(B::ButtonLogin, false);
    set(B::ButtonRightShow, online && !client.m_RightPanelShown);
    set(B::ButtonRightHide, online && client.m_RightPanelShown);
    set(B::ButtonWindowMin, fullScreen);
    set(B::ButtonWindowRestore, true);
    set(B::ButtonWindowClose, fullScreen);
    set(B::ButtonUseEnergy, online);
    set(B::ButtonReferrer, false);
    set(B::ButtonSwapGameServer, false);
    set(B::ButtonPlayerInfo, ownLobby);
    set(B::ButtonSaveList, ownLobby && !players.m_Guest);
    set(B::ButtonUserSet, true);
    set(B::ButtonLeave, online && players.m_MasterUid != 0);
}

void CTableControls::SetPlayButtons()
{
    CHgeData& data = m_Context.hgeData;
    const auto button = [&data](B::ButtonIndex index) { return data.m_Buttons[index]; };
    const bool ownTurn = IsOwnTurn();
    for (B::ButtonIndex index : {B::ButtonOut, B::ButtonCancel, B::ButtonTips})
        button(index)->SetVisible(ownTurn);
    // Redeal and swap-cards also need their show flags in the drawing data.
    button(B::ButtonRedeal)->SetVisible(ownTurn && data.m_ShowRedealButton);
    button(B::ButtonSwapCards)->SetVisible(ownTurn && data.m_ShowSwapCardButton);
    if (ownTurn) {
        const bool toBeat = HasPlayToBeat();
        button(B::ButtonOut)->SetEnabled(CanPlaySelection());
        // Cancel and Tips are enabled only when there is a play to beat; Tips also needs the card
        // tip data to be loaded.
        button(B::ButtonCancel)->SetEnabled(toBeat);
        button(B::ButtonTips)->SetEnabled(toBeat && m_Context.clientData.m_CardTip.IsLoaded());
        button(B::ButtonSwapCards)->SetEnabled(CanSwapCard());
    }
    // The previous-trick button shows throughout play, whoever's turn it is.
    button(B::ButtonLookPrevious)->SetVisible(true);
}

void CTableControls::SetStartButtons()
{
    CHgeData& data = m_Context.hgeData;
    const CPlayerList& players = m_Context.players;
    const bool ownHand = players.m_MasterUid == 0;
    // At a table, the start button shows only for the own hand while its ready mark is hidden, and
    // Leave always shows. Outside a table, the start button shows only when not watching.
    if (players.InTable()) {
        if (ownHand)
            data.m_Buttons[B::ButtonStart]->SetVisible(!data.m_ReadyHands[0]->IsVisible());
        data.m_Buttons[B::ButtonLeave]->SetVisible(true);
    } else if (ownHand) {
        data.m_Buttons[B::ButtonStart]->SetVisible(true);
        // Resign shows only online, outside a placement match, and during a challenge.
        data.m_Buttons[B::ButtonResign]->SetVisible(m_Context.clientData.m_Online &&
                                                    !InPlacementMatch(m_Context.clientData, players) &&
                                                    players.IsInChallenge());
    }
}

void CTableControls::SetBars()
{
    CHgeData& data = m_Context.hgeData;
    const CPlayerList& players = m_Context.players;
    data.m_SeatBars[0]->SetVisible(false);
    data.m_SeatBars[1]->SetVisible(false);
    // The lobby bars need a known maximum level, no placement match, the own lobby, and a play
    // type of 1.
    const bool lobbyPanel = players.m_MaxLevel != -1 && !InPlacementMatch(m_Context.clientData, players) &&
                            !players.InTable() && players.m_MasterUid == 0 && m_Context.clientData.m_PlayType == 1;
    const bool challenge = players.IsInChallenge();
    // During a challenge bars 2 and 3 show; otherwise bar 0 shows.
    data.m_Bars[2]->SetVisible(lobbyPanel && challenge);
    data.m_Bars[3]->SetVisible(lobbyPanel && challenge);
    data.m_Bars[0]->SetVisible(lobbyPanel && !challenge);
}

void CTableControls::LayoutTableButtons()
{
    CHgeData& data = m_Context.hgeData;
    if (!data.m_Root)
        return;
    const auto button = [&data](B::ButtonIndex index) { return data.m_Buttons[index]; };
    const float rootWidth = data.m_Root->GetWidth();
    const float rootHeight = data.m_Root->GetHeight();

    // 1. The top row, right to left from the root's right edge.
    float x = rootWidth;
    const auto placeTop = [&x](CHgeWindow* window) {
        if (!window->IsVisible())
            return;
        // Each visible button moves x left by its scaled width plus the gap. Positions are
        // truncated to whole units, and hidden buttons take no place.
        x -= window->GetWidth() * window->GetScale() + ButtonGap;
        window->SetPos(std::trunc(x), ButtonGap);
    };
    // The right panel's show and hide buttons take one place.
    CHgeWindow* show = button(B::ButtonRightShow);
    CHgeWindow* hide = button(B::ButtonRightHide);
    // Show and hide get the same position, with the width taken from whichever of them is visible.
    if (show->IsVisible() || hide->IsVisible()) {
        const CHgeWindow* shown = show->IsVisible() ? show : hide;
        x -= shown->GetWidth() * shown->GetScale() + ButtonGap;
        show->SetPos(std::trunc(x), ButtonGap);
        hide->SetPos(std::trunc(x), ButtonGap);
    }
    for (B::ButtonIndex index : TopRowAfterPanelButtons)
        placeTop(button(index));
    // One more gap separates the window controls from the rest of the row.
    x -= WindowControlsGap;
    for (B::ButtonIndex index : TopRowAfterGap)
        placeTop(button(index));

    // 2. The start and challenge buttons and the challenge tip.
    PlaceStartButtons();

    // 3. The replay row, right to left along the bottom, on the strip below
    // the desktop (the own hand ends above it).
    x = rootWidth - ReplayRowInset;
    const float rowBottom =
        tablegeometry::CornerRowBottom(rootHeight, data.m_BottomRowHeight, data.m_BottomRows) - ButtonGap;
    for (B::ButtonIndex index : ReplayRow) {
        CHgeWindow* window = button(index);
        if (!window->IsVisible())
            continue;
        // The replay row uses unscaled widths and is bottom-aligned to the corner row's bottom,
        // minus the gap.
        x -= window->GetWidth() + ButtonGap;
        window->SetPos(std::trunc(x), std::trunc(rowBottom - window->GetHeight()));
    }
}

void CTableControls::PlaceStartButtons()
{
    CHgeData& data = m_Context.hgeData;
    CHgeWindow* start = data.m_Buttons[B::ButtonStart];
    CHgeWindow* challenge = data.m_Buttons[B::ButtonChallenge];
    CHgeWindow* tip = data.m_TipPictures[0];
    if (!start->IsVisible() && !challenge->IsVisible())
        return;
    // The tip shows only when both buttons are visible and this game-data item is at most 2.
    const int64_t level = m_Context.players.m_Self->m_GameData.m_Items[CGameData::Dw];
    tip->SetVisible(start->IsVisible() && challenge->IsVisible() && level <= ChallengeTipHighestLevel);

    // By default the buttons are centred on the desktop. The scan from the last own played-card
    // slot moves them to 189 units right of the last visible played card.
    float x = (data.m_Desktop->GetWidth() - start->GetWidth()) * 0.5f;
    for (int slot = SeatCards - 1; slot >= 0; --slot) {
        const CHgeWindow* played = data.m_PlayedCards[0][slot];
        if (played->IsVisible()) {
            x = played->GetX() + StartBeyondPlayedCard;
            break;
        }
    }
    start->SetX(x);
    challenge->SetX(x);
    if (!tip->IsVisible())
        return;
    // The tip goes to the right of the challenge button, or of the result box when that is visible
    // and reaches further. The tip's bottom lines up with the challenge button's vertical middle.
    float tipX = challenge->GetScreenRight();
    const CHgeWindow* box = data.m_ResultBox;
    if (box->IsVisible())
        tipX = std::max(tipX, box->GetScreenRight());
    tip->SetPos(tipX, challenge->GetScreenY() + challenge->GetScreenHeight() / 2 - tip->GetHeight());
}

void CTableControls::ShowRightPanel(bool show)
{
    CClientData& client = m_Context.clientData;
    // Nothing happens without a root or when the state already matches, so repeated calls do not
    // resize the scene again.
    if (!m_Context.hgeData.m_Root || client.m_RightPanelShown == show)
        return;
    client.m_RightPanelShown = show;
    if (m_Context.window.setRightPanelVisible)
        m_Context.window.setRightPanelVisible(show);
    // The scene is resized after the panel changes, because the engine window's room changes with
    // it.
    m_Table.ResizeScene();
}
