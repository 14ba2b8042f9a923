/*
 * Turns a hand-result message into the result box over the table, the shown player's new figures,
 * a lobby chat summary and an auto-start timer. RegisterWith routes the message to OnGameResult,
 * which checks and reads it and hands it to ShowResult. ShowResult first derives the situation
 * flags, then writes the title, the body blocks and the closing sentence, stores the figures,
 * fades the table's windows in and ends the game. m_TextSize is taken from the table once per
 * result and read by every AddTitle and AddBody call after that, so it must be set before the
 * first text is added.
 */
#include "client/main/CHandResult.h"

#include "client/main/CClientData.h"
#include "client/main/CPacketSwitch.h"
#include "client/main/CPlayerList.h"
#include "client/main/ILobbyServices.h"
#include "client/main/ITableServices.h"
#include "client/main/LevelTables.h"
#include "client/main/MainWindowTimers.h"
#include "client/main/PlacementMatch.h"
#include "platform/net/IClientSocket.h"
#include "qnp/messages_game.h"
#include "util/format.h"
#include "util/runtime_rand.h"
#include "util/textconv.h"

#include <algorithm>

namespace {

using BoxFont = ITableServices::BoxFont;

constexpr int SmoothAbove = 16;
constexpr int BodyCentred = 1;
constexpr UINT AutoStartMinimumMs = 2000;
constexpr int AutoStartSpreadMs = 2000;

// The low 32 bits, signed, as the box and the chat print them with %d.
int32_t Low32(int64_t value)
{
    // Example: 0x100000005 gives 5 and 0xFFFFFFFF gives -1, so a value that does not fit in 32
    // bits prints its low part rather than failing.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

}  // namespace

CHandResult::CHandResult(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby,
                         IMainWindowTimerHost& timers)
    : m_Data(data), m_Players(players), m_Table(table), m_Lobby(lobby), m_Timers(timers)
{
}

void CHandResult::RegisterWith(CPacketSwitch& packetSwitch)
{
    packetSwitch.Register(qnp::PID_GAME_KAVREL_RESULT, [this](IClientSocket* connection, qnp::bistream& body) {
        OnGameResult(connection, body);
    });
}

void CHandResult::OnGameResult(IClientSocket* connection, qnp::bistream& body)
{
    qnp::CGameKavrelResult result;
    // A null connection skips the permission check; a refused message is dropped before its body
    // is read, so nothing is shown.
    if (connection && !connection->IsProtocolAllowed(result))
        return;
    result.read(body);
    ShowResult(result);
}

void CHandResult::AddTitle(const std::wstring& text)
{
    // Differs from AddBody only in the font slot and the bold flag; smoothing switches on at size
    // 17, since the test is strictly above 16.
    m_Table.AddBoxText(BoxFont::Title, text, Black, m_TextSize, true, false, m_TextSize > SmoothAbove, Face);
}

void CHandResult::AddBody(const std::wstring& text, uint32_t colour)
{
    m_Table.AddBoxText(BoxFont::Body, text, colour, m_TextSize, false, false, m_TextSize > SmoothAbove, Face);
}

void CHandResult::AddSpacerLine()
{
    m_Table.NewBoxLine(BoxFont::Body);
    m_Table.AddBoxText(BoxFont::Body, L" ", SpacerColour, SpacerSize, false, false, false, Face);
    m_Table.NewBoxLine(BoxFont::Body);
}

bool CHandResult::HoldsLevel(int64_t level) const
{
    // The 0..255 check keeps the uint8_t casts in LevelTitle and in the challenge test from
    // wrapping: without it, level 256 would read as level 0.
    return level >= 0 && level <= 255 && m_Players.m_Levels.count(static_cast<int>(level)) != 0;
}

std::wstring CHandResult::LevelTitle(int64_t level) const
{
    if (!HoldsLevel(level))
        return {};
    return Utf8ToWide(GetLevelInfo(m_Players, static_cast<uint8_t>(level)).title);
}

void CHandResult::ShowResult(const qnp::CGameKavrelResult& result)
{
    // The low byte says whether the challenge goes on, and the next byte whether this is a
    // challenge hand. For example, 0x0100 is the last hand of a challenge and 0x0101 one with more
    // hands to come.
    const bool goesOn = (result.challenge & 0xFF) != 0;
    const bool challengeHand = ((result.challenge >> 8) & 0xFF) != 0;
    const bool won = result.won == 1;
    const int kind = result.resultKind;
    const int64_t base = result.scoreChange;
    // Wraps instead of overflowing on a hostile base.
    const int64_t delta = static_cast<int64_t>(static_cast<uint64_t>(base) * static_cast<uint64_t>(kind));
    // A watcher is shown the watched player's hand, with that player's match.
    const bool watching = m_Players.m_MasterUid > CPlayerList::WatchedUidAbove;
    const CPlacementSettings& match = ShownPlacement(m_Data, m_Players);
    const int initJf = match.m_InitJf;
    const uint32_t placementFloor = static_cast<uint32_t>(initJf) - 50u;
    // Example: initJf 1000 gives a floor of 950, and counters of 980 and 990 before the hand make
    // it a placement hand; initJf 0 never does.
    const bool placement = initJf > 0 && placementFloor < result.info[2] && placementFloor < result.info[3];
    const int32_t adversaryAfter = Low32(result.seatValue[3]);
    // The adversary counter after the hand, measured below initJf within 50: with initJf 1000, 970
    // after gives 30, while 950 or less, or more than 1000, gives 0.
    const int placementScore =
        (adversaryAfter > static_cast<int64_t>(initJf) - 50 && adversaryAfter <= initJf) ? initJf - adversaryAfter : 0;
    // Counts games from the counter before the hand: initJf 1000 and 980 give game 21, which the
    // title shows only while the match has at least 21 rounds.
    const int32_t gameNumber = static_cast<int32_t>(static_cast<uint32_t>(initJf) - result.info[2] + 1u);
    std::wstring kindText = L"平扣和";
    // Any kind other than 1 or 2 keeps the draw text.
    if (kind == 1)
        kindText = won ? L"单扣胜" : L"单扣负";
    else if (kind == 2)
        kindText = won ? L"za胜" : L"za负";

    // Read before anything is added, because AddTitle and AddBody size their text from it.
    m_TextSize = m_Table.GetBoxTextSize();
    m_Table.SetTitleGap(m_TextSize);
    m_Table.ClearBoxText(BoxFont::Title);
    if (placement) {
        if (gameNumber >= 1 && match.m_RoundCount >= gameNumber)
            AddTitle(FormatStringW(L"定级赛第%d局结果", gameNumber));
        else
            AddTitle(L"定级赛对局结果");
    } else {
        AddTitle(challengeHand ? L"挑战对局结果" : L"对局结果");
    }

    m_Table.ClearBoxText(BoxFont::Body);
    m_Table.SetBoxTextAlign(BoxFont::Body, BodyCentred);
    // A placement draw gets a fixed zero-points line instead of the kind text.
    AddBody(placement && kind == 0 ? L"平扣和(得分+0)" : kindText, Black);
    if (kind != 0) {
        // delta is base times kind, so base 10 on a kind-2 hand shows 20; only the low 32 bits are
        // printed.
        const int32_t points = Low32(delta);
        std::wstring text;
        // In a placement challenge hand, points count only on a win. In another challenge hand the
        // points are charged to the losing side, and an ordinary hand just signs them.
        if (challengeHand && placement)
            text = won ? FormatStringW(L"(得分+%d)", points) : std::wstring(L"(得分+0)");
        else if (challengeHand)
            text = FormatStringW(won ? L"(对手-%d)" : L"(本方-%d)", points);
        else
            text = FormatStringW(won ? L"(+%d)" : L"(-%d)", points);
        AddBody(text, won ? Blue : Red);
        m_Table.SetResultFontColor(won ? WinFontColour : LossFontColour);
    }

    if (placement) {
        if (placementScore > 0) {
            AddSpacerLine();
            // The placement score maps to a level, clamped to 0..m_MaxLevel; a level the table
            // does not hold prints an empty title.
            int level = PlacementDwForScore(match, placementScore);
            level = std::min(std::max(level, 0), m_Players.m_MaxLevel);
            AddBody(FormatStringW(L"已得分: %d分[%s]", placementScore, LevelTitle(level)), Black);
        }
    } else if (result.extra > 0) {
        AddSpacerLine();
        // extra keeps the energy above the low byte and the training in it: 515 gives energy 2 and
        // training 3.
        const int64_t energy = result.extra / 256;
        const int training = static_cast<int>(result.extra % 256);
        if (energy > 0) {
            AddBody(m_Data.m_EnergyWord, Black);
            AddBody(FormatStringW(L"+%I64d", energy), Blue);
        }
        if (training > 0) {
            // The leading full-width spaces separate the training segment from the energy segment
            // on the same line.
            AddBody(energy > 0 ? L"　　修炼" : L"修炼", Black);
            AddBody(FormatStringW(L"+%d", training), Blue);
        }
    }
    AddSpacerLine();

    bool cup = false;
    const int64_t levelAfter = result.seatValue[1];
    if (kind == 0) {
        AddBody(L"双方打平了", Black);
    } else {
        m_Table.SetResultFontScale(1.0f);
        // The last hand of a challenge: a placement hand or a win earns the cup and names the
        // level now held, but only when the table has that level.
        if (challengeHand && !goesOn) {
            if (placement || won) {
                cup = true;
                AddBody(placement ? L"定级赛结束, 您已定级 " : L"挑战成功, 您已晋级 ", Black);
                if (HoldsLevel(levelAfter))
                    AddBody(LevelTitle(levelAfter), Blue);
            } else {
                AddBody(L"您输了，挑战失败", Black);
            }
        } else if (challengeHand) {
            AddBody(won ? L"恭喜您获得了胜利" : L"您输了，请继续努力", Black);
        } else if (static_cast<int64_t>(result.info[1]) == levelAfter) {
            if (won) {
                if (!watching && HoldsLevel(levelAfter) &&
                    GetLevelInfo(m_Players, static_cast<uint8_t>(levelAfter)).score_up <= result.seatValue[0])
                    m_Data.m_ChallengeQualified = true;
                AddBody(L"恭喜您获得了胜利", Black);
            } else {
                AddBody(L"您输了，请继续努力", Black);
            }
        } else {
            // Level changed: after a win it went up, after a loss it went down.
            AddBody(won ? L"恭喜您升级了" : L"您被降级了，请继续努力", Black);
        }
    }

    // The figures are the shown player's: a watcher's own stay as they are.
    if (CPlayer* shown = watching ? m_Players.FindPlayer(m_Players.m_MasterUid) : m_Players.m_Self) {
        // The four seat values land in points, level and the two challenge counters, in that
        // order; a watched player missing from the list gets nothing written.
        CGameData& after = shown->m_GameData;
        after.m_Items[CGameData::Jf] = result.seatValue[0];
        after.m_Items[CGameData::Dw] = result.seatValue[1];
        after.m_Items[CGameData::ChallengeSelf] = result.seatValue[2];
        after.m_Items[CGameData::ChallengeAdversary] = result.seatValue[3];
    }

    // Only the challenge-finished branch above sets the cup; every other result hides it.
    m_Table.ShowCup(cup);
    m_Table.SetVisible(BoxWindow, true);
    m_Table.FadeIn(BoxWindow, 1.0f);
    m_Table.FadeIn(StartButton, 1.0f);
    m_Table.FadeIn(ChallengeButton, 1.0f);
    m_Table.EndGame();

    // Everything below belongs to the own player, so a watcher gets neither the chat summary nor
    // the auto-start.
    if (watching)
        return;
    if (!placement) {
        std::wstring summary;
        if (kind != 0) {
            summary = L"\n结果: " + kindText + L"\n" + FormatStringW(L"底分: %I64d\n", base);
            if (won)
                summary += FormatStringW(challengeHand ? L"得分: 对手-%I64d\n" : L"得分: +%I64d\n", delta);
            else
                summary += FormatStringW(L"得分: -%I64d\n", delta);
            // Read after the figures were stored above, so this is the total after the hand; a
            // negative total is left out of the summary.
            const int32_t points = Low32(m_Players.m_Self->m_GameData.m_Items[CGameData::Jf]);
            if (!challengeHand && points >= 0)
                summary += FormatStringW(L"积分: %d\n", points);
            summary += won ? L"恭喜您获得了胜利！\n" : L"您输了，请继续努力！\n";
        } else {
            summary = L"\n本局双方打平。\n";
        }
        m_Lobby.AppendRichText(RichEdit::reChatLobby, ChatColour, summary, false, false, false, false);
    }

    // The delay is 2000 plus the random value modulo 2000: a random 4321 gives 2000 + 321 = 2321
    // ms, and the range is 2000..3999 ms.
    if (m_Data.m_AutoStart)
        m_Timers.SetTimer(TIMER_AUTOSTART, AutoStartMinimumMs + static_cast<UINT>(WinRand() % AutoStartSpreadMs));
}
