/*
 * Carries out the start, challenge and resign commands. Each reads the own player's game items
 * (level, score, win, loss and draw counts) and the scene's start and challenge buttons, may run a
 * web page or a message box through the lobby, and then sends at most one qnp::CGameClientStart
 * through CTableServices::SendGameMsg. StartGame chooses between a direct send, the placement page
 * and the promotion-challenge page. Challenge runs its own page and then goes back through
 * CTableServices::StartGame, so the chosen option passes StartGame's checks as well. Resign asks
 * for a yes first.
 */
#include "client/table/CTableStartCommands.h"

#include "client/main/CClientData.h"
#include "client/main/CGameData.h"
#include "client/main/CPlayerList.h"
#include "client/main/ILobbyServices.h"
#include "client/main/PlacementMatch.h"
#include "client/table/CTableGameFlow.h"
#include "client/table/CTableServices.h"
#include "client/table/ChallengePage.h"
#include "platform/core/messagebox_style.h"
#include "qnp/messages_game.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"
#include "util/textfile.h"

namespace {

constexpr int DefaultDpi = 96;
constexpr int PlacementPageWidth = 750;
constexpr int PlacementPageHeight = 700;
constexpr int StartChallengePageWidth = 550;
constexpr int StartChallengePageHeight = 500;
constexpr int ChallengePageWidth = 880;
constexpr int ChallengePageHeight = 350;
// From this level on, cancelling the start command's challenge page still
// starts a points game.
constexpr int64_t PlainStartAfterCancelFromLevel = 4;

// A null window counts as not usable, so a button the scene did not create blocks its command.
bool IsShownAndEnabled(const CHgeWindow* window)
{
    return window && window->IsVisible() && window->IsEnabled();
}

}  // namespace

CTableStartCommands::CTableStartCommands(CTableContext& context, CTableServices& table)
    : m_Context(context), m_Table(table)
{
}

// True only while the scene root stands and the start button is shown and enabled; each send path
// here checks it, and the paths that open a page or box check it again afterwards.
bool CTableStartCommands::IsStartUsable() const
{
    const CHgeData& hge = m_Context.hgeData;
    return hge.m_Root && IsShownAndEnabled(hge.m_Buttons[CHgeData::ButtonStart]);
}

bool CTableStartCommands::IsChallengeUsable() const
{
    const CHgeData& hge = m_Context.hgeData;
    return hge.m_Root && IsShownAndEnabled(hge.m_Buttons[CHgeData::ButtonChallenge]);
}

// The placement offer is for a player with no record: wins, losses and draws sum to zero and the
// level item is 0. The player must also be unseated, outside any placement match, challenge or
// match id, with a positive initial placement score. For example Win 0, Lose 0, Draw 0, Dw 0 with
// m_InitJf 100 gives true; a single draw makes it false.
bool CTableStartCommands::IsPlacementOfferDue() const
{
    const CClientData& data = m_Context.clientData;
    const CPlayerList& players = m_Context.players;
    const auto& items = players.m_Self->m_GameData.m_Items;
    const int64_t gamesPlayed = items[CGameData::Win] + items[CGameData::Lose] + items[CGameData::Draw];
    return !players.InTable() && !InPlacementMatch(data, players) && !players.IsInChallenge() &&
           data.m_Placement.m_InitJf > 0 && players.m_MatchId == 0 && items[CGameData::Dw] == 0 && gamesPlayed == 0;
}

// Due when the score item reaches the current level row's score_up, the level is below m_MaxLevel,
// the play type is 1, and the player is neither seated nor in a challenge; for example a score of
// 500 against a score_up of 500 qualifies, 499 does not.
bool CTableStartCommands::IsChallengeOfferDue() const
{
    const CPlayerList& players = m_Context.players;
    const auto& items = players.m_Self->m_GameData.m_Items;
    const int64_t level = items[CGameData::Dw];
    return items[CGameData::Jf] >= LevelRow(players, level).score_up && level < players.m_MaxLevel &&
           !players.IsInChallenge() && !players.InTable() && m_Context.clientData.m_PlayType == 1;
}

// The page shows both the current and the next level, so both rows must exist; the range check
// stops the int cast at 254, so level 254 looks up rows 254 and 255, and level 255 or a negative
// level returns false.
bool CTableStartCommands::HasLevelRows() const
{
    const CPlayerList& players = m_Context.players;
    const int64_t level = players.m_Self->m_GameData.m_Items[CGameData::Dw];
    if (level < 0 || level >= 255)
        return false;
    const int row = static_cast<int>(level);
    return players.m_Levels.count(row) != 0 && players.m_Levels.count(row + 1) != 0;
}

// DPI scaling is flagged only for a known DPI other than 96: 144 gives dpiScale 1.5, while 0 or 96
// leave the page unscaled at 1.0. BuildChallengePage then fills the template with these values.
std::wstring CTableStartCommands::ChallengePage(bool withCancelText) const
{
    const CPlayerList& players = m_Context.players;
    const auto& items = players.m_Self->m_GameData.m_Items;
    ChallengePageValues values;
    values.level = items[CGameData::Dw];
    values.current = LevelRow(players, values.level);
    values.next = LevelRow(players, values.level + 1);
    values.energy = items[CGameData::Energy];
    values.withCancelText = withCancelText;
    const int dpi = m_Context.lobby.GetScreenDpi();
    values.dpiScaled = dpi > 0 && dpi != DefaultDpi;
    values.dpiScale = values.dpiScaled ? static_cast<float>(dpi) / DefaultDpi : 1.0f;
    const std::wstring page =
        ReadTextFile(m_Context.clientData.m_TemplateFolder + L"challengedlg.html", kTextDetect);
    return BuildChallengePage(page, values);
}

