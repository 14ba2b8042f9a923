#include "client/table/CTableLayout.h"

#include "client/main/CClientData.h"
#include "client/main/CUsageRecord.h"
#include "client/table/CTableServices.h"
#include "client/table/CardSpriteTable.h"
#include "client/table/TableButtonTable.h"
#include "client/table/TableGeometry.h"
#include "platform/hge/enginewindow.h"
#include "platform/hge/hgesprite.h"
#include "rules/card_codes.h"
#include "scene/CGDigital.h"
#include "scene/CHWAButton.h"
#include "scene/CHWAPicture.h"
#include "scene/CHWAProgress.h"
#include "scene/CHWATextBox.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"
#include "scene/GfxFont.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string_view>

using namespace tablegeometry;

namespace {

constexpr int ShowSizeChangeCounter = 22;
static_assert(std::string_view(UsageCounterNames[ShowSizeChangeCounter]) == "show_size_change");
// The 10-ms ticks after which a resize counts as the user's (50 s).
constexpr uint32_t ResizeCountAfterTicks = 5000;

constexpr int GamePlaying = 2;
constexpr float HandWindowLong = 360;   // a hand window's long side
constexpr float HandWindowShort = 210;  // and its short side
constexpr float RaiseOffset = 60;       // window units a selected card moves
constexpr float QuarterTurn = 1.5707964f;
constexpr float CounterScale = 1.5f;
constexpr float CounterCardShare = 0.83333f;  // 300 of a hand window's 360 units
constexpr float ReadySignScale = 2.5f;
constexpr float ReadySignGap = 42;
constexpr float PlayerButtonScale = 1.3f;
constexpr float ButtonInset = 4;
// The own name line keeps 5 pixels from the bottom edge, its bar reaches 2
// above it; rows of the bottom strip keep 4 pixels between them.
constexpr float BottomEdgeGap = 5;
constexpr float NameBarAbove = 2;
constexpr float BottomRowGap = 4;
constexpr float HandRowGap = 42;
constexpr float ClockAbovePlayRow = 84;
// The prop buttons stand in the play row, this far beside its ends (a full
// row with both still clears the side seats' hands on the narrowest desktop).
constexpr float PropButtonGap = 8;
// Pixels the information lines keep from the hands, and from the desktop
// when they stand above it.
constexpr float InformationGap = 4;
// Desktop units "离开" keeps free beside the own hand's left end.
constexpr float CornerButtonGap = 8;
constexpr const wchar_t* LargeFace = L"黑体";
constexpr const wchar_t* SmallPlainFace = L"宋体";
constexpr int AntialiasedFontAbove = 16;
constexpr const wchar_t* DefaultMessageFace = L"楷体";
constexpr DWORD DefaultMessageColor = 0x3FFFFFFF;
// Pixels beyond the font size that the desktop message keeps free on each
// side for the side seats' name lines.
constexpr int MessageSideGap = 10;

// The buttons whose tips are laid out again at the desktop's scale.
constexpr CHgeData::ButtonIndex ResizedTips[] = {
    CHgeData::ButtonUserSet,        CHgeData::ButtonRightShow, CHgeData::ButtonRightHide,
    CHgeData::ButtonWindowClose,    CHgeData::ButtonWindowRestore, CHgeData::ButtonWindowMin,
    CHgeData::ButtonHelp,           CHgeData::ButtonBbs,       CHgeData::ButtonRanking,
    CHgeData::ButtonReferrer,       CHgeData::ButtonUseEnergy, CHgeData::ButtonChangePassword,
    CHgeData::ButtonLogin,          CHgeData::ButtonSwapGameServer, CHgeData::ButtonPlayerInfo,
    CHgeData::ButtonSaveList};

int CardCount(const CClientData::CardRow& row)
{
    return CountCards(row.data(), CClientData::SEAT_CARDS);
}

hgeSprite* SpriteOf(CHgeData& data, uint8_t code)
{
    return data.m_CardSprites[CardSpriteEntry(code)].get();
}

}  // namespace

CTableLayout::CTableLayout(CTableContext& context, CTableServices& table) : m_Context(context), m_Table(table) {}

