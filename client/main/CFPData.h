#pragma once
// CFPData: the replay record: a saved game loaded from the file named on the
// command line. Two file kinds: a JSON record (".sjs", kind 1) and a packed
// saved game (".qns", kind 0). Load picks the loader by the path; the
// loaders fill the record.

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
    bool LoadJson(const std::wstring& path);
    bool LoadQns(const std::wstring& path);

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
