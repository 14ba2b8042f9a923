/*
 * Draws the table's text layer each frame: the four seat name lines, the card-counter lines and
 * the information block. It also places the bars, buttons and tip pictures that sit beside these
 * texts. DrawMatchPanel drives a frame, while LayOutNameLines and InformationBlock compute
 * positions and lines anew on each call; the same computations feed NameLineRects and
 * InformationLineRects, so the drawn texts and the reported rectangles agree. When the seat-colour
 * texts carry proto "ps_text", the table draws the seat texts instead, and the name lines and
 * information block are skipped. The frame-rate sampler is the only state kept between frames.
 */
#include "client/table/CTableTexts.h"

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/LevelTables.h"
#include "client/main/PlacementMatch.h"
#include "client/table/CTableServices.h"
#include "client/table/TableButtonTable.h"
#include "client/table/TableGeometry.h"
#include "client/table/TableTexts.h"
#include "platform/core/clock.h"
#include "qnp/json_helpers.h"
#include "scene/CHWAProgress.h"
#include "scene/CHWAProgressHorizontal.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"
#include "scene/GfxFont.h"
#include "util/format.h"
#include "util/numbers.h"
#include "util/strings.h"
#include "util/textconv.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr int GameIdle = 0;
constexpr int GamePlaying = 2;
constexpr int RoomPlayType = 2;
constexpr int LevelPlayType = 1;
constexpr int Seats = CHgeData::Seats;
// Pixels between the table's edge and a name line.
constexpr int EdgeGap = 5;
// Around the own name, the bar reaches 8 pixels out, 2 up and 5 down.
constexpr int NameBarOut = 8;
constexpr int NameBarUp = 2;
// 7 is the 2 pixels above plus the 5 below the text.
constexpr int NameBarTaller = 7;
// After the own name: 18 pixels to the player-info button; the save-list
// button one and a half of its width further.
constexpr int NameToButtons = 18;
constexpr float ButtonStep = 1.5f;
// The AI reduction applies to levels 4..9.
constexpr int64_t ReductionFrom = 4;
constexpr int64_t ReductionTo = 9;
// The challenge bars are 1.3 m high and 8 m wide; the own bar stands 3 m in.
constexpr float ChallengeBarHeight = 1.3f;
constexpr int ChallengeBarWidth = 8;
constexpr int OwnBarIndent = 3;
// Extra pixels below the own bar's image before the challenge score tip.
constexpr int ChallengeTipBelow = 4;
// Pixels the name lines keep from the buttons beside them and from the edge.
constexpr float KeepClear = 4;

// Indexes into the scene's tip-picture and bar arrays.
enum TipPicture { ChallengeButtonTip = 0, ChallengeScoreTip = 1, ScoreTip = 2 };
enum Bar { NameBar = 0, OwnChallengeBar = 2, AdversaryChallengeBar = 3 };

// A level counts only within 0..m_MaxLevel and with a row in m_Levels; without one, the
// information block stops after the replay lines.
bool IsLevelOf(const CPlayerList& players, int64_t level)
{
    return level >= 0 && level <= players.m_MaxLevel && players.m_Levels.count(static_cast<int>(level)) != 0;
}

// The level is cast to a byte for the lookup, so callers pass values in 0..255; the title comes
// back as UTF-8 and is widened.
std::wstring LevelTitle(const CPlayerList& players, int64_t level)
{
    return Utf8ToWide(GetLevelInfo(players, static_cast<uint8_t>(level)).title);
}

}  // namespace

CTableTexts::CTableTexts(CTableContext& context, CTableServices& table) : m_Context(context), m_Table(table) {}

// Returns until the scene root and the info font exist. Each drawn frame feeds the frame-rate
// sampler with the clock's tick count, which the admin frame-rate line later averages.
// Card-counter lines are drawn in both modes; in "ps_text" mode the table's seat texts replace the
// name lines and the information block.
void CTableTexts::DrawMatchPanel()
{
    CHgeData& hge = m_Context.hgeData;
    if (!hge.m_Root || !hge.m_InfoFont)
        return;
    m_FrameRate.FrameDrawn(m_Context.clock.GetTickCount());
    const Frame frame{*hge.m_InfoFont, static_cast<int>(hge.m_Root->GetWidth()),
                      static_cast<int>(hge.m_Root->GetHeight())};
    DrawCardCounterLines(frame);
    if (qnp::JsonString(m_Context.clientData.m_SeatColorTexts, "proto") == "ps_text") {
        m_Table.DrawSeatTexts();
        return;
    }
    DrawNameLines(frame);
    DrawInformationBlock(frame);
}

