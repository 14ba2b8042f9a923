/*
 * The two saved-game JSON commands are routed to handlers that read from the saved-game store.
 * Each reply goes either as a JSON document, built by BuildSaveListJson or BuildSaveRecordJson and
 * sent by SendJsonCommand, or as a binary message, depending on the binarySaveReplies option. A
 * request with an id out of range gets no reply.
 */
#include "server/saved_game_commands.h"

#include <memory>

#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "qnp/messages_game.h"
#include "rules/card_text.h"
#include "server/json_commands.h"
#include "server/log_summary.h"
#include "server/message_router.h"
#include "server/server_options.h"
#include "server/server_services.h"
#include "server/server_session.h"

namespace {

constexpr int RECORD_TYPE_WITH_COMPUTER = 0;
constexpr int RECORD_TYPE_PERSONS = 10;
// A seat is written as '4' plus its number in "outpai", so seats 0 to 3 become "4" to "7".
constexpr char FIRST_SEAT_MARK = '4';

// The bytes are little-endian, so 0x01020304 is written as 04 03 02 01.
void PutU32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

void SendSaveList(CServerSession& session, uint32_t uid, const std::vector<SavedGameEntry>& entries, bool binary)
{
    if (!binary) {
        SendJsonCommand(session, BuildSaveListJson(uid, entries));
        return;
    }
    auto list = std::make_unique<qnp::CGameKavrelSaveList>();
    list->uid = uid;
    list->count = static_cast<uint16_t>(std::min(entries.size(), qnp::CGameKavrelSaveList::MAX_COUNT));
    // When there are more entries than the message holds, the oldest are left out and the newest
    // kept: with 3,500 entries and a cap of 3,000, entries 500 to 3,499 are sent.
    const size_t skipped = entries.size() - list->count;
    for (size_t i = 0; i < list->count; ++i) {
        const SavedGameEntry& entry = entries[skipped + i];
        qnp::CGameKavrelSaveList::Entry& out = list->entries[i];
        // Each entry is laid out as the save id in bytes 0 to 3, the time in bytes 4 to 7 and the
        // finish order in byte 8.
        PutU32(out.data(), entry.saveId);
        PutU32(out.data() + 4, entry.time);
        out[8] = entry.finishOrder;
    }
    session.Send(*list);
}

void SendSaveRecord(CServerSession& session, const SavedGame& game, bool binary)
{
    if (!binary) {
        SendJsonCommand(session, BuildSaveRecordJson(game, session.Player().uid));
        return;
    }
    auto save = std::make_unique<qnp::CGameKavrelSave>();
    save->saveId = game.saveId;
    save->uids = game.hand.uids;
    for (size_t seat = 0; seat < 4; ++seat)
        save->names[seat] = game.hand.names[seat].substr(0, qnp::CGameKavrelSave::MAX_NAME);
    save->length = static_cast<uint16_t>(game.record.size());
    std::copy(game.record.begin(), game.record.end(), save->record.begin());
    session.Send(*save);
}

void OnRequestSaveList(CServerSession& session, const Json::Value& command, ServerServices& services)
{
    const int64_t uid = qnp::JsonInt64(command, "uid");
    // A uid outside 1 to UINT32_MAX is dropped unanswered.
    if (uid <= 0 || uid > UINT32_MAX)
        return;
    const uint32_t listed = static_cast<uint32_t>(uid);
    SendSaveList(session, listed, services.savedGames->ListFor(listed, SAVE_LIST_MAX_GAMES),
                 services.options.binarySaveReplies);
}

void OnRequestSave(CServerSession& session, const Json::Value& command, ServerServices& services)
{
    const int64_t id = qnp::JsonInt64(command, "idx");
    std::optional<SavedGame> game;
    // An id out of range leaves the game empty, so it is logged and left unanswered like an id
    // that is not kept.
    if (id > 0 && id <= UINT32_MAX)
        game = services.savedGames->Find(static_cast<uint32_t>(id));
    if (!game) {
        LogSummarised(6, "saved game not kept", session.PeerAddress(), "%s asked for saved game %lld, which is not kept",
                      session.PeerAddress(), static_cast<long long>(id));
        return;
    }
    SendSaveRecord(session, *game, services.options.binarySaveReplies);
}

}  // namespace

