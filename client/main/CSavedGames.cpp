/*
 * Turns the server's saved-game messages into files on disk and replays them. Binary 14021 lists
 * are cached per user with their arrival time. JSON "savelist" documents have their
 * base-plus-offset columns turned into plain values before they are cached. A saved game, whether
 * a binary record or a JSON document, is taken only when its number equals m_AskedSaveId, which
 * AskForSavedGame sets and TakeAskedSave clears, so each request yields at most one file.
 * BuildQnsFile or BuildSjsFile then gives the file's name and bytes, and WriteAndReplay writes
 * them to the save folder and starts the program on the bare name.
 */
#include "client/main/CSavedGames.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <limits>
#include <vector>

#include "client/main/CClientData.h"
#include "client/main/CJsonDispatcher.h"
#include "client/main/CPacketSwitch.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "client/main/CommandFields.h"
#include "client/main/ILobbyServices.h"
#include "client/main/IProgramLauncher.h"
#include "client/main/JsonToString.h"
#include "client/main/LevelTables.h"
#include "client/main/ResultText.h"
#include "platform/net/IClientSocket.h"
#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "qnp/messages_game.h"
#include "qnp/protocol_ids.h"
#include "util/files.h"
#include "util/format.h"
#include "util/numbers.h"
#include "util/paths.h"
#include "util/textconv.h"

namespace {

// Seat uids are split three ways in BuildQnsFile: uid 1 gets a fixed label, uids from
// FirstPersonUid up are people, and every other uid (0 and 2 to 9) is a computer seat.
constexpr uint32_t LevelAssessorUid = 1;
constexpr uint32_t FirstPersonUid = 10;
// OnJsonSaveList ignores a list whose uid is at or below this value and does not open the dialog
// for it.
constexpr int64_t SaveListMinUid = 100;
constexpr const char* CardPowerWord = "牌力";
constexpr const char* Utf8Mark = "\xEF\xBB\xBF";

// Reads four record bytes with the lowest byte first: bytes 01 02 03 04 give 0x04030201. The
// caller must keep offset+3 inside the record; BuildQnsFile reads offset 6 only after checking the
// length against RecordDealEnd.
uint32_t RecordU32(const qnp::CGameKavrelSave& save, size_t offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | save.record[offset + static_cast<size_t>(i)];
    return value;
}

// The title of a level taken as an 8-bit level number.
std::string LevelTitle(const CPlayerList& players, int64_t level)
{
    // The cast keeps only the low 8 bits, so level 257 shows the title of level 1, and level -1
    // shows the title of level 255.
    return GetLevelInfo(players, static_cast<uint8_t>(level)).title;
}

// A computer seat's name: the title of the level below (computed in 64 bits,
// so level INT_MIN does not overflow), the card power.
std::string ComputerName(const CPlayerList& players, const CClientData& data, int level)
{
    // For example, level 5 gives the title of level 4, followed by the card-power word and
    // GetAiPower(5) in parentheses.
    return FormatString("%s(%s:%d)", LevelTitle(players, int64_t{level} - 1), CardPowerWord, data.GetAiPower(level));
}

// The member key, created as null when missing (the writable access the
// saved-record document gets).
const Json::Value& Touch(Json::Value& object, const char* key)
{
    // A missing key ends up present with a null value, so the document that is later written out
    // carries that key.
    if (!object.isMember(key))
        object[key] = Json::Value();
    return object[key];
}

std::string HeaderText(const Json::Value& header)
{
    return JsonToString(header);
}

// Cuts the users' "username"s, then "showname"s, until the header text
// leaves room for its terminating zero inside the header block.
std::string FittedHeaderText(Json::Value& header)
{
    // Each pass shortens one value by the current excess. For a 1030-byte text the excess is
    // 1030-1024+1 = 7, so a 20-byte name is cut toward 13 bytes. The text is rebuilt after each
    // cut because the JSON form can keep it too long, and the loop repeats until the text fits or
    // the value is empty.
    std::string text = HeaderText(header);
    for (const char* key : {"username", "showname"}) {
        for (Json::ArrayIndex seat = 0; seat < header["users"].size() && text.size() >= CSavedGames::QnsHeaderSize;
             ++seat) {
            Json::Value& user = header["users"][seat];
            std::string value = user[key].asString();
            while (!value.empty() && text.size() >= CSavedGames::QnsHeaderSize) {
                const size_t excess = text.size() - CSavedGames::QnsHeaderSize + 1;
                value = CutUtf8(value, value.size() > excess ? value.size() - excess : 0);
                user[key] = value;
                text = HeaderText(header);
            }
        }
    }
    // The result can still reach 1024 bytes once every name is empty; BuildQnsFile then copies
    // only its first 1023 bytes.
    return text;
}

}  // namespace