// The width the own-name bar reserves at its right for the two buttons. It is zero offline, when
// either button is missing, or when the info button is hidden. With the info button 40 wide and
// the save button 30, a hidden save button gives 18+40 = 58 and a visible one gives
// 18+trunc(1.5*40)+30 = 108.
float CTableTexts::OwnButtonsWidth() const
{
    const CHgeData& hge = m_Context.hgeData;
    const CHgeWindow* info = hge.m_Buttons[CHgeData::ButtonPlayerInfo];
    const CHgeWindow* saves = hge.m_Buttons[CHgeData::ButtonSaveList];
    if (!m_Context.clientData.m_Online || !info || !saves || !info->IsVisible())
        return 0;
    if (!saves->IsVisible())
        return NameToButtons + info->GetScreenWidth();
    return NameToButtons + std::trunc(ButtonStep * info->GetScreenWidth()) + saves->GetScreenWidth();
}

// The right limit for the own line is 4 pixels in from the right edge and, with a single bottom
// row, also 4 pixels left of the leftmost visible corner button. With W 800 and a corner button at
// x 700 the limit is 696; with two or more bottom rows the corner buttons are not considered and
// the limit stays 796.
float CTableTexts::BottomRowRightLimit(float width) const
{
    const CHgeData& hge = m_Context.hgeData;
    float limit = width - KeepClear;
    if (hge.m_BottomRows > 1)
        return limit;
    for (CHgeData::ButtonIndex index : BottomCornerButtons) {
        const CHgeWindow* button = hge.m_Buttons[index];
        if (button && button->IsVisible())
            limit = std::min(limit, button->GetScreenX() - KeepClear);
    }
    return limit;
}

// The leftmost x of the visible top-row buttons, or the full width when none is visible, so the
// top line may then use the whole row.
float CTableTexts::TopRowLeftEdge(float width) const
{
    const CHgeData& hge = m_Context.hgeData;
    float edge = width;
    for (CHgeData::ButtonIndex index : TopRowButtons) {
        const CHgeWindow* button = hge.m_Buttons[index];
        if (button && button->IsVisible())
            edge = std::min(edge, button->GetScreenX());
    }
    return edge;
}

// Measures all four seat lines, then places them. The own line is centred on the bottom edge and
// kept within its padding and limits, and the right seat's line runs upward along the right edge.
// The top line is centred and kept off the top buttons, and the left seat's line runs downward
// along the left edge. The rotated lines use their height as width.
CTableTexts::NameLayout CTableTexts::LayOutNameLines(GfxFont& font, int W, int H) const
{
    const CClientData& data = m_Context.clientData;
    NameLayout layout;
    for (int seat = 0; seat < Seats; ++seat)
        layout.sizes[seat] = font.MeasureText(data.m_SeatLines[seat]);
    const auto& sizes = layout.sizes;

    // The own line on the bottom row.
    float x = static_cast<float>((W - sizes[0].width) / 2);
    const bool online = data.m_Online;
    const float left = online ? NameBarOut : 0;
    const float buttons = OwnButtonsWidth();
    // Online, the bar reaches 8 pixels out on each side, and its right side must also hold the
    // buttons, whichever is wider.
    float right = online ? std::max<float>(NameBarOut, buttons) : 0;
    const float rightLimit = BottomRowRightLimit(static_cast<float>(W));
    // With several bottom rows and buttons wider than the bar's padding, a line that does not fit
    // moves the buttons up to the strip's top row and keeps only the 8 pixel padding. Example:
    // limit 796, own width 700, buttons 108 gives 8+700+108 = 816 > 792, so buttonsAbove is set
    // and right becomes 8.
    if (m_Context.hgeData.m_BottomRows > 1 && buttons > NameBarOut &&
        left + static_cast<float>(sizes[0].width) + right > rightLimit - KeepClear) {
        layout.buttonsAbove = true;
        right = NameBarOut;
    }
    // The line first moves left to end at the limit, then back right if it lost its left padding,
    // and the left bound wins. A width of 780 at W 800 is centred at 10 and ends at 798, past 796,
    // so x becomes 8; 8 minus the 8 pixel pad is under 4, so x ends at 12.
    if (x + static_cast<float>(sizes[0].width) + right > rightLimit)
        x = rightLimit - right - static_cast<float>(sizes[0].width);
    if (x - left < KeepClear)
        x = KeepClear + left;
    // The own line's top sits its height plus 5 pixels above the bottom edge.
    layout.places[0] = {static_cast<int>(x), H - sizes[0].height - EdgeGap};

    // The right seat's line is drawn upward, so its anchor is the bottom of the vertically centred
    // run, y = (H - width)/2 + width; x leaves the line's height plus 5 pixels from the right
    // edge.
    layout.places[1] = {W - EdgeGap - sizes[1].height, (H - sizes[1].width) / 2 + sizes[1].width};
    // The top line keeps clear of the top row's buttons.
    int topX = (W - sizes[2].width) / 2;
    const int topLimit = static_cast<int>(TopRowLeftEdge(static_cast<float>(W)) - KeepClear);
    // A centred top line that would come within 4 pixels of the top buttons is made to end there
    // instead, but it never starts left of 5 pixels.
    if (topX + sizes[2].width > topLimit)
        topX = std::max(EdgeGap, topLimit - sizes[2].width);
    layout.places[2] = {topX, EdgeGap};
    // The left seat's line is drawn downward from the top of its centred run; its rectangle in
    // NameLineRects spans from x minus the line's height to x.
    layout.places[3] = {EdgeGap + sizes[3].height, (H - sizes[3].width) / 2};
    return layout;
}

