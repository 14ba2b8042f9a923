#pragma once
// CFPData: the replay record: a saved game loaded from the file named on the
// command line. Two file kinds: a JSON record (".sjs", kind 1) and a packed
// saved game (".qns", kind 0). Load picks the loader by the path; the
// loaders fill the record.
//
// A saved-game file is outside input. A loader reads the whole file into a
// new record and keeps it only when every check passes; otherwise the record
// is left empty (no deal, no plays, no names), which the replay shows as an
// empty table. A file is refused for: an unreadable file, a JSON text that
// does not parse, a deal of other than 108 cards or with a character that is
// no card, a play piece not starting with a seat marker "4".."7", a play
// with a character that is no card or with more than 27 cards, a .qns file
// longer than its 1024-byte header plus the 4096-byte record area, a .qns
// first seat or play seat outside 0..3, and a .qns card code above 55. A
// .qns file shorter than 1166 bytes loads as the empty record (the file
// format's own rule).
//
// .sjs: "result", "sitidx", "starttime", "time" (integers),
// "startpai"."pai" (108 card letters), "outpai" (per play a seat marker
// "4".."7" and its card letters; a marker alone is a pass),
// "players"[j]."username". ".qns": see LoadQns in CFPDataLoaders.cpp.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "qnp/messages_game.h"

class CFPData {
public:
    static constexpr size_t RECORD_SIZE = 4096;
    static constexpr uint8_t KIND_QNS = 0;
    static constexpr uint8_t KIND_JSON = 1;

    // Kind 0 and LoadQns when the path contains ".qns" anywhere (case
    // matters), else kind 1 and LoadJson. The loader's result is not looked
    // at: a file that does not load leaves a record the replay shows empty.
    void Load(const std::wstring& path);
    // True when the file loaded; false leaves the record empty.
    bool LoadJson(const std::wstring& path);
    bool LoadQns(const std::wstring& path);
    // The same from the file's bytes (what the loaders read), for the
    // loaders, the tests and the fuzz target.
    bool LoadJsonText(const std::string& bytes);
    bool LoadQnsBytes(const std::string& bytes);
    // Everything but the kind back to the empty record.
    void Clear();

    uint8_t m_Kind = KIND_JSON;
    std::string m_RawText;                   // the JSON text or the .qns header text
    std::array<std::wstring, 4> m_Names;     // by table seat
    std::array<uint8_t, RECORD_SIZE> m_Record{};
    uint32_t m_RecordLength = 0;
    int64_t m_ReplayPosition = 0;            // next recorded play; the replay controls own it
    uint8_t m_FirstByte = 0;
    int m_Result = 0;
    int m_OwnSeat = 0;
    int m_StartTime = 0;
    int m_Time = 0;
    std::array<uint8_t, 4> m_SeatLevels{};
    std::array<uint32_t, 4> m_SeatUids{};
    qnp::CGameKavrelStartPai m_Deal;
    std::vector<qnp::CPaiOutPai> m_Plays;    // next seat = the following play's seat, -1 last
};

// Splits text before each occurrence of one of the marker characters: the
// pieces in order, the first one without a marker when text does not begin
// with one. Nothing for an empty text or no markers.
void SplitPlays(const std::string& text, const std::string& markers, std::vector<std::string>& out);