void CTableLayout::LayoutCards()
{
    CHgeData& data = m_Context.hgeData;
    CClientData& client = m_Context.clientData;
    if (!data.m_Root || !data.m_Desktop)
        return;

    // 1. Every card window back to its resting state, hidden.
    for (int seat = 0; seat < CHgeData::Seats; ++seat) {
        for (int slot = 0; slot < CHgeData::SeatCards; ++slot) {
            CHgeWindow* hand = data.m_HandCards[seat][slot];
            data.m_PlayedCards[seat][slot]->SetVisible(false);
            data.m_PreviousTrick[seat][slot]->SetVisible(false);
            hand->SetVisible(false);
            CHWAPicture* picture = CHWAPicture::FromWindow(hand);
            switch (seat) {
            case 0:
                hand->SetRect(0, 0, HandWindowShort, HandWindowLong);
                hand->SetCursor(client.m_GameState == GamePlaying ? data.m_HandCursor : data.m_ArrowCursor);
                picture->SetOffsetY(RaiseOffset);
                break;
            case 2:
                hand->SetRect(0, 0, HandWindowShort, HandWindowLong);
                hand->SetCursor(data.m_ArrowCursor);
                picture->SetOffset(0, 0);
                break;
            default:
                hand->SetCursor(data.m_ArrowCursor);
                hand->SetRect(0, 0, HandWindowLong, HandWindowShort);
                picture->SetRotateAboutCorner(true);
                if (seat == 1) {
                    picture->SetOffset(RaiseOffset, HandWindowShort);
                    picture->SetAngle(-QuarterTurn);
                } else {
                    picture->SetOffset(HandWindowLong - RaiseOffset, 0);
                    picture->SetAngle(QuarterTurn);
                }
                break;
            }
        }
    }
    // 2-6. Hands, played rows, counters and ready signs.
    for (int seat = 0; seat < CHgeData::Seats; ++seat) {
        PlaceHand(seat);
        PlacePlayedRow(seat);
        PlaceCounter(seat);
        PlaceReadySign(seat);
    }
    // 7. The inner edges of the hands, where the seat names go.
    const float width = data.m_Desktop->GetWidth();
    const float height = data.m_Desktop->GetHeight();
    data.m_InnerHandEdges[0] = data.m_HandCards[0][0]->ToScreenY(height - CardHeight - HandRowGap);
    data.m_InnerHandEdges[1] = data.m_HandCards[1][0]->ToScreenX(width - CardWidth - SideStep);
    data.m_InnerHandEdges[2] = data.m_Desktop->GetScreenY() + data.m_HandCards[2][0]->GetScreenHeight();
    data.m_InnerHandEdges[3] = data.m_Desktop->GetScreenX() + data.m_HandCards[3][0]->GetScreenWidth();
    // 8. The clock of the seat to play.
    for (CHgeWindow* clock : data.m_TurnClocks)
        clock->SetVisible(false);
    const int turn = client.m_TurnSeat;
    if (client.m_GameState == GamePlaying && turn >= 0 && turn < CHgeData::Seats &&
        !(turn == 0 && data.m_ShowRedealButton))
        data.m_TurnClocks[turn]->SetVisible(true);
}

void CTableLayout::PlaceHand(int seat)
{
    CHgeData& data = m_Context.hgeData;
    CClientData& client = m_Context.clientData;
    const float width = data.m_Desktop->GetWidth();
    const float height = data.m_Desktop->GetHeight();
    const int count = CardCount(client.m_Hands[seat]);
    if (CGDigital* counter = CGDigital::FromWindow(data.m_CardsLeft[seat]))
        counter->SetNumber(count);
    const HandRow row = ComputeHandRow(seat, count, width, height, data.m_SpreadHand && seat == 0);
    for (int slot = 0; slot < count; ++slot) {
        CHgeWindow* window = data.m_HandCards[seat][slot];
        CHWAPicture* picture = CHWAPicture::FromWindow(window);
        const RowPoint place = HandCardPosition(seat, slot, row, width, height);
        window->SetVisible(true);
        window->SetPos(place.x, place.y);
        if (client.m_Selected[seat][slot]) {
            switch (seat) {
            case 0: picture->SetOffsetY(0); break;
            case 1: picture->SetOffsetX(0); break;
            case 2: picture->SetOffsetY(RaiseOffset); break;
            default: picture->SetOffsetX(HandWindowLong); break;
            }
        }
        picture->SetSprite(SpriteOf(data, client.m_Hands[seat][slot]));
    }
}