std::optional<SavedGameFile> BuildQnsFile(const qnp::CGameKavrelSave& save, const CPlayerList& players,
                                          const CClientData& data)
{
    // The claimed length is clamped to MAX_RECORD, so a larger length never reads past the record
    // array.
    const size_t length = std::min<size_t>(save.length, qnp::CGameKavrelSave::MAX_RECORD);
    // This check also guarantees that the bytes read below (1, 6 to 9, and 10 to 13) exist.
    if (length < CSavedGames::RecordDealEnd)
        return std::nullopt;
    const uint8_t result = save.record[1];
    const uint32_t dateTime = RecordU32(save, 6);

    Json::Value header(Json::objectValue);
    // A time of 0 or a time above INT32_MAX is formatted as 0 in the header, but the file name
    // still uses the raw value.
    const bool validTime = dateTime != 0 && dateTime <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
    header["datetime"] = FormatTime(validTime ? dateTime : 0);
    header["game"] = "kavrelL";
    header["result"] = result;
    header["strresult"] = WideToUtf8(ResultText(result, 0));
    header["strtype"] = WideToUtf8(ResultTypeText(result));
    Json::Value users(Json::arrayValue);
    for (size_t seat = 0; seat < 4; ++seat) {
        const uint32_t uid = save.uids[seat];
        const int level = save.record[10 + seat];
        Json::Value user(Json::objectValue);
        user["uid"] = Json::UInt(uid);
        user["username"] = save.names[seat];
        // A person gets the level title before the name, uid 1 gets the fixed label, and any other
        // uid is named from its level byte.
        if (uid >= FirstPersonUid)
            user["showname"] = FormatString("%s %s", LevelTitle(players, level), save.names[seat]);
        else if (uid == LevelAssessorUid)
            user["showname"] = "定级师";
        else
            user["showname"] = ComputerName(players, data, level);
        users.append(user);
    }
    header["users"] = users;
    header["ver"] = 1;

    const std::string text = FittedHeaderText(header);
    SavedGameFile file;
    // The buffer starts zero-filled, and the header copy is capped at 1023 bytes, so at least one
    // zero byte ends the header. The record always starts exactly at offset 1024.
    file.bytes.assign(CSavedGames::QnsHeaderSize + length, '\0');
    file.bytes.replace(0, std::min(text.size(), CSavedGames::QnsHeaderSize - 1), text);
    file.bytes.replace(CSavedGames::QnsHeaderSize, length, reinterpret_cast<const char*>(save.record.data()), length);
    // For example, saveId 77, dateTime 1600000000 and result 3 give "77-1600000000-3.qns".
    file.name = FormatString("%lld-%lld-%d.qns", static_cast<int64_t>(save.saveId), static_cast<int64_t>(dateTime),
                             static_cast<int>(result));
    return file;
}

SavedGameFile BuildSjsFile(Json::Value& document, uint32_t ownUid, const CPlayerList& players,
                           const CClientData& data)
{
    // These four keys are made present so that the reads below and the written document both have
    // them. For example, saveid 5, time 9, sit 2, result -1 and own uid 123 give
    // "sr5-9-2--1-123.sjs".
    for (const char* key : {"saveid", "time", "sit", "result"})
        Touch(document, key);
    const int64_t saveId = qnp::JsonInt64(document, "saveid");
    const int64_t time = qnp::JsonInt64(document, "time");
    const auto sit = static_cast<int32_t>(qnp::JsonInt64(document, "sit"));
    const auto result = static_cast<int32_t>(qnp::JsonInt64(document, "result"));

    SavedGameFile file;
    file.name = FormatString("sr%lld-%lld-%d-%d-%lld.sjs", saveId, time, sit, result, static_cast<int64_t>(ownUid));

    // The result is widened to 64 bits before llabs, so INT32_MIN cannot overflow. A result of 1
    // or -1 picks the first label, 2 or -2 the second, and any other value the third.
    const int64_t kind = std::llabs(static_cast<int64_t>(result));
    document["strtype"] = kind == 1 ? "单扣" : kind == 2 ? "za" : "平扣";
    // sitidx stays 0 when no player has the own uid; when several players match, the last one
    // wins.
    document["sitidx"] = 0;
    Touch(document, "players");
    Json::Value& seats = document["players"];
    // A "players" value that is not an array is left as it is, and entries that are not objects
    // are skipped.
    if (seats.isArray()) {
        for (Json::ArrayIndex i = 0; i < seats.size(); ++i) {
            Json::Value& player = seats[i];
            if (!player.isObject())
                continue;
            Touch(player, "uid");
            Touch(player, "username");
            if (qnp::JsonIsInteger(player["uid"]) && qnp::JsonInt64(player, "uid") == static_cast<int64_t>(ownUid))
                document["sitidx"] = i;
            std::string name = qnp::JsonString(player, "username");
            // An empty username marks a computer seat, which is named from its "ai" level. Any
            // other name gets the title of level "dw" and the "jf" number appended, then the fixed
            // suffix.
            if (name.empty()) {
                Touch(player, "ai");
                name = ComputerName(players, data, static_cast<int32_t>(qnp::JsonInt64(player, "ai")));
            } else {
                Touch(player, "dw");
                Touch(player, "jf");
                const auto dw = static_cast<int32_t>(qnp::JsonInt64(player, "dw"));
                name += FormatString(" %s%I64d", LevelTitle(players, dw), qnp::JsonInt64(player, "jf")) + "分";
            }
            player["username"] = name;
        }
    }
    // The written bytes are the UTF-8 mark followed by the rewritten document.
    file.bytes = std::string(Utf8Mark) + JsonToString(document);
    return file;
}

