#pragma once
// The settings, chat and administration commands of the JSON dispatcher:
// what the server says about the own account's settings and words, a
// player's user record, chat lines, button switches, the partner, and the
// answers to an administrator's commands and scripts. None answers.
//
//   "bbs"                 forum account "bbsuid" and its password "bbspwd"
//                         (kept in memory only: never logged or shown)
//   "alts"                adversary level "v", look-on settings "ll" and
//                         "tl", play type "playtype"; the energy, unit and
//                         transfer words when given and not empty; the
//                         transfer button's caption and the energy shop's
//                         tip (energy word + "市场")
//   "alt"                 the level offset "v"
//   "dds_zero_round"      "value", stored only
//   "sinfo"               the server-information window: its own command's
//                         text, the command and the carrying frame's length
//   "chatbox"             the command as one chat line, in the table chat at
//                         a table, else in the lobby chat
//   "chatdata"            each object of a "data" array as one chat line
//   "runtime_setting"     "btnswapsvr" with a value other than 0 shows the
//                         swap-server button (0 does not hide it)
//   "partner_base_info"   the partner's details in the notice box
//   "simpGlobal"          fields of one player's user record
//   "admin_cmd_complete"  the command window, only while it is visible
//   "resp_exec_lua"       the same
//   "btn_show"            the redeal ("redeal") and swap-card ("swappai")
//                         button switches, each only when given
//
// Keys read as missing (0, false, empty) when absent or null; a key of
// another JSON kind, or a negative value for an unsigned field, is skipped
// and its value left as it was, while the rest of the command applies.
//
// UI thread only.

#include <cstdint>
#include <string>

class CClientData;
class CJsonDispatcher;
class CPlayerList;
class IClientSocket;
class ILobbyServices;
class ITableServices;

namespace Json {
class Value;
}

class CSettingsCommands {
public:
    static constexpr uint32_t EnergyTipColour = 0xFFFFFFFF;
    static constexpr int EnergyTipSize = 24;  // at the desktop's scale 1
    static constexpr const wchar_t* EnergyShopButton = L"button use energy";
    static constexpr size_t RecordTextLimit = 60;  // bytes of a record's text

    CSettingsCommands(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby);

    // Registers the thirteen commands.
    void RegisterWith(CJsonDispatcher& dispatcher);

    void OnForumAccount(const Json::Value& command);
    void OnUserSettings(const Json::Value& command);
    void OnLevelOffset(const Json::Value& command);
    void OnZeroRound(const Json::Value& command);
    // connection: the one the command came on; null gives a frame length 0.
    void OnServerInfo(const Json::Value& command, IClientSocket* connection);
    void OnChatBox(const Json::Value& command);
    void OnChatData(const Json::Value& command);
    void OnRuntimeSetting(const Json::Value& command);
    void OnPartnerInfo(const Json::Value& command);
    void OnUserRecord(const Json::Value& command);
    void OnAdminCommandComplete(const Json::Value& command);
    void OnLuaResult(const Json::Value& command);
    void OnButtonShow(const Json::Value& command);

private:
    // reChatTable at a table, else reChatLobby.
    void AppendChatLine(const Json::Value& line);

    CClientData& m_Data;
    CPlayerList& m_Players;
    ITableServices& m_Table;
    ILobbyServices& m_Lobby;
};
