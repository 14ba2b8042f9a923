#pragma once
// COutgoingFile: a file a session sends as its socket takes it, a few
// packages at a time, from bytes it shares with every other holder of the
// same file: one copy of the setup or of a page however many sessions
// download it, and nothing of it framed ahead into any session's buffers.
// Its packages are framed when they are written, with the session's frame
// settings of that moment: a head package (the file's header), then its
// bytes in chunks of at most chunkSize; an empty file is one empty chunk.
// What frames the head and a chunk is the file family's own (file_transfer.h:
// 94 and 95; update_role.h: the pushed setup's 108 and 109).
//
// Thread affinity: the thread of the session that sends it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "qnp/datastream.h"
#include "qnp/frame.h"

class COutgoingFile {
public:
    COutgoingFile(std::shared_ptr<const std::string> bytes, size_t chunkSize);
    virtual ~COutgoingFile() = default;
    COutgoingFile(const COutgoingFile&) = delete;
    COutgoingFile& operator=(const COutgoingFile&) = delete;

    // Frames the next packages behind what out holds, the head first, until
    // about bytes were framed (one package at least) or the last chunk is;
    // false when a package could not be framed.
    bool FrameNext(CDataStream& out, size_t bytes, const FrameSettings& settings);
    // The last chunk has been framed.
    bool Done() const { return m_Done; }

protected:
    virtual bool FrameHead(CDataStream& out, const FrameSettings& settings) = 0;
    virtual bool FrameChunk(CDataStream& out, std::span<const uint8_t> chunk, bool last,
                            const FrameSettings& settings) = 0;

private:
    std::shared_ptr<const std::string> m_Bytes;
    size_t m_ChunkSize;
    size_t m_Offset = 0;
    bool m_HeadFramed = false;
    bool m_Done = false;
};
