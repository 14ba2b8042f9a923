/*
 * Frames a file that many sessions share into one session's stream a budget at a time. The head
 * goes out once, then chunks from a kept offset, and each call resumes where the last one stopped.
 */
#include "server/outgoing_file.h"

#include <algorithm>

COutgoingFile::COutgoingFile(std::shared_ptr<const std::string> bytes, size_t chunkSize)
    : m_Bytes(std::move(bytes)), m_ChunkSize(chunkSize)
{
}

bool COutgoingFile::FrameNext(CDataStream& out, size_t bytes, const FrameSettings& settings)
{
    const size_t start = out.Size();
    if (!m_HeadFramed) {
        if (!FrameHead(out, settings))
            return false;
        m_HeadFramed = true;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(m_Bytes->data());
    while (!m_Done && out.Size() - start < bytes) {
        const size_t length = std::min(m_Bytes->size() - m_Offset, m_ChunkSize);
        // An empty file gives a length of 0 and last true at once, so it yields one empty chunk.
        const bool last = m_Offset + length == m_Bytes->size();
        if (!FrameChunk(out, {data + m_Offset, length}, last, settings))
            return false;
        m_Offset += length;
        m_Done = last;
    }
    return true;
}
