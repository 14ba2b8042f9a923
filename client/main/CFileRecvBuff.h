#pragma once
// CFileRecvBuff: one file download in progress: the announcing header and
// every chunk received for its request serial, in arrival order.

#include <cstdint>
#include <vector>

#include "qnp/messages_files.h"

struct CFileRecvBuff {
    qnp::CRespFileDataHeader m_Header;
    std::vector<qnp::CRespFileData> m_Chunks;
    uint32_t m_LastActivity = 0;  // seconds; set at the header and every chunk
    uint32_t m_Spare = 0;
};
