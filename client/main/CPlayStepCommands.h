#pragma once
// The play-step and replay commands of the JSON dispatcher: the server sets
// parts of the table directly, restores a hand in progress, places the main
// window and shows a notice box. None of them answers the server; the table
// draws the changed model on its next frame.
//
//   "ps_pai", "ps_out", "ps_prev"  {"list":[{"sit","pai"}]}: per element, a
//                      table seat 0..3 gets its hand, just-played or
//                      previous-trick row replaced by the card text (in
//                      order, unsorted); a text over 27 cards leaves the
//                      row empty; other seats, and elements that are no
//                      objects, are skipped
//   "ps_select"        {"list":[{"sit","sel"}]}: the seat's selection flags,
//                      "1", "T" or "t" selected
//   "ps_currout"       {"sit"}: the turn seat (view seat); only 0..3 and -1
//                      (no turn) are taken, anything else is ignored
//   "ps_text"          the whole document becomes the seat-text overlay;
//                      "type" "clear" empties it
//   "ps_snd"           {"name","vol","pan"}: one table sound; "vol" below 1
//                      means 100, "vol" clamped to 0..100, "pan" to
//                      -100..100
//   "ps_backup", "ps_restore"  accepted, nothing done
//   "move_game_window" {"mode"}: a placement code (integer) or keyword
//   "result_text"      the whole document goes to the notice box
//   "kavrel_continue"  {"masteruid","tableidx","play","pl":[...]}: the table
//                      of a hand in progress (CPlayStepContinue.cpp)
//
// Every key is read type-checked (qnp::Json*): a value of the wrong kind
// reads as missing (0, false, ""), so one bad key spoils no other key.
//
// UI thread only; nothing here opens a dialog.

#include <array>
#include <cstdint>
#include <string>

#include "client/main/CClientData.h"

class CJsonDispatcher;
class CPlayerList;
class ILobbyServices;
class ITableServices;

namespace Json {
class Value;
}

class CPlayStepCommands {
public:
    CPlayStepCommands(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby);

    // Registers the twelve commands.
    void RegisterWith(CJsonDispatcher& dispatcher);

    // One rule for "ps_pai", "ps_out" and "ps_prev": the rows they write.
    void OnCardRows(const Json::Value& command, CClientData::SeatRows& rows);
    void OnSelect(const Json::Value& command);
    void OnCurrentOut(const Json::Value& command);
    void OnText(const Json::Value& command);
    void OnSound(const Json::Value& command);
    void OnMoveGameWindow(const Json::Value& command);
    void OnResultText(const Json::Value& command);
    void OnKavrelContinue(const Json::Value& command);

    // The sound file of a "ps_snd" name (lower-cased first), as the table
    // names its effects; empty for an unknown name.
    static std::wstring SoundFileOf(const std::string& name);

private:
    // An integer key clamped to int's range; missing or of another kind: 0.
    static int ReadInt(const Json::Value& object, const char* key);
    // Clears row, then decodes the card text into it from slot 0 when it has
    // at most 27 cards (a longer text leaves the row empty).
    static void ReplaceRow(const std::string& text, CClientData::CardRow& row);

    // The items of a "kavrel_continue" "pl".
    void ContinueAdditionalInfo(const Json::Value& item);
    void ContinueOutPai(const Json::Value& item);
    void ContinueSendPai(const Json::Value& item);
    void RestoreHeldPropButtons();

    CClientData& m_Data;
    CPlayerList& m_Players;
    ITableServices& m_Table;
    ILobbyServices& m_Lobby;
};