void CTableLayout::PlacePlayedRow(int seat)
{
    CHgeData& data = m_Context.hgeData;
    CClientData& client = m_Context.clientData;
    const bool previous = client.m_PrevTrickShown;
    const CClientData::CardRow& cards = previous ? client.m_PrevPlayed[seat] : client.m_Played[seat];
    auto& windows = previous ? data.m_PreviousTrick[seat] : data.m_PlayedCards[seat];
    const int count = CardCount(cards);
    for (int slot = 0; slot < count; ++slot) {
        const RowPoint place =
            PlayedCardPosition(seat, slot, count, data.m_Desktop->GetWidth(), data.m_Desktop->GetHeight());
        windows[slot]->SetPos(place.x, place.y);
        windows[slot]->SetVisible(true);
        if (CHWAPicture* picture = CHWAPicture::FromWindow(windows[slot]))
            picture->SetSprite(SpriteOf(data, cards[slot]));
    }
}

void CTableLayout::PlaceCounter(int seat)
{
    CHgeData& data = m_Context.hgeData;
    CHgeWindow* counter = data.m_CardsLeft[seat];
    const CHgeWindow* card = data.m_HandCards[seat][0];
    counter->SetScale(data.m_Desktop->GetScale() * CounterScale);
    const float ownScale = counter->GetOwnScale();
    const float rootWidth = data.m_Root->GetWidth();
    const float rootHeight = data.m_Root->GetHeight();
    if (seat == 0 || seat == 2) {
        counter->SetX(std::trunc((rootWidth - counter->GetWidth() * ownScale) / 2));
        counter->SetY(std::trunc(card->GetScreenY() +
                                 (card->GetScreenHeight() * CounterCardShare - counter->GetScreenHeight()) / 2));
        return;
    }
    const float across = (card->GetScreenWidth() * CounterCardShare - counter->GetScreenWidth()) / 2;
    if (seat == 1)
        counter->SetX(std::trunc(card->GetScreenRight() - across - counter->GetScreenWidth()));
    else
        counter->SetX(std::trunc(card->GetScreenX() + across));
    counter->SetY(std::trunc((rootHeight - counter->GetHeight() * ownScale) / 2));
}

void CTableLayout::PlaceReadySign(int seat)
{
    CHgeData& data = m_Context.hgeData;
    CHgeWindow* sign = data.m_ReadyHands[seat];
    const float desktopScale = data.m_Desktop->GetScale();
    const float scale = std::min(desktopScale * ReadySignScale, ReadySignScale);
    sign->SetScale(scale);
    const float signWidth = sign->GetWidth() * scale;
    const float signHeight = sign->GetHeight() * scale;
    const float gap = desktopScale * ReadySignGap;
    const float width = data.m_Desktop->GetWidth();
    const float height = data.m_Desktop->GetHeight();
    switch (seat) {
    case 0: sign->SetPos(std::trunc((width - signWidth) / 2), std::trunc(height - gap - signHeight)); break;
    case 2: sign->SetPos(std::trunc((width - signWidth) / 2), std::trunc(gap)); break;
    case 1: sign->SetPos(std::trunc(width - gap - signWidth), std::trunc((height - signHeight) / 2)); break;
    default: sign->SetPos(std::trunc(gap), std::trunc((height - signHeight) / 2)); break;
    }
}

void CTableLayout::ResizeScene()
{
    CHgeData& data = m_Context.hgeData;
    if (!data.m_Engine || !data.m_Root)
        return;
    QWidget* panel = GetWindowWidget(m_Context.window.panelLeft);
    if (!panel)
        return;
    const int width = panel->width();
    const int height = panel->height();
    MoveEngineWindow(data.m_Engine->System_GetState(HGE_HWND), 0, 0, width, height);
    data.m_Root->SetRect(0, 0, static_cast<float>(width), static_cast<float>(height));
    LayoutSceneWidgets();
    if (m_Context.clientData.m_Tick10 > ResizeCountAfterTicks)
        ++m_Context.clientData.m_Usage.m_Counters[ShowSizeChangeCounter];
    m_Table.UpdateButtons();
    // A panel inside a window not shown yet gets no frame: its size is not
    // the shown one, and the window's show fits the scene again and draws it.
    const bool windowHidden = !panel->isWindow() && !panel->window()->isVisible();
    if (data.m_Engine && !windowHidden)
        data.m_Engine->System_Start();
}