void AskForSavedGame(CClientData& data, int64_t number)
{
    IClientSocket* game = data.m_GameSocket;
    // Without a connected game socket nothing is sent and nothing is remembered.
    if (!game || !game->IsConnected())
        return;
    Json::Value request(Json::objectValue);
    request["proto"] = "reqsave";
    request["idx"] = Json::Int64(number);
    // The number is stored only when the send succeeds and replaces any earlier one, so only the
    // latest request can be answered.
    if (game->SendJSON(0, JsonToString(request)))
        data.m_AskedSaveId = number;
}

CSavedGames::CSavedGames(CClientData& data, CPlayerList& players, ILobbyServices& lobby, IProgramLauncher& launcher,
                         IClock& clock, std::wstring programPath)
    : m_Data(data),
      m_Players(players),
      m_Lobby(lobby),
      m_Launcher(launcher),
      m_Clock(clock),
      m_ProgramPath(std::move(programPath))
{
}

void CSavedGames::RegisterWith(CPacketSwitch& packetSwitch, CJsonDispatcher& json)
{
    packetSwitch.Register(qnp::PID_GAME_KAVREL_SAVELIST,
                          [this](IClientSocket* connection, qnp::bistream& body) { OnGameSaveList(connection, body); });
    packetSwitch.Register(qnp::PID_GAME_KAVREL_SAVE,
                          [this](IClientSocket* connection, qnp::bistream& body) { OnGameSave(connection, body); });
    // Both JSON handlers change the document in place: OnJsonSaveList rewrites its columns, and
    // BuildSjsFile adds fields.
    json.RegisterOwnCopy("savelist",
                         [this](const std::string&, Json::Value& document, IClientSocket*) { OnJsonSaveList(document); });
    json.RegisterOwnCopy("saverecord", [this](const std::string&, Json::Value& document, IClientSocket*) {
        OnJsonSaveRecord(document);
    });
}

std::wstring CSavedGames::SaveFolder()
{
    return GetAppDataFolder() + L"kavrelL/save/";
}

void CSavedGames::OnGameSaveList(IClientSocket* connection, qnp::bistream& body)
{
    auto list = std::make_unique<qnp::CGameKavrelSaveList>();
    // A null connection skips the protocol check; a message the connection does not allow is
    // dropped before it is read.
    if (connection && !connection->IsProtocolAllowed(*list))
        return;
    list->read(body);
    const uint32_t uid = list->uid;
    // The list is keyed by the uid inside the message and replaces any earlier list for that uid.
    m_Data.m_SaveLists[uid] = *list;
    m_Data.m_SaveListTimes[uid] = m_Clock.Now();
    m_Lobby.ShowSaveList(uid);
}

void CSavedGames::OnGameSave(IClientSocket* connection, qnp::bistream& body)
{
    auto save = std::make_unique<qnp::CGameKavrelSave>();
    if (connection && !connection->IsProtocolAllowed(*save))
        return;
    save->read(body);
    // The request check comes before the file is built, so a saved game nobody asked for neither
    // writes a file nor starts a replay.
    if (!TakeAskedSave(save->saveId))
        return;
    const std::optional<SavedGameFile> file = BuildQnsFile(*save, m_Players, m_Data);
    if (!file) {
        Log(4, "A saved game without its whole deal is not written");
        return;
    }
    WriteAndReplay(*file);
}