// Rectangles of the name lines in scene pixels: zero for empty lines, and all zero before the
// scene stands. A rotated line's rectangle swaps width and height, with seat 1 reaching up from
// its anchor and seat 3 reaching left of it. Online, the own rectangle is the name bar's, 8 pixels
// out on both sides, 2 above and 5 below.
std::array<CTableTexts::TextRect, 4> CTableTexts::NameLineRects() const
{
    std::array<TextRect, 4> rects{};
    const CHgeData& hge = m_Context.hgeData;
    if (!hge.m_Root || !hge.m_InfoFont)
        return rects;
    const int W = static_cast<int>(hge.m_Root->GetWidth());
    const int H = static_cast<int>(hge.m_Root->GetHeight());
    const NameLayout layout = LayOutNameLines(*hge.m_InfoFont, W, H);
    const auto& lines = m_Context.clientData.m_SeatLines;
    const auto f = [](int value) { return static_cast<float>(value); };
    for (int seat = 0; seat < Seats; ++seat) {
        if (lines[seat].empty())
            continue;
        const SceneSize size = layout.sizes[seat];
        const ScenePoint at = layout.places[seat];
        switch (seat) {
        case 0:
            rects[0] = m_Context.clientData.m_Online
                           ? TextRect{f(at.x - NameBarOut), f(at.y - NameBarUp), f(size.width + 2 * NameBarOut),
                                      f(size.height + NameBarTaller)}
                           : TextRect{f(at.x), f(at.y), f(size.width), f(size.height)};
            break;
        case 1: rects[1] = {f(at.x), f(at.y - size.width), f(size.height), f(size.width)}; break;
        case 2: rects[2] = {f(at.x), f(at.y), f(size.width), f(size.height)}; break;
        default: rects[3] = {f(at.x - size.height), f(at.y), f(size.height), f(size.width)}; break;
        }
    }
    return rects;
}

