/*
 * Builds the texts of the four seats and fills the scene's score bars and cards-left counters.
 * UpdatePlayerInfo takes the shown player's level, then lets UpdateOwnSeat write seat 0 and the
 * bars and return the partner and adversary AI levels, which UpdateOtherSeats uses for the
 * computer seats. It then writes the card-counter lines and finally appends each visible hand's
 * card count. In replay mode the seat lines are only the record's names plus the counts. The
 * 64-bit statistics are clamped to int before they reach the bar widgets.
 */
#include "client/table/CTablePlayerInfo.h"

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/LevelTables.h"
#include "client/main/PlacementMatch.h"
#include "client/table/CTableServices.h"
#include "client/table/TableTexts.h"
#include "qnp/json_helpers.h"
#include "rules/card_codes.h"
#include "scene/CHWAProgress.h"
#include "scene/CHWAProgressHorizontal.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"
#include "util/format.h"
#include "util/textconv.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

constexpr int GameIdle = 0;
constexpr int RoomPlayType = 2;
constexpr int Seats = CHgeData::Seats;
// The AI reduction applies above level 3 up to level 9.
constexpr int64_t ReductionAbove = 3;
constexpr int64_t ReductionTo = 9;
constexpr int64_t NoSeatedLevel = 99999;
// Card counter 1 fills the own remaining cards, 2 also what each other seat
// played.
constexpr int CardCounterAll = 2;

enum TipPicture { ChallengeScoreTip = 1, ScoreTip = 2 };
enum Bar { NameBar = 0, OwnChallengeBar = 2, AdversaryChallengeBar = 3 };

// Clamps to the int range rather than wrapping, e.g. 5000000000 becomes 2147483647.
int ToInt(int64_t value)
{
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void SetBar(CHgeWindow* window, uint32_t textColour, int64_t value, int64_t maximum, const std::wstring& text)
{
    // A window that is not a progress bar, or no window at all, is left unchanged.
    if (CHWAProgress* bar = CHWAProgress::FromWindow(window)) {
        bar->SetTextColor(static_cast<int>(textColour));
        bar->SetMax(ToInt(maximum));
        bar->SetValue(ToInt(value));
        bar->SetText(text);
    }
}

void SetLineBar(CHgeWindow* window, int64_t maximum, int64_t value, const std::wstring* text)
{
    if (CHWAProgressHorizontal* bar = CHWAProgressHorizontal::FromWindow(window)) {
        bar->SetProgress(ToInt(maximum), ToInt(value), true);
        // A null text keeps whatever the bar already shows; the name bar is updated this way.
        if (text)
            bar->SetText(*text);
    }
}

}  // namespace

CTablePlayerInfo::CTablePlayerInfo(CTableContext& context, CTableServices& table)
    : m_Context(context), m_Table(table)
{
}

std::wstring CTablePlayerInfo::GetLevelTitle(int64_t level) const
{
    return tabletexts::GetLevelTitle(m_Context.players, level);
}

void CTablePlayerInfo::UpdatePlayerInfo()
{
    CClientData& data = m_Context.clientData;
    CPlayerList& players = m_Context.players;
    // The bottom seat is the shown player's: the watched one's figures while
    // another player is watched, never the own ones.
    const bool hasSelf = players.m_Self != players.m_DefaultSelf.get();
    const int64_t level = hasSelf ? players.ShownPlayer().m_GameData.m_Items[CGameData::Dw] : -1;

    if (data.IsReplayMode()) {
        // The names are copied fresh on each call, so the counts appended by UpdateCardsLeft do
        // not pile up.
        data.m_SeatLines = data.m_Replay.m_Names;
        UpdateCardsLeft();
        return;
    }
    // A level above the highest known one, below the int range or missing from the level table
    // leaves every seat line, bar and counter text as it was.
    if (players.m_MaxLevel < level || level < std::numeric_limits<int>::min() ||
        players.m_Levels.count(static_cast<int>(level)) == 0)
        return;

    int partnerAi = 0;
    int adversaryAi = 0;
    UpdateOwnSeat(level, partnerAi, adversaryAi);
    UpdateOtherSeats(level, partnerAi, adversaryAi);

    // The counter lines are emptied first, so turning the card counter off clears texts drawn
    // earlier.
    for (std::wstring& text : data.m_SeatLines2)
        text.clear();
    if (data.m_CardCounterValue != 0)
        data.m_SeatLines2[0] = m_Table.RemainingCardsText();
    if (data.m_CardCounterValue == CardCounterAll) {
        for (int seat = 1; seat < Seats; ++seat)
            data.m_SeatLines2[seat] = m_Table.PlayedCardsText(seat);
    }
    // This runs last because it appends to the seat lines that the calls above have just
    // rewritten.
    UpdateCardsLeft();
}