void CTableLayout::LayoutSceneWidgets()
{
    CHgeData& data = m_Context.hgeData;
    if (!data.m_Root || !data.m_Desktop)
        return;
    const int rootWidth = static_cast<int>(data.m_Root->GetWidth());
    const int rootHeight = static_cast<int>(data.m_Root->GetHeight());
    const SceneMetrics rootMetrics = ComputeSceneMetrics(rootWidth, rootHeight);
    if (!rootMetrics.valid) {
        m_InformationStrip = 0;
        return;
    }
    // The fonts depend on the root alone; the strip below the desktop is
    // measured with them, at the root's scale (the desktop's is no larger).
    RemakeFonts(rootMetrics.fontSize);
    data.m_BaseFontSize = rootMetrics.fontSize;
    data.m_BottomRows = BottomStripRows(rootWidth);
    data.m_BottomRowHeight = BottomRowHeight(rootMetrics.scale);
    // The information lines of the top-left corner stand above the desktop
    // where a whole top hand or left column would cover them.
    m_InformationStrip = InformationStripNeeded();
    const SceneMetrics metrics =
        ComputeSceneMetrics(rootWidth, rootHeight, std::max(TopRowHeight(), m_InformationStrip),
                            data.m_BottomRowHeight * static_cast<float>(data.m_BottomRows));

    CHgeWindow* message = data.m_BackgroundMessage;
    message->SetRect(0, 0, data.m_Root->GetWidth(), data.m_Root->GetHeight());
    if (CHWATextBox* box = CHWATextBox::FromWindow(message))
        box->Clear();

    data.m_BaseFontSize = metrics.fontSize;
    data.m_Desktop->SetRect(metrics.margin, metrics.top, metrics.width, metrics.height);
    data.m_Desktop->SetScale(metrics.scale);
    data.m_Buttons[CHgeData::ButtonPlayerInfo]->SetScale(PlayerButtonScale * metrics.scale);
    data.m_Buttons[CHgeData::ButtonSaveList]->SetScale(PlayerButtonScale * metrics.scale);
    PlaceWidgets();

    const int tipSize = TableTipSize(data.m_Desktop->GetScale());
    for (CHgeData::ButtonIndex index : ResizedTips) {
        if (CHWAButton* button = CHWAButton::FromWindow(data.m_Buttons[index]))
            button->SetTip(button->GetTip(), tipSize, TableTipColor);
    }
}

float CTableLayout::BottomRowHeight(float scale) const
{
    const CHgeData& data = m_Context.hgeData;
    const auto screenHeight = [](CHgeWindow* window, float ownScale) {
        const float kept = window->GetOwnScale();
        window->SetScale(ownScale);
        const float height = window->GetScreenHeight();
        window->SetScale(kept);
        return height;
    };
    // The own name: 5 pixels below it, its bar 2 above; the buttons after it
    // end with the text.
    const float text = data.m_InfoFont ? static_cast<float>(data.m_InfoFont->MeasureText(L"国").height) : 0;
    float row = text + BottomEdgeGap + NameBarAbove;
    row = std::max(row, screenHeight(data.m_Buttons[CHgeData::ButtonPlayerInfo], PlayerButtonScale * scale) +
                            BottomEdgeGap);
    row = std::max(row, screenHeight(data.m_Buttons[CHgeData::ButtonUserSet], scale) + ButtonInset * scale);
    for (CHgeData::ButtonIndex index : {CHgeData::ButtonLookPrevious, CHgeData::ButtonResort,
                                        CHgeData::ButtonArrange, CHgeData::ButtonReplayFirst})
        row = std::max(row, data.m_Buttons[index]->GetScreenHeight() + ButtonInset);
    return std::ceil(row + BottomRowGap);
}

float CTableLayout::TopRowHeight() const
{
    // The top row stands 4 pixels below the edge; 4 more below it.
    float tallest = 0;
    for (CHgeData::ButtonIndex index : TopRowButtons)
        tallest = std::max(tallest, m_Context.hgeData.m_Buttons[index]->GetScreenHeight());
    return std::ceil(ButtonInset + tallest + BottomRowGap);
}

float CTableLayout::InformationStripNeeded() const
{
    const CHgeData& data = m_Context.hgeData;
    return InformationStrip(static_cast<int>(data.m_Root->GetWidth()), static_cast<int>(data.m_Root->GetHeight()),
                            TopRowHeight(), data.m_BottomRowHeight * static_cast<float>(data.m_BottomRows),
                            m_Table.InformationLineRects(), InformationGap);
}

void CTableLayout::KeepInformationClear()
{
    const CHgeData& data = m_Context.hgeData;
    if (!data.m_Root || !data.m_Desktop || !data.m_InfoFont || InformationStripNeeded() == m_InformationStrip)
        return;
    LayoutSceneWidgets();
    m_Table.UpdateButtons();
}