void CSavedGames::OnJsonSaveList(Json::Value& document)
{
    if (!document.isObject())
        return;
    const std::optional<uint32_t> read = CommandUnsigned(document, "uid");
    if (!read || *read <= SaveListMinUid)
        return;
    const uint32_t uid = *read;
    const Json::Value& saveIds = qnp::JsonMember(document, "saveid");
    // When "saveid" is neither an array nor null, nothing is cached, but the dialog still opens
    // with what was kept before.
    if (saveIds.isArray() || saveIds.isNull()) {
        struct Column {
            const char* values;
            const char* base;
        };
        const Column columns[] = {
            {"saveid", "bsaveid"}, {"time", "btime"}, {"recordtype", "brecordtype"}, {"result", "bresult"}};
        int64_t bases[4] = {};
        for (size_t c = 0; c < 4; ++c) {
            Touch(document, columns[c].base);
            bases[c] = qnp::JsonInt64(document, columns[c].base);
        }
        Touch(document, "saveid");
        // "saveid" sets the row count. Each column gets count values of base plus offset, and a
        // missing or non-integer offset counts as 0. For example, bsaveid 1000 with saveid [1,2]
        // gives [1001,1002], and btime 500 with no "time" gives [500,500]. Elements past count are
        // left as they are.
        const Json::ArrayIndex count = document["saveid"].size();
        bool overflow = false;
        for (size_t c = 0; c < 4 && !overflow; ++c) {
            Json::Value& values = document[columns[c].values];
            // With zero rows, a column that is not an array is left untouched. With rows, such a
            // column is replaced by a fresh array.
            if (count == 0 && !values.isArray())
                continue;
            if (!values.isArray())
                values = Json::Value(Json::arrayValue);
            for (Json::ArrayIndex i = 0; i < count && !overflow; ++i) {
                const Json::Value& element = values.isValidIndex(i) ? values[i] : Json::Value::nullSingleton();
                const int64_t offset = qnp::JsonIsInteger(element) ? element.asInt64() : 0;
                int64_t sum = 0;
                // The first overflow stops both loops; the columns already rewritten stay
                // rewritten, but the document is not cached.
                overflow = __builtin_add_overflow(offset, bases[c], &sum);
                values[i] = Json::Int64(sum);
            }
        }
        // A value past 64 bits is no saved game: the list is not kept, and
        // the dialog shows what was kept before, as for a malformed list.
        if (overflow) {
            Log(4, "A saved-game list with a value past 64 bits is not kept");
        } else {
            m_Data.m_SaveListJson[uid] = JsonToString(document);
            m_Data.m_SaveListTimes[uid] = m_Clock.Now();
        }
    }
    m_Lobby.ShowSaveListJson(uid);
}

void CSavedGames::OnJsonSaveRecord(Json::Value& document)
{
    if (!document.isObject())
        return;
    // A mismatched saveid leaves the pending request in place, so the saved game that was asked
    // for can still arrive later.
    if (!TakeAskedSave(qnp::JsonInt64(document, "saveid")))
        return;
    // m_Self is dereferenced without a check, so it must be set before any saved record arrives.
    const SavedGameFile file = BuildSjsFile(document, m_Players.m_Self->m_Uid, m_Players, m_Data);
    WriteAndReplay(file);
}

bool CSavedGames::TakeAskedSave(int64_t saveId)
{
    // A match clears the request, so a second saved game with the same number is dropped.
    if (!m_Data.m_AskedSaveId || *m_Data.m_AskedSaveId != saveId) {
        Log(4, "A saved game nobody asked for (%lld) is dropped", saveId);
        return false;
    }
    m_Data.m_AskedSaveId.reset();
    return true;
}

void CSavedGames::WriteAndReplay(const SavedGameFile& file)
{
    const std::string folder = NativePath(SaveFolder());
    CreateFolders(folder);
    // The folder is created on each write. When the write fails, no replay starts.
    if (!WriteFileReplacing(folder + file.name, file.bytes)) {
        Log(3, "The saved game %s cannot be written; no replay is started", file.name);
        return;
    }
    // Only the bare file name is passed; a failed start is logged and the written file stays.
    if (!m_Launcher.StartProgram(m_ProgramPath, {Utf8ToWide(file.name)}))
        Log(4, "The replay of %s could not be started", file.name);
}
