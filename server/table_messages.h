#pragma once
// The JSON commands the tables send, built from plain values, and the
// game-data item text a player's standing travels in.
//
//   {"proto":"join_room","idx":room}
//   {"proto":"join_table","idx":table or -1,"sitidx":seat (0 with idx -1),"lookuid":0,
//    "invite":false,"name":caption,"play":false}
//   {"proto":"tbplayer","uid","status","sit","name","dw","jf","win","lose","draw","tbstatus"}
//       status 0 leaving, 1 seated; tbstatus 0 not ready, 1 ready, 2 playing
//   {"proto":"tbplayerupd","uid","dw","jf","win","lose","draw","tbstatus","r":1}
//   {"proto":"user_table_status","uid","v":tbstatus,"r":1}
//   {"proto":"tbai","sit","ai"}            ai 0: no computer at that seat
//   {"proto":"roomtables","type":"begin"|"cont"|"end"|"update","list":[table...]}
//       table: {"id","text","status","tablecolor","color"[4],"name"[4],"uid"[4],"sex"[4]}
//       status 0 waiting, 1 playing; "sex" 0 free seat, 1 a person, 2 a computer
//   {"proto":"outpai_time","timefirst","time","max","timemax","energy2jf_max_dw"}

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <json/json.h>

// tbstatus values.
constexpr int TABLE_STATUS_NOT_READY = 0;
constexpr int TABLE_STATUS_READY = 1;
constexpr int TABLE_STATUS_PLAYING = 2;

// A player's game-data items by short code ("dw", "jf", "cs", "ca", "wi",
// "lo", "dr", "en", ...); a missing item reads as 0.
class CGameDataItems {
public:
    // Reads "dw3jf-2cs0..." (code letters, then a signed decimal number);
    // an unreadable part ends the reading.
    static CGameDataItems FromText(const std::string& text);
    // text (an item text as FromText reads it) with the values of these
    // items in place of its own, in its order; items it lacks are appended.
    std::string MergeInto(const std::string& text) const;
    int64_t Get(const std::string& code) const;
    void Set(const std::string& code, int64_t value) { m_Items[code] = value; }
    const std::map<std::string, int64_t>& Items() const { return m_Items; }

private:
    std::map<std::string, int64_t> m_Items;
};

// One seat of a table as the listing and the table's people see it.
struct TableSeatView {
    uint32_t uid = 0;  // 0: no person
    std::string name;
    int computerLevel = 0;  // a computer's level when no person sits; 0 none
};

struct TableView {
    int id = 0;
    std::string text;
    bool playing = false;
    std::array<TableSeatView, 4> seats;
};

// Rooms and tables are shown numbered from 1, as the client's room tab
// reads before any room is told ("房间 1"): "join_room" and "join_table"
// carry the shown number of the room or table of index (from 0), and the
// captions and the listing's texts show it. Table ids ("sitclk", the
// listing's "id") are the server's own.
int ShownNumber(int index);
// "牌桌 N" with the table's shown number.
std::string TableCaption(int index);

Json::Value JoinRoomJson(int room);
// table -1: the person is at no table any more.
Json::Value JoinTableJson(int table, int seat, const std::string& caption);
Json::Value TablePlayerJson(uint32_t uid, int status, int seat, const std::string& name, const CGameDataItems& data,
                            int tableStatus);
Json::Value TablePlayerUpdateJson(uint32_t uid, const CGameDataItems& data, int tableStatus);
Json::Value UserTableStatusJson(uint32_t uid, int tableStatus);
Json::Value TableComputerJson(int seat, int level);
Json::Value RoomTableJson(const TableView& table);
// The listing of tables in parts of at most MAX_ROOM_TABLES_PART tables,
// "begin" first, "end" last (one "begin" and one "end" when it is empty;
// a single part is sent as "begin" then an empty "end").
std::vector<Json::Value> RoomTablesListing(const std::vector<TableView>& tables);
Json::Value RoomTableUpdateJson(const TableView& table);

constexpr size_t MAX_ROOM_TABLES_PART = 50;