void CTableLayout::RemakeFonts(int fontSize)
{
    CHgeData& data = m_Context.hgeData;
    if (data.m_InfoFont && static_cast<int>(data.m_InfoFont->GetPixelSize()) != fontSize) {
        data.m_InfoFont.reset();
        data.m_LargeFont.reset();
    }
    if (data.m_InfoFont)
        return;
    const bool large = fontSize > AntialiasedFontAbove;
    data.m_InfoFont = std::make_unique<GfxFont>(data.m_Engine, large ? LargeFace : SmallPlainFace,
                                                static_cast<float>(fontSize), false, false, large);
    data.m_LargeFont = std::make_unique<GfxFont>(data.m_Engine, LargeFace, std::trunc(1.5f * fontSize), false,
                                                 false, true);
}

void CTableLayout::PlaceWidgets()
{
    CHgeData& data = m_Context.hgeData;
    const float width = data.m_Desktop->GetWidth();
    const float height = data.m_Desktop->GetHeight();
    const float scale = data.m_Desktop->GetOwnScale();
    const float rootWidth = data.m_Root->GetWidth();
    const float rootHeight = data.m_Root->GetHeight();
    const auto button = [&data](CHgeData::ButtonIndex index) { return data.m_Buttons[index]; };

    data.m_ResultBox->CenterInParent();

    CHgeWindow* play = button(CHgeData::ButtonOut);
    const std::array<CHgeWindow*, CHgeData::Seats>& clocks = data.m_TurnClocks;
    clocks[0]->SetPos((width - clocks[0]->GetWidth()) / 2, height - CardHeight - HandRowGap - ClockAbovePlayRow -
                                                                  play->GetHeight() - clocks[0]->GetHeight());
    clocks[1]->SetPos(width - CardWidth - SideStep - HandRowGap - clocks[1]->GetWidth(),
                      (height - clocks[1]->GetHeight()) / 2);
    clocks[2]->SetPos(clocks[0]->GetX(), TopPlayedRowY);
    clocks[3]->SetPos(LeftPlayedRowX, clocks[1]->GetY());
    for (CHgeWindow* clock : clocks)
        clock->SetUserData(static_cast<int64_t>(clock->GetY()));

    // The bottom-right corner: on the strip's top row, so that with two rows
    // the own name line has the bottom row to itself.
    const float cornerBottom = CornerRowBottom(rootHeight, data.m_BottomRowHeight, data.m_BottomRows);
    CHgeWindow* settings = button(CHgeData::ButtonUserSet);
    settings->SetScale(scale);
    settings->SetPos(rootWidth - settings->GetScreenWidth() - ButtonInset * scale,
                     cornerBottom - settings->GetScreenHeight() - ButtonInset * scale);
    CHgeWindow* previous = button(CHgeData::ButtonLookPrevious);
    previous->SetPos(settings->GetX() - previous->GetWidth() - ButtonInset,
                     cornerBottom - previous->GetHeight() - ButtonInset);
    CHgeWindow* resort = button(CHgeData::ButtonResort);
    resort->SetPos(previous->GetX() - resort->GetWidth(), cornerBottom - resort->GetHeight());
    CHgeWindow* arrange = button(CHgeData::ButtonArrange);
    arrange->SetPos(resort->GetX() - arrange->GetWidth(), cornerBottom - arrange->GetHeight());

    CHgeWindow* start = button(CHgeData::ButtonStart);
    const float rowY = height - CardHeight - HandRowGap - HandRowGap - start->GetHeight();
    start->SetPos((width - start->GetWidth()) / 2, rowY - 1.5f * start->GetHeight());
    button(CHgeData::ButtonChallenge)->SetPos((width - start->GetWidth()) / 2, rowY);
    CHgeWindow* resign = button(CHgeData::ButtonResign);
    resign->SetPos(width - resign->GetWidth(), height - std::trunc(2.5f * resign->GetHeight()));
    PlaceLeaveButtons(cornerBottom);

    const float playWidth = std::trunc(play->GetWidth());
    const float rowX = (width - 4 * playWidth) / 2;
    play->SetPos(rowX, rowY);
    CHgeWindow* hint = button(CHgeData::ButtonTips);
    hint->SetPos(rowX + 1.5f * playWidth, rowY);
    button(CHgeData::ButtonCancel)->SetPos(rowX + 3 * playWidth, rowY);
    // The prop buttons at the play row's scale, so their captions read as
    // well as its own: there is no room for them below it at that size, so
    // the swap button stands left of the row and the redeal button right.
    CHgeWindow* pass = button(CHgeData::ButtonCancel);
    CHgeWindow* redeal = button(CHgeData::ButtonRedeal);
    redeal->SetPos(pass->GetX() + pass->GetWidth() + PropButtonGap,
                   rowY + (play->GetHeight() - redeal->GetHeight()) / 2);
    CHgeWindow* swap = button(CHgeData::ButtonSwapCards);
    swap->SetPos(play->GetX() - PropButtonGap - swap->GetWidth(), rowY + (play->GetHeight() - swap->GetHeight()) / 2);

    CHgeWindow* update = data.m_UpdateBar;
    const CHWAProgress* updateBar = CHWAProgress::FromWindow(update);
    update->SetPos((rootWidth - update->GetWidth()) / 2,
                   (rootHeight - (updateBar ? updateBar->GetImageHeight() : 0)) / 2);
}

