#pragma once
// CFileRecvBuff: one file download in progress: the announcing header and
// the bytes of every chunk received for its request serial, joined in
// arrival order. The chunks are joined as they come (not kept as whole
// messages), so a download holds no more than its announced stored size.

#include <cstdint>
#include <string>

#include "qnp/messages_files.h"

class IClientSocket;

struct CFileRecvBuff {
    qnp::CRespFileDataHeader m_Header;
    IClientSocket* m_Connection = nullptr;  // the header's; owned by the main window
    std::string m_Data;        // the chunks' bytes so far; never above the stored size
    size_t m_ChunkCount = 0;
    uint32_t m_LastActivity = 0;  // seconds; set at the header and every chunk
    uint32_t m_Spare = 0;
};