std::string CardLetters(const std::vector<uint8_t>& cards)
{
    return CardsToText(cards.data(), static_cast<int>(cards.size()));
}

std::string BuildSaveListJson(uint32_t uid, const std::vector<SavedGameEntry>& entries)
{
    Json::Value document(Json::objectValue);
    document["proto"] = "savelist";
    document["uid"] = uid;
    // Ids and times are sent as differences from the first entry: ids 1000, 1003 and 1010 give a
    // "bsaveid" of 1000 and a "saveid" of [0,3,10], and an empty list has bases of 0.
    const int64_t baseId = entries.empty() ? 0 : entries.front().saveId;
    const int64_t baseTime = entries.empty() ? 0 : entries.front().time;
    document["bsaveid"] = static_cast<Json::Int64>(baseId);
    document["btime"] = static_cast<Json::Int64>(baseTime);
    document["brecordtype"] = 0;
    document["bresult"] = 0;
    Json::Value& ids = document["saveid"] = Json::Value(Json::arrayValue);
    Json::Value& times = document["time"] = Json::Value(Json::arrayValue);
    Json::Value& types = document["recordtype"] = Json::Value(Json::arrayValue);
    Json::Value& results = document["result"] = Json::Value(Json::arrayValue);
    std::string seats;
    for (const SavedGameEntry& entry : entries) {
        ids.append(static_cast<Json::Int64>(entry.saveId - baseId));
        times.append(static_cast<Json::Int64>(entry.time - baseTime));
        types.append(entry.computerSeat ? RECORD_TYPE_WITH_COMPUTER : RECORD_TYPE_PERSONS);
        results.append(SavedGameResult(entry.finishOrder));
        // The seat digit uses only the low two bits, so it is always 0 to 3.
        seats += static_cast<char>('0' + (entry.seat & 3));
    }
    document["sit"] = seats;
    return qnp::WriteJson(document);
}

std::string BuildSaveRecordJson(const SavedGame& game, uint32_t askerUid)
{
    const SavedGameHand& hand = game.hand;
    Json::Value document(Json::objectValue);
    document["proto"] = "saverecord";
    document["saveid"] = game.saveId;
    document["time"] = hand.time;
    document["starttime"] = hand.startTime;
    // The seats are scanned from the last to the first, so the lowest seat holding the asker's uid
    // wins, and 0 stands when the asker played no seat.
    int sit = 0;
    for (int seat = 3; seat >= 0; --seat)
        if (hand.uids[seat] == askerUid)
            sit = seat;
    document["sit"] = sit;
    document["result"] = SavedGameResult(hand.finishOrder);
    Json::Value& players = document["players"] = Json::Value(Json::arrayValue);
    for (size_t seat = 0; seat < 4; ++seat) {
        Json::Value player(Json::objectValue);
        player["uid"] = hand.uids[seat];
        // Computer uids get an empty name and their level as "ai", while a person gets the name,
        // the level as "dw" and the points as "jf".
        if (hand.uids[seat] <= LAST_COMPUTER_UID) {
            player["username"] = "";
            player["ai"] = hand.levels[seat];
        } else {
            player["username"] = hand.names[seat];
            player["dw"] = hand.levels[seat];
            player["jf"] = static_cast<Json::Int64>(hand.points[seat]);
        }
        players.append(player);
    }
    document["startpai"]["pai"] =
        CardLetters(std::vector<uint8_t>(hand.deal.cards.begin(), hand.deal.cards.end()));
    std::string plays;
    for (const SavedGamePlay& play : ReadSavedGamePlays(game.record))
        plays += static_cast<char>(FIRST_SEAT_MARK + play.seat) + CardLetters(play.cards);
    document["outpai"] = plays;
    return qnp::WriteJson(document);
}

void RegisterSavedGameHandlers(CMessageRouter& router, ServerServices& services)
{
    // The handlers keep a reference to services, so services must outlive the router.
    router.OnJson("reqsavelist", [&services](CServerSession& session, const Json::Value& command) {
        OnRequestSaveList(session, command, services);
    });
    router.OnJson("reqsave", [&services](CServerSession& session, const Json::Value& command) {
        OnRequestSave(session, command, services);
    });
}