void CTableLayout::PlaceLeaveButtons(float cornerBottom)
{
    CHgeData& data = m_Context.hgeData;
    const CHgeWindow* desktop = data.m_Desktop;
    const float width = desktop->GetWidth();
    const float height = desktop->GetHeight();
    const float scale = desktop->GetOwnScale();
    // The left end of a whole own hand, in either mode of the row.
    const float handStart = std::min(ComputeHandRow(0, CHgeData::SeatCards, width, height, false).start,
                                     ComputeHandRow(0, CHgeData::SeatCards, width, height, true).start);
    const float desktopBottom = desktop->GetScreenY() + height * scale;
    for (CHgeData::ButtonIndex index : {CHgeData::ButtonLeave, CHgeData::ButtonTable}) {
        CHgeWindow* button = data.m_Buttons[index];
        const float buttonWidth = button->GetWidth();
        const float buttonHeight = button->GetHeight();
        if (handStart >= buttonWidth + CornerButtonGap) {
            // The desktop's bottom-left corner, left of the hand.
            button->SetScale(scale);
            button->SetPos(desktop->GetScreenX(), desktopBottom - buttonHeight * scale);
            continue;
        }
        // A whole hand reaches under that corner (a desktop not much wider
        // than high): below it, on the strip, as the settings button on the
        // right, made smaller where the strip is lower than the button.
        const float room = cornerBottom - desktopBottom - 2 * ButtonInset;
        const float fitted = room > 0 ? std::min(scale, room / buttonHeight) : scale;
        button->SetScale(fitted);
        button->SetPos(desktop->GetScreenX(), cornerBottom - ButtonInset - buttonHeight * fitted);
    }
}

void CTableLayout::LayoutDesktopMessage()
{
    CHgeData& data = m_Context.hgeData;
    CHgeWindow* window = data.m_BackgroundMessage;
    CHWATextBox* box = CHWATextBox::FromWindow(window);
    if (!box || !data.m_Root)
        return;
    const bool shown = !(data.m_ResultBox && data.m_ResultBox->IsVisible());
    window->SetVisible(shown);
    if (!shown)
        return;
    const CDesktopBGMsg* message = &data.m_TableMessage;
    if (message->m_Text.empty())
        message = &data.m_FallbackMessage;
    if (message->m_Text.empty()) {
        box->Clear();
        return;
    }
    const std::wstring& text = message->m_DisplayText.empty() ? message->m_Text : message->m_DisplayText;
    if (box->GetText() == text)
        return;
    box->Clear();
    const DWORD color = message->m_Color == 0 ? DefaultMessageColor : static_cast<DWORD>(message->m_Color);
    const std::wstring face = message->m_Face.empty() ? std::wstring(DefaultMessageFace) : message->m_Face;
    const int size = DesktopMessageSize(message->m_Size, static_cast<int>(data.m_Root->GetHeight()), message->m_Text);
    const SceneSize laid = box->SetText(text, color, size, true, false, true, face);
    // The text stays between the side seats' name lines: a text wider than
    // the desktop's margins leave is made smaller to fit.
    const float room = data.m_Root->GetWidth() - 2.0f * static_cast<float>(data.m_BaseFontSize + MessageSideGap);
    if (room > 0 && static_cast<float>(laid.width) > room) {
        box->Clear();
        const int fitting = std::max(1, static_cast<int>(static_cast<float>(size) * room / laid.width));
        box->SetText(text, color, fitting, true, false, true, face);
    }
}