// Offline, the own line is drawn plainly; online, DrawOwnLineOnline draws it word by word and
// places the bar and buttons. Names are yellow during a challenge and white otherwise, unless play
// type 2 gives each line the room colour of the shown player's level.
void CTableTexts::DrawNameLines(const Frame& frame) const
{
    const CClientData& data = m_Context.clientData;
    const CPlayerList& players = m_Context.players;
    GfxFont& font = frame.font;
    const DWORD nameColour = players.IsInChallenge() ? Yellow : White;
    const int64_t ownLevel = players.ShownPlayer().m_GameData.m_Items[CGameData::Dw];
    // In play type 2 each line takes the room's colour of the own level; an
    // absent one (-1) is white.
    const auto colour = [&](int line) {
        if (data.m_PlayType != RoomPlayType)
            return nameColour;
        return static_cast<DWORD>(players.GetRoomColour(static_cast<int>(ownLevel), line));
    };
    const NameLayout layout = LayOutNameLines(font, frame.width, frame.height);
    const auto at = [&layout](int seat) {
        return std::pair{static_cast<float>(layout.places[seat].x), static_cast<float>(layout.places[seat].y)};
    };

    if (data.m_Online) {
        DrawOwnLineOnline(frame, layout.places[0].x, layout.places[0].y, layout.buttonsAbove);
    } else if (!data.m_SeatLines[0].empty()) {
        font.SetColor(colour(0));
        font.Draw(at(0).first, at(0).second, data.m_SeatLines[0]);
    }
    if (!data.m_SeatLines[1].empty()) {
        font.SetColor(colour(1));
        font.DrawUp(at(1).first, at(1).second, data.m_SeatLines[1]);
    }
    if (!data.m_SeatLines[2].empty()) {
        font.SetColor(colour(2));
        font.Draw(at(2).first, at(2).second, data.m_SeatLines[2]);
    }
    if (!data.m_SeatLines[3].empty()) {
        font.SetColor(colour(3));
        font.DrawDown(at(3).first, at(3).second, data.m_SeatLines[3]);
    }
}

// Sets the name bar to the rectangle NameLineRects reports, with its corner radius set to the
// truncated desktop scale but at least 1. The line is split at spaces with empty words dropped,
// and the words alternate yellow and white starting with yellow; each word but the last is drawn
// with a trailing space. For "A B^C" the words drawn are "A " in yellow and "B C" in white.
void CTableTexts::DrawOwnLineOnline(const Frame& frame, int x, int y, bool buttonsAbove) const
{
    const CClientData& data = m_Context.clientData;
    CHgeData& hge = m_Context.hgeData;
    GfxFont& font = frame.font;
    const SceneSize size = font.MeasureText(data.m_SeatLines[0]);
    if (CHgeWindow* bar = hge.m_Bars[NameBar]) {
        const float scale = hge.m_Desktop ? hge.m_Desktop->GetScale() : 1.0f;
        if (CHWAProgressHorizontal* progress = CHWAProgressHorizontal::FromWindow(bar))
            progress->SetCornerRadius(std::max(1, static_cast<int>(scale)));
        bar->SetRect(static_cast<float>(x - NameBarOut), static_cast<float>(y - NameBarUp),
                     static_cast<float>(size.width + 2 * NameBarOut), static_cast<float>(size.height + NameBarTaller));
    }
    std::vector<std::wstring> words;
    SplitStringW(data.m_SeatLines[0], L" ", words);
    RemoveEmptyStringsW(words);
    float pen = static_cast<float>(x);
    int tallest = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        // "^" joins two parts of one word: shown as a space, never split at.
        std::wstring word = ReplaceAllW(words[i], L"^", L" ");
        if (i + 1 < words.size())
            word += L' ';
        font.SetColor(i % 2 == 0 ? Yellow : White);
        font.Draw(pen, static_cast<float>(y), word);
        const SceneSize wordSize = font.MeasureText(word);
        pen += static_cast<float>(wordSize.width);
        tallest = std::max(tallest, wordSize.height);
    }
    // The info button follows 18 pixels after the last word, bottom-aligned with the tallest word,
    // and the save button comes 1.5 info-button widths further. With buttonsAbove, they start 4
    // pixels from the left and sit 4 pixels above the bottom that tablegeometry::CornerRowBottom
    // gives for the bottom rows.
    pen += NameToButtons;
    CHgeWindow* info = hge.m_Buttons[CHgeData::ButtonPlayerInfo];
    CHgeWindow* saves = hge.m_Buttons[CHgeData::ButtonSaveList];
    if (!info || !saves)
        return;
    float bottom = static_cast<float>(y + tallest);
    if (buttonsAbove) {
        // At the left of the strip's top row.
        pen = KeepClear;
        bottom = tablegeometry::CornerRowBottom(static_cast<float>(frame.height), hge.m_BottomRowHeight,
                                                hge.m_BottomRows) -
                 KeepClear;
    }
    info->SetPos(pen, bottom - info->GetScreenHeight());
    pen += std::trunc(ButtonStep * info->GetScreenWidth());
    saves->SetPos(pen, bottom - saves->GetScreenHeight());
}

