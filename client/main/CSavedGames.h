#pragma once
// Saved games: the list cache and the writers of saved-game files, each
// followed by a second copy of the program started on the bare file name
// (it finds the file in the save folder and replays it).
//
//   14021       CGameKavrelSaveList  cached per user with its arrival time;
//                                    the list dialog opens
//   14022       CGameKavrelSave      <save>/<saveId>-<datetime>-<result>.qns:
//                                    a 1024-byte header (compact JSON, UTF-8
//                                    unescaped, zero-filled) and the record
//   "savelist"                       base + offset arrays rebuilt, the text
//                                    cached per user (uid above 100 only)
//   "saverecord"                     <save>/sr<saveid>-<time>-<sit>-<result>-
//                                    <own uid>.sjs: BOM + the document with
//                                    "strtype", "sitidx" and readable names
//
// <save> is <data>/kavrelL/save/, made when missing. A record shorter than
// the deal (142 bytes) is not saved. A header that would reach 1024 bytes
// has its "username"s, then its "showname"s, cut at UTF-8 boundaries until
// it fits. A file that cannot be written is logged and no copy starts.
//
// Only the saved game the player asked for last (AskForSavedGame) is written
// and replayed, once: a saved game nobody asked for, or a second one for the
// same request, is dropped, so a server cannot start copies on its own.
//
// UI thread only.

#include <cstdint>
#include <optional>
#include <string>

#include <json/value.h>

#include "platform/core/clock.h"

class CClientData;
class CJsonDispatcher;
class CPacketSwitch;
class CPlayerList;
class IClientSocket;
class ILobbyServices;
class IProgramLauncher;

namespace qnp {
class bistream;
class CGameKavrelSave;
}

// A saved-game file: its bare name and its bytes.
struct SavedGameFile {
    std::string name;
    std::string bytes;
};

// The .qns file of a saved game; nullopt for a record shorter than 142 bytes.
std::optional<SavedGameFile> BuildQnsFile(const qnp::CGameKavrelSave& save, const CPlayerList& players,
                                          const CClientData& data);
// The .sjs file of a "saverecord" document (changed in place as written).
SavedGameFile BuildSjsFile(Json::Value& document, uint32_t ownUid, const CPlayerList& players,
                           const CClientData& data);

// Asks the server for saved game number ({"proto":"reqsave","idx":n}) on the
// game connection while it is up, and remembers the number.
void AskForSavedGame(CClientData& data, int64_t number);

class CSavedGames {
public:
    static constexpr size_t QnsHeaderSize = 1024;
    static constexpr size_t RecordDealEnd = 142;

    // programPath: the program started on a saved game (the running one).
    CSavedGames(CClientData& data, CPlayerList& players, ILobbyServices& lobby, IProgramLauncher& launcher,
                IClock& clock, std::wstring programPath);

    // Registers 14021, 14022, "savelist" and "saverecord".
    void RegisterWith(CPacketSwitch& packetSwitch, CJsonDispatcher& json);

    void OnGameSaveList(IClientSocket* connection, qnp::bistream& body);
    void OnGameSave(IClientSocket* connection, qnp::bistream& body);
    void OnJsonSaveList(Json::Value& document);
    void OnJsonSaveRecord(Json::Value& document);

    // <data>/kavrelL/save/
    static std::wstring SaveFolder();

private:
    // True, once, for the saved game the player asked for.
    bool TakeAskedSave(int64_t saveId);
    void WriteAndReplay(const SavedGameFile& file);

    CClientData& m_Data;
    CPlayerList& m_Players;
    ILobbyServices& m_Lobby;
    IProgramLauncher& m_Launcher;
    IClock& m_Clock;
    std::wstring m_ProgramPath;
};
