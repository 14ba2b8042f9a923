#pragma once
// CWorldRecord: the game area's world record ("world_record"), shown in the
// table's match panel.

#include <cstdint>
#include <string>

struct CWorldRecord {
    void Clear() { *this = CWorldRecord(); }

    uint32_t m_Uid = 0;
    std::wstring m_Time;
    std::wstring m_UserName;
    uint16_t m_Dw = 0;
    int64_t m_Jf = 0;
};