void CTablePlayerInfo::UpdateOwnSeat(int64_t level, int& partnerAi, int& adversaryAi)
{
    CClientData& data = m_Context.clientData;
    CPlayerList& players = m_Context.players;
    CHgeData& hge = m_Context.hgeData;
    CPlayer& shown = players.ShownPlayer();
    const CGameData& own = shown.m_GameData;
    const int64_t points = own.m_Items[CGameData::Jf];
    const std::wstring title = GetLevelTitle(level);

    if (data.m_Online) {
        // Inside a match the overall active value is shown, otherwise the monthly one.
        const int64_t active = players.m_MatchId > 0 ? own.m_Items[CGameData::Active] : own.m_Items[CGameData::ActiveMonth];
        data.m_SeatLines[0] = FormatStringW(L"%s %s%I64d分 %s:%I64d 月修炼:%s%s", shown.ShowName(), title,
                                            points, data.m_EnergyWord, own.m_Items[CGameData::Energy],
                                            FormatStringW(L"%I64d", active),
                                            FormatStringW(L" 月积分:%I64d", own.m_Items[CGameData::JfMonth]));
    } else {
        data.m_SeatLines[0] = FormatStringW(L"%s%I64d分", title, points);
    }

    // The challenge button's tip is UpdateButtons' own: hiding it here, after
    // UpdateButtons has placed it, would keep it hidden for good.
    for (TipPicture tip : {ChallengeScoreTip, ScoreTip}) {
        if (CHgeWindow* picture = hge.m_TipPictures[tip])
            picture->SetVisible(false);
    }

    const qnp::CGameKavrelSingleLevel record = GetLevelInfo(players, static_cast<uint8_t>(level));
    if (players.IsInChallenge()) {
        const int64_t ownScore = own.m_Items[CGameData::ChallengeSelf];
        const int64_t adversaryScore = own.m_Items[CGameData::ChallengeAdversary];
        // Both challenge bars share one maximum, the larger of the two target scores, so their
        // lengths can be compared.
        const int64_t maximum = std::max(record.challenge_jf_self, record.challenge_jf_adversary);
        SetBar(hge.m_SeatBars[0], ChallengeTextColour, ownScore, maximum, FormatStringW(L"%I64d 分", ownScore));
        SetBar(hge.m_SeatBars[1], ChallengeTextColour, adversaryScore, maximum,
               FormatStringW(L"%I64d 分", adversaryScore));
        const std::wstring ownText = FormatStringW(L"本方 %I64d 分", ownScore);
        const std::wstring adversaryText = FormatStringW(L"对手 %I64d 分", adversaryScore);
        SetLineBar(hge.m_Bars[OwnChallengeBar], maximum, ownScore, &ownText);
        SetLineBar(hge.m_Bars[AdversaryChallengeBar], maximum, adversaryScore, &adversaryText);
        partnerAi = record.challenge_ai_self;
        adversaryAi = record.challenge_ai_adversary;
        return;
    }
    // The reduction applies only for levels 4 to 9. For example, level 5 with a level offset of 2
    // takes the adversaries' AI level from level 3's record, while the partner's still comes from
    // level 5.
    const int64_t reduction = level > ReductionAbove && level <= ReductionTo ? data.m_LevelOffset : 0;
    partnerAi = record.ai_self;
    adversaryAi = GetLevelInfo(players, static_cast<uint8_t>(level - reduction)).ai_adversary;
    // Below the top level the bar shows the points against the points needed to rise, e.g.
    // "120/300 分"; at the top level only the points.
    const std::wstring barText = level < players.m_MaxLevel ? FormatStringW(L"%I64d/%d 分", points, record.score_up)
                                                            : FormatStringW(L"%I64d 分", points);
    SetBar(hge.m_SeatBars[0], ScoreTextColour, points, record.score_up, barText);
    SetLineBar(hge.m_Bars[NameBar], record.score_up, points, nullptr);
}