// Builds the lines with y offsets from the block's top, each m + m/4 + 2 pixels below the last (a
// base size of 16 gives 22). Replay lines come first. Then, only for a valid level, come the
// in-table score or base score, the placement or level lines, or the room prop counts, and the
// card-counter line while a game runs. For an admin, frameRateTop marks where AddFrameRateLines
// later adds its lines.
CTableTexts::InfoBlock CTableTexts::InformationBlock() const
{
    const CClientData& data = m_Context.clientData;
    const CPlayerList& players = m_Context.players;
    const CHgeData& hge = m_Context.hgeData;
    const int m = hge.m_BaseFontSize;
    const int lineHeight = m + m / 4;
    InfoBlock block;
    int y = 0;
    const auto line = [&](std::wstring text) {
        block.lines.push_back({std::move(text), y});
        y += lineHeight + 2;
    };

    if (data.IsReplayMode()) {
        const CFPData& replay = data.m_Replay;
        line(FormatStringW(L"复盘: %I64d/%d", replay.m_ReplayPosition, static_cast<int>(replay.m_Plays.size())));
        line(FormatStringW(L"开始: %S", FormatTime(replay.m_StartTime)));
        line(FormatStringW(L"结束: %S", FormatTime(replay.m_Time)));
    }
    if (!IsLevelOf(players, players.ShownPlayer().m_GameData.m_Items[CGameData::Dw]))
        return block;

    if (players.InTable()) {
        // Two virtual scores show as a match score; otherwise the base score of the lowest ready
        // level shows, if that level's row has a title.
        if (players.m_VirtualJf.size() >= 2) {
            line(FormatStringW(L"比分：%I64d vs %I64d", players.m_VirtualJf[0], players.m_VirtualJf[1]));
        } else {
            // -1 (no ready user) is asked for as level 255.
            const qnp::CGameKavrelSingleLevel lowest =
                GetLevelInfo(players, static_cast<uint8_t>(players.LowestReadyLevel()));
            if (!lowest.title.empty())
                line(FormatStringW(L"底分：%d", lowest.basejf_self));
        }
    } else if (data.m_PlayType == LevelPlayType) {
        if (InPlacementMatch(data, players))
            AddPlacementLines(block, y);
        else
            AddLevelLines(block, y);
    } else if (data.m_PlayType == RoomPlayType) {
        const auto count = [&players](const char* key) {
            auto found = players.m_PropCounts.find(key);
            return found == players.m_PropCounts.end() ? 0 : found->second;
        };
        const auto visible = [&hge](CHgeData::ButtonIndex index) {
            return hge.m_Buttons[index] && hge.m_Buttons[index]->IsVisible();
        };
        // Gift and bought counts add up per prop, and a missing key counts 0; a count shows only
        // while it is positive and its button is visible.
        const int64_t redeal = static_cast<int64_t>(count("redeal_gift")) + count("redeal_buy");
        const int64_t swap = static_cast<int64_t>(count("swappai_gift")) + count("swappai_buy");
        if (visible(CHgeData::ButtonRedeal) && redeal > 0)
            line(FormatStringW(L"重发道具: %I64d", redeal));
        if (visible(CHgeData::ButtonSwapCards) && swap > 0)
            line(FormatStringW(L"换牌道具: %I64d", swap));
    }

    // This line needs a game in progress and either counter time or counter rounds above zero.
    if (data.m_GameState == GamePlaying && (data.m_CardCounterRound > 0 || data.m_CardCounterTime > 0))
        line(tabletexts::CardCounterText(data.m_CardCounterTime, data.m_CardCounterRound));
    if (players.IsSelfAdmin())
        block.frameRateTop = y;
    return block;
}

