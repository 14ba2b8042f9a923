/*
 * Prepares file bytes once, LZ4-compressing larger ones, and streams them to a session as a header
 * package followed by chunk packages. CFileTransferStream gives COutgoingFile the stored bytes and
 * MAX_DATA as its piece size, and frames each piece through FrameHead and FrameChunk. An aliasing
 * shared_ptr to the stored string keeps the PreparedFile alive for the whole stream. Refusals
 * bypass the stream and send a header and an abort chunk directly. Pushed files draw request
 * numbers from a wrapping counter above the client's range.
 */
#include "server/file_transfer.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "qnp/log.h"
#include "qnp/messages_files.h"
#include "server/broken_limits.h"
#include "server/outgoing_file.h"
#include "server/package_io.h"
#include "server/server_session.h"

namespace {

constexpr uint8_t CHUNK_LAST = 0;
constexpr uint8_t CHUNK_MORE = 1;
constexpr uint8_t CHUNK_ABORT = 4;
constexpr uint32_t FIRST_PUSHED_REQUEST_ID = 1000000001;

// One LZ4 block of bytes; empty when the compressor fails.
std::string Compress(const std::string& bytes)
{
    // An empty result can only mean failure here, because compression is tried only on inputs
    // above FILE_COMPRESS_ABOVE.
    if (bytes.size() > static_cast<size_t>(LZ4_MAX_INPUT_SIZE))
        return {};
    // LZ4_compressBound gives the worst-case output size, so compression cannot run out of room;
    // the block is then cut down to the bytes actually written.
    std::string block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(bytes.size()))), '\0');
    const int written = LZ4_compress_default(bytes.data(), block.data(), static_cast<int>(bytes.size()),
                                             static_cast<int>(block.size()));
    if (written <= 0)
        return {};
    block.resize(static_cast<size_t>(written));
    return block;
}

// The header (94), then the chunks (95) of one requested or pushed file.
class CFileTransferStream final : public COutgoingFile {
public:
    CFileTransferStream(const FileTransfer& transfer, std::shared_ptr<const PreparedFile> file)
        : COutgoingFile(std::shared_ptr<const std::string>(file, &file->stored), qnp::CRespFileData::MAX_DATA),
          m_RequestId(transfer.requestId)
    {
        m_Header.requestId = transfer.requestId;
        m_Header.result = transfer.report ? 1 : 0;
        m_Header.name = transfer.name;
        m_Header.name2 = transfer.name2;
        // Example: a 10000-byte page compressed to 3000 bytes gives {0, 3000, 10000} with the LZ4
        // mode; an uncompressed file has equal sizes.
        m_Header.numbers = {0, static_cast<uint32_t>(file->stored.size()), static_cast<uint32_t>(file->fullSize)};
        if (file->lz4)
            m_Header.mode = qnp::CRespFileDataHeader::MODE_LZ4;
    }

protected:
    bool FrameHead(CDataStream& out, const FrameSettings& settings) override
    {
        return AppendPackage(out, m_Header, settings);
    }

    bool FrameChunk(CDataStream& out, std::span<const uint8_t> bytes, bool last, const FrameSettings& settings) override
    {
        // Too large for the stack; one serves every chunk framed on this thread.
        thread_local auto chunk = std::make_unique<qnp::CRespFileData>();
        chunk->requestId = m_RequestId;
        // The narrowing to 16 bits holds because each piece is at most MAX_DATA bytes, which is
        // 3072.
        chunk->length = static_cast<uint16_t>(bytes.size());
        std::memcpy(chunk->data.data(), bytes.data(), bytes.size());
        chunk->more = last ? CHUNK_LAST : CHUNK_MORE;
        return AppendPackage(out, *chunk, settings);
    }

private:
    uint32_t m_RequestId;
    qnp::CRespFileDataHeader m_Header;
};

}  // namespace

std::shared_ptr<const PreparedFile> PrepareFile(std::string bytes, bool compress)
{
    // The header carries 32-bit sizes, so a larger file cannot be described.
    if (bytes.size() > UINT32_MAX)
        return nullptr;
    auto file = std::make_shared<PreparedFile>();
    file->fullSize = bytes.size();
    // Example: 4096 bytes stay raw, because the size must be strictly above; 4097 bytes are
    // compressed. A failed compression returns null rather than falling back to the raw bytes.
    if (compress && bytes.size() > FILE_COMPRESS_ABOVE) {
        file->stored = Compress(bytes);
        if (file->stored.empty())
            return nullptr;
        file->lz4 = true;
    } else {
        file->stored = std::move(bytes);
    }
    return file;
}

bool SendFileTransfer(CServerSession& session, const FileTransfer& transfer, std::shared_ptr<const PreparedFile> file)
{
    if (!file)
        return false;
    return session.SendFile(std::make_unique<CFileTransferStream>(transfer, std::move(file)));
}

bool SendFileTransfer(CServerSession& session, const FileTransfer& transfer, std::string bytes)
{
    std::shared_ptr<const PreparedFile> file = PrepareFile(std::move(bytes), transfer.compress);
    if (!file) {
        Log(3, "cannot prepare \"%s\" for sending", LogText(transfer.name));
        return false;
    }
    return SendFileTransfer(session, transfer, std::move(file));
}

void RefuseFileTransfer(CServerSession& session, uint32_t requestId, const std::string& name)
{
    qnp::CRespFileDataHeader header;
    header.requestId = requestId;
    header.result = 1;
    header.name = name;
    header.name2 = name;
    session.Send(header);
    // This chunk goes on the heap for the same reason as in FrameChunk. Only requestId and the
    // abort flag are set on it.
    auto chunk = std::make_unique<qnp::CRespFileData>();
    chunk->requestId = requestId;
    chunk->more = CHUNK_ABORT;
    session.Send(*chunk);
}

void RefuseOverlongFileRequest(CServerSession& session, qnp::bistream& body)
{
    // The path that broke its limit is not read and stays empty.
    qnp::CReqFileData request;
    ReadUntilBrokenLimit(request, body);
    RefuseFileTransfer(session, request.requestId, request.path);
}

uint32_t NextPushedFileRequestId()
{
    // The loop's thread alone sends files.
    static uint32_t next = FIRST_PUSHED_REQUEST_ID;
    const uint32_t id = next;
    // Example: after 4294967295 comes 1000000001, so a pushed number never falls into the client's
    // range at or below 10^9.
    next = next == UINT32_MAX ? FIRST_PUSHED_REQUEST_ID : next + 1;
    return id;
}
