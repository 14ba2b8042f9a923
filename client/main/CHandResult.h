#pragma once
// The hand result (id 14002, CGameKavrelResult): the result box over the
// table, the big result font, the own player's new points, level and
// challenge counters, the end of the game at the table, a summary in the
// lobby chat and the auto-start timer.
//
// Three situations: an ordinary hand, a challenge hand (played to move up a
// level; "challenge" byte 1) and a hand of the placement match (the client's
// "initjf" above 0 and initjf - 50, unsigned, below both challenge counters
// the message gives as they were before the hand). "won" counts as a win only
// when it is exactly 1.
//
// The box: a title in black; a centred body of segments on lines, the
// lines of blocks parted by a spacer line (" ", white, size 12); the
// points in blue after a win, in red after a loss. Title and body use
// "宋体" at the table's box text size, the title bold, both smoothed above
// size 16. A hand that is not a draw makes the big result font visible
// (scale 1) in light blue after a win, light red after a loss.
//
// The chat summary goes to the lobby chat in green (0x007F00), plain; a
// placement hand writes none. With the user's automatic start on, the
// one-shot TIMER_AUTOSTART is set on the main window for 2000..3999 ms
// (rand() based); a second result before it fires replaces it.
//
// A watcher gets the watched player's result (of a placement hand): the box
// reads that player's match (ShownPlacement) and the new figures are that
// player's; the watcher's own figures, challenge flag, chat and automatic
// start are left alone.
//
// UI thread only.

#include <cstdint>
#include <string>

class CClientData;
class CPacketSwitch;
class CPlayerList;
class IClientSocket;
class ILobbyServices;
class IMainWindowTimerHost;
class ITableServices;

namespace qnp {
class bistream;
class CGameKavrelResult;
}  // namespace qnp

class CHandResult {
public:
    static constexpr uint32_t Black = 0xFF000000;
    static constexpr uint32_t Blue = 0xFF0000FF;
    static constexpr uint32_t Red = 0xFFFF0000;
    static constexpr uint32_t SpacerColour = 0xFFFFFFFF;
    static constexpr int SpacerSize = 12;
    static constexpr uint32_t WinFontColour = 0xFF7F7FFF;
    static constexpr uint32_t LossFontColour = 0xFFFF7F7F;
    static constexpr uint32_t ChatColour = 0x007F00;  // a Windows colour
    static constexpr const wchar_t* Face = L"宋体";
    // The table's windows the result brings in.
    static constexpr const wchar_t* BoxWindow = L"virtual box";
    static constexpr const wchar_t* StartButton = L"button start";
    static constexpr const wchar_t* ChallengeButton = L"button challenge";

    CHandResult(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby,
                IMainWindowTimerHost& timers);

    // Registers 14002.
    void RegisterWith(CPacketSwitch& packetSwitch);

    void OnGameResult(IClientSocket* connection, qnp::bistream& body);
    // Everything after the read.
    void ShowResult(const qnp::CGameKavrelResult& result);

private:
    void AddTitle(const std::wstring& text);
    void AddBody(const std::wstring& text, uint32_t colour);
    // Line break, spacer, line break in the body.
    void AddSpacerLine();
    // The title of a level the table holds; empty otherwise.
    std::wstring LevelTitle(int64_t level) const;
    bool HoldsLevel(int64_t level) const;

    CClientData& m_Data;
    CPlayerList& m_Players;
    ITableServices& m_Table;
    ILobbyServices& m_Lobby;
    IMainWindowTimerHost& m_Timers;
    int m_TextSize = 14;  // the box text size of the result being composed
};