// The rectangles of the information lines, frame-rate lines included, measured from the info text
// origin. The result is empty before the scene stands and in "ps_text" mode, matching what
// DrawMatchPanel draws.
std::vector<CTableTexts::TextRect> CTableTexts::InformationLineRects() const
{
    std::vector<TextRect> rects;
    const CHgeData& hge = m_Context.hgeData;
    if (!hge.m_Root || !hge.m_InfoFont || qnp::JsonString(m_Context.clientData.m_SeatColorTexts, "proto") == "ps_text")
        return rects;
    InfoBlock block = InformationBlock();
    AddFrameRateLines(block);
    for (const InfoLine& line : block.lines) {
        const SceneSize size = hge.m_InfoFont->MeasureText(line.text);
        rects.push_back({static_cast<float>(hge.m_InfoTextX), static_cast<float>(hge.m_InfoTextY + line.top),
                         static_cast<float>(size.width), static_cast<float>(size.height)});
    }
    return rects;
}

// All lines are drawn in white. The bars and tips are placed only when widgetsRow is non-negative,
// which AddLevelLines sets.
void CTableTexts::DrawInformationBlock(const Frame& frame) const
{
    const CHgeData& hge = m_Context.hgeData;
    InfoBlock block = InformationBlock();
    AddFrameRateLines(block);
    frame.font.SetColor(White);
    for (const InfoLine& line : block.lines)
        frame.font.Draw(static_cast<float>(hge.m_InfoTextX), static_cast<float>(hge.m_InfoTextY + line.top), line.text);
    if (block.widgetsRow >= 0)
        PlaceLevelWidgets(frame, hge.m_InfoTextY + block.widgetsRow);
}

// Two placement lines. The first gives the round count: 3 rounds show as 3 while idle and as 4
// during a game. The second gives the score with the title of the level that score reaches,
// clamped to 0..m_MaxLevel.
void CTableTexts::AddPlacementLines(InfoBlock& block, int& y) const
{
    const CClientData& data = m_Context.clientData;
    const CPlayerList& players = m_Context.players;
    const int m = m_Context.hgeData.m_BaseFontSize;
    const int lineHeight = m + m / 4;
    const int score = PlacementScore(data, players);
    const int reached = PlacementDwForScore(ShownPlacement(data, players), score);
    const int level = std::clamp(reached, 0, std::max(0, players.m_MaxLevel));
    const int rounds = PlacementRounds(data, players);
    block.lines.push_back({data.m_GameState == GameIdle ? FormatStringW(L"定级赛: 已 %d 局", rounds)
                                                        : FormatStringW(L"定级赛: 第 %d 局", rounds + 1),
                           y});
    y += lineHeight + 2;
    block.lines.push_back({FormatStringW(L"已得分: %d分[%s]", score, LevelTitle(players, level)), y});
    y += lineHeight + 2;
}

// The title names the current level, or the next one during a challenge. Outside a challenge, the
// score line against the level's score_up follows, drawn 2 pixels lower with a step of 4 extra
// pixels, and then the base-score line. widgetsRow lies just below the score line, so the
// base-score line shares its row with the bars.
void CTableTexts::AddLevelLines(InfoBlock& block, int& y) const
{
    const CClientData& data = m_Context.clientData;
    const CPlayerList& players = m_Context.players;
    const int m = m_Context.hgeData.m_BaseFontSize;
    const int lineHeight = m + m / 4;
    const int64_t level = players.ShownPlayer().m_GameData.m_Items[CGameData::Dw];
    // The reduction applies only to levels 4 through 9, by the client's m_LevelOffset; level 6
    // with an offset of 2 reads its base score from level 4's row.
    const int64_t reduction = level >= ReductionFrom && level <= ReductionTo ? data.m_LevelOffset : 0;
    const bool challenge = players.IsInChallenge();

    std::wstring title = challenge ? FormatStringW(L"%s: %s", L"挑战赛", LevelTitle(players, level + 1))
                                   : FormatStringW(L"%s: %s", L"积分赛", LevelTitle(players, level));
    if (!challenge && reduction > 0)
        title += FormatStringW(L"(智能降%I64d级)", reduction);
    block.lines.push_back({std::move(title), y});
    y += lineHeight + 2;
    if (!challenge) {
        const qnp::CGameKavrelSingleLevel record = GetLevelInfo(players, static_cast<uint8_t>(level));
        block.lines.push_back(
            {FormatStringW(L"积分: %I64d/%d", players.ShownPlayer().m_GameData.m_Items[CGameData::Jf],
                           record.score_up),
             y + 2});
        y += lineHeight + 4;
    }
    // The bars and tips that go with these lines.
    block.widgetsRow = y;
    if (!challenge) {
        const qnp::CGameKavrelSingleLevel base = GetLevelInfo(players, static_cast<uint8_t>(level - reduction));
        // Equal own and adversary base scores show once, otherwise as own:adversary.
        block.lines.push_back({base.basejf_self == base.basejf_adversary
                                   ? FormatStringW(L"底分: %d", base.basejf_self)
                                   : FormatStringW(L"底分: %d:%d", base.basejf_self, base.basejf_adversary),
                               y});
        y += lineHeight + 2;
    }
}