std::wstring CTablePlayerInfo::ComputerSeatText(int aiLevel) const
{
    // The title is that of the level below the AI level: AI level 4 shows level 3's title.
    return FormatStringW(L"%s(牌力:%d)", GetLevelTitle(static_cast<int64_t>(aiLevel) - 1),
                         m_Context.clientData.GetAiPower(aiLevel));
}

void CTablePlayerInfo::UpdateOtherSeats(int64_t level, int partnerAi, int adversaryAi)
{
    CClientData& data = m_Context.clientData;
    const CPlayerList& players = m_Context.players;
    std::array<std::wstring, Seats>& lines = data.m_SeatLines;

    if (players.InTable()) {
        std::array<Json::Value, Seats> records;
        std::array<bool, Seats> seated{};
        // The lowest level among the seated users picks the AI names in room play; with nobody
        // seated it stays 99999.
        int64_t lowest = NoSeatedLevel;
        for (int seat = 0; seat < Seats; ++seat) {
            // A seat counts as taken only if it has a uid and the user's record could be read;
            // otherwise it is handled like an empty seat.
            seated[seat] = players.m_SeatUid[seat] != 0 && players.GetTableUser(players.m_SeatUid[seat], records[seat]);
            if (seated[seat])
                lowest = std::min(lowest, qnp::JsonInt64(records[seat], "dw", 0));
        }
        for (int seat = 0; seat < Seats; ++seat) {
            lines[seat].clear();
            const int aiLevel = players.m_SeatAiLevel[seat];
            if (seated[seat]) {
                const Json::Value& record = records[seat];
                const int64_t userLevel = qnp::JsonInt64(record, "dw", 0);
                // Only levels 0 to 255 fit the level table's index; any other level shows no
                // title.
                const std::string title =
                    userLevel >= 0 && userLevel <= 255 ? GetLevelInfo(players, static_cast<uint8_t>(userLevel)).title
                                                       : std::string();
                lines[seat] = Utf8ToWide(FormatString("%s %s%I64d", qnp::JsonString(record, "name"), title,
                                                      qnp::JsonInt64(record, "jf", 0))) +
                              L"分";
                // A seated user with an AI level also gets that AI's card power after the points.
                if (aiLevel > 0)
                    lines[seat] += FormatStringW(L" (AI牌力:%d)", data.GetAiPower(aiLevel));
            } else if (aiLevel > 0) {
                lines[seat] = data.m_PlayType == RoomPlayType
                                  ? players.GetAiName(ToInt(lowest), seat) +
                                        FormatStringW(L"(牌力:%d)", data.GetAiPower(aiLevel))
                                  : ComputerSeatText(aiLevel);
            }
        }
        return;
    }
    // Outside a table the other seats are computer seats, chosen by room play, a placement match,
    // or otherwise the AI levels from UpdateOwnSeat.
    if (data.m_PlayType == RoomPlayType) {
        for (int seat = 1; seat < Seats; ++seat)
            lines[seat] = players.GetAiName(ToInt(level), seat) +
                          FormatStringW(L"(牌力:%d)", data.GetAiPower(players.GetAiLevel(ToInt(level), seat)));
        return;
    }
    if (InPlacementMatch(data, players)) {
        for (int seat = 1; seat < Seats; ++seat)
            lines[seat] = L"定级师";
        return;
    }
    // Seat 2 is the partner; seats 1 and 3 are both adversaries and share one text.
    lines[2] = ComputerSeatText(partnerAi);
    lines[1] = ComputerSeatText(adversaryAi);
    lines[3] = lines[1];
}

void CTablePlayerInfo::UpdateCardsLeft()
{
    CClientData& data = m_Context.clientData;
    // In the idle state neither the counters nor the seat texts are touched.
    if (data.m_GameState == GameIdle)
        return;
    for (int seat = 0; seat < Seats; ++seat) {
        const CClientData::CardRow& hand = data.m_Hands[seat];
        CHgeWindow* counter = m_Context.hgeData.m_CardsLeft[seat];
        // A hand holding a hidden card shows the counter window instead of a count in the text.
        if (HasHiddenCard(hand.data(), CClientData::SEAT_CARDS)) {
            if (counter)
                counter->SetVisible(true);
            continue;
        }
        if (counter)
            counter->SetVisible(false);
        const int count = CountCards(hand.data(), CClientData::SEAT_CARDS);
        // An empty hand adds nothing; three cards add " (3)".
        if (count > 0)
            data.m_SeatLines[seat] += FormatStringW(L" (%d)", count);
    }
}