// The page size is scaled by screen DPI over 96, with the casts truncating; at 120 DPI a 750 by
// 700 page opens at 937 by 875, and a DPI of 0 or below keeps the given size. The returned string
// is the page's answer that the callers compare.
std::wstring CTableStartCommands::RunPage(bool url, const std::wstring& content, int width, int height)
{
    const int dpi = m_Context.lobby.GetScreenDpi();
    const float scale = dpi > 0 ? static_cast<float>(dpi) / DefaultDpi : 1.0f;
    return m_Context.lobby.RunWebDialog(url ? ILobbyServices::WebContent::Url : ILobbyServices::WebContent::Html,
                                        content, static_cast<int>(width * scale), static_cast<int>(height * scale));
}

// The message carries only the own uid and the option byte; the table's send path picks the local
// rules engine or the connection.
void CTableStartCommands::SendStart(uint8_t option)
{
    qnp::CGameClientStart start;
    start.uid = m_Context.players.m_Self->m_Uid;
    start.option = option;
    m_Table.SendGameMsg(&start);
}

void CTableStartCommands::StartGame(int option)
{
    // The automatic start fires inside the loops of open pages: it waits.
    if (m_Context.lobby.IsWebDialogOpen() || !IsStartUsable())
        return;
    const CClientData& data = m_Context.clientData;
    // An option other than a plain start goes out at once, with no page.
    if (option != PlainStart) {
        SendStart(static_cast<uint8_t>(option));
        return;
    }
    // Only play type 1 offers pages; any other play type starts plain.
    if (data.m_PlayType != 1) {
        SendStart(PlainStart);
        return;
    }
    // The placement offer comes before the challenge offer. Only a "join" answer sends, using the
    // low byte of the placement status id as the option; any other answer sends nothing.
    if (IsPlacementOfferDue()) {
        const std::wstring result =
            RunPage(true, data.m_TemplateFolder + L"newbiedingjisai.html", PlacementPageWidth, PlacementPageHeight);
        // The page's loop ran timers and packets: the offer must still hold.
        if (result == L"join" && IsStartUsable() && IsPlacementOfferDue())
            SendStart(static_cast<uint8_t>(m_Context.clientData.m_Placement.m_StatusId & 0xFF));
        return;
    }
    if (!IsChallengeOfferDue()) {
        SendStart(PlainStart);
        return;
    }
    // A due offer without the rows of the own and the next level has no page
    // to show: nothing is sent.
    if (!HasLevelRows())
        return;
    // The start page carries the cancel text. After it closes, the start button must still be
    // usable and the player still unseated, or nothing is sent.
    const std::wstring result =
        RunPage(false, ChallengePage(true), StartChallengePageWidth, StartChallengePageHeight);
    if (!IsStartUsable() || m_Context.players.InTable())
        return;
    // The level is read after the page has closed. Cancel starts a points game only from level 4
    // up; below that, as with any other answer, nothing is sent.
    const int64_t level = m_Context.players.m_Self->m_GameData.m_Items[CGameData::Dw];
    if (result == L"chall_jf")
        SendStart(ChallengeWithPoints);
    else if (result == L"chall_energy")
        SendStart(ChallengeWithEnergy);
    else if (result == L"cancel" && level >= PlainStartAfterCancelFromLevel)
        SendStart(PlainStart);
}

// Nothing happens while seated or while a page is open, and at least one of the start and
// challenge buttons must be usable. A player already in a challenge goes on through a plain start.
// Otherwise the page without cancel text is shown, and the chosen challenge goes through
// CTableServices::StartGame, which checks the start button again.
void CTableStartCommands::Challenge()
{
    CPlayerList& players = m_Context.players;
    if (players.InTable() || m_Context.lobby.IsWebDialogOpen())
        return;
    if (!IsStartUsable() && !IsChallengeUsable())
        return;
    if (players.IsInChallenge()) {
        m_Table.StartGame(PlainStart);
        return;
    }
    if (!HasLevelRows())
        return;
    const std::wstring result = RunPage(false, ChallengePage(false), ChallengePageWidth, ChallengePageHeight);
    if (result == L"chall_jf")
        m_Table.StartGame(ChallengeWithPoints);
    else if (result == L"chall_energy")
        m_Table.StartGame(ChallengeWithEnergy);
}

void CTableStartCommands::Resign()
{
    if (!IsStartUsable() || !m_Context.players.IsInChallenge())
        return;
    // The box defaults to No and is given ResignBoxTimeoutMs as its timeout. Only an explicit yes,
    // with the start still usable and the challenge still running, sends option 9.
    const int answer = m_Context.lobby.ShowMessageBox(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, ResignBoxTimeoutMs,
                                                      L"认输", L"您确认要认输，放弃当前正在进行的挑战赛吗？");
    // The box's loop ran timers and packets: the challenge may be over.
    if (answer == IDYES && IsStartUsable() && m_Context.players.IsInChallenge())
        SendStart(ResignOption);
}