// Places the own seat bar 3 base sizes right of the info x, with the bottom of its image at the
// row plus m. The two challenge bars are 8m wide and 1.3m high, stacked at the bottom-left with
// the info x as their margin. With H 600, m 16 and x 10 the bar height is 20, the own bar sits at
// 570 and the adversary's at 540.
void CTableTexts::PlaceLevelWidgets(const Frame& frame, int row) const
{
    CHgeData& hge = m_Context.hgeData;
    const int m = hge.m_BaseFontSize;
    const bool challenge = m_Context.players.IsInChallenge();
    CHgeWindow* ownBar = hge.m_SeatBars[0];
    const CHWAProgress* ownProgress = CHWAProgress::FromWindow(ownBar);
    const int imageHeight = ownProgress ? ownProgress->GetImageHeight() : 0;
    const int x = hge.m_InfoTextX;
    const float barX = static_cast<float>(x + OwnBarIndent * m);
    const float barY = static_cast<float>(row + m - imageHeight);
    if (ownBar)
        ownBar->SetPos(barX, barY);
    // The challenge bars at the bottom-left corner, as far from the edges.
    const int barHeight = static_cast<int>(ChallengeBarHeight * static_cast<float>(m));
    const int H = frame.height;
    const std::array<std::pair<Bar, int>, 2> challengeBars = {
        {{OwnChallengeBar, H - barHeight - x}, {AdversaryChallengeBar, H - 2 * barHeight - 2 * x}}};
    for (const auto& [index, top] : challengeBars) {
        CHgeWindow* bar = hge.m_Bars[index];
        if (!bar)
            continue;
        bar->SetRect(static_cast<float>(x), static_cast<float>(top), static_cast<float>(ChallengeBarWidth * m),
                     static_cast<float>(barHeight));
        if (CHWAProgressHorizontal* progress = CHWAProgressHorizontal::FromWindow(bar))
            progress->SetFontSize(m);
    }
    if (!ownBar)
        return;
    // During a challenge, the adversary's seat bar takes the own bar's spot, and the challenge
    // score tip sits 4 pixels lower than the plain score tip used otherwise; both tips sit at the
    // own bar's right edge.
    if (challenge) {
        if (CHgeWindow* adversaryBar = hge.m_SeatBars[1])
            adversaryBar->SetPos(barX, barY);
        if (CHgeWindow* tip = hge.m_TipPictures[ChallengeScoreTip])
            tip->SetPos(ownBar->GetScreenRight(),
                        ownBar->GetScreenY() + static_cast<float>(imageHeight + ChallengeTipBelow));
    } else if (CHgeWindow* tip = hge.m_TipPictures[ScoreTip]) {
        tip->SetPos(ownBar->GetScreenRight(), ownBar->GetScreenY() + static_cast<float>(imageHeight));
    }
}

// Adds the frame-rate and latency lines from frameRateTop down, each only when its value is
// positive; nothing is added unless frameRateTop is non-negative, which InformationBlock sets for
// an admin.
void CTableTexts::AddFrameRateLines(InfoBlock& block) const
{
    if (block.frameRateTop < 0)
        return;
    int y = block.frameRateTop;
    const int m = m_Context.hgeData.m_BaseFontSize;
    const int lineHeight = m + m / 4;
    const double averageFrameTime = m_FrameRate.AverageFrameTime();
    if (averageFrameTime > 0) {
        block.lines.push_back(
            {FormatStringW(L"帧率: %dfps", tabletexts::ShownFramesPerSecond(averageFrameTime)), y});
        y += lineHeight + 2;
    }
    if (m_Context.clientData.m_PlayLatency > 0) {
        block.lines.push_back({FormatStringW(L"延迟: %dms", m_Context.clientData.m_PlayLatency), y});
        y += lineHeight + 2;
    }
}
