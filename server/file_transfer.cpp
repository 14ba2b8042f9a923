#include "server/file_transfer.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "qnp/log.h"
#include "qnp/messages_files.h"
#include "server/broken_limits.h"
#include "server/server_session.h"

namespace {

constexpr uint8_t CHUNK_LAST = 0;
constexpr uint8_t CHUNK_MORE = 1;
constexpr uint8_t CHUNK_ABORT = 4;
constexpr uint32_t FIRST_PUSHED_REQUEST_ID = 1000000001;
// Per header and per chunk: the frame prefix, CRC, id and the fields.
constexpr size_t HEADER_ROOM = 600;
constexpr size_t CHUNK_ROOM = 32;

// One LZ4 block of bytes; empty when the compressor fails.
std::string Compress(const std::string& bytes)
{
    if (bytes.size() > static_cast<size_t>(LZ4_MAX_INPUT_SIZE))
        return {};
    std::string block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(bytes.size()))), '\0');
    const int written = LZ4_compress_default(bytes.data(), block.data(), static_cast<int>(bytes.size()),
                                             static_cast<int>(block.size()));
    if (written <= 0)
        return {};
    block.resize(static_cast<size_t>(written));
    return block;
}

}  // namespace

size_t FileTransferOverhead(size_t storedSize)
{
    return HEADER_ROOM + (storedSize / qnp::CRespFileData::MAX_DATA + 1) * CHUNK_ROOM;
}

bool SendFileTransfer(CServerSession& session, const FileTransfer& transfer, const std::string& bytes)
{
    if (bytes.size() > UINT32_MAX)
        return false;
    qnp::CRespFileDataHeader header;
    header.requestId = transfer.requestId;
    header.result = transfer.report ? 1 : 0;
    header.name = transfer.name;
    header.name2 = transfer.name2;
    std::string compressed;
    if (transfer.compress && bytes.size() > FILE_COMPRESS_ABOVE) {
        compressed = Compress(bytes);
        if (compressed.empty()) {
            Log(3, "cannot compress \"%s\"", LogText(transfer.name));
            return false;
        }
        header.mode = qnp::CRespFileDataHeader::MODE_LZ4;
    }
    const std::string& stored = header.mode == qnp::CRespFileDataHeader::MODE_LZ4 ? compressed : bytes;
    header.numbers = {0, static_cast<uint32_t>(stored.size()), static_cast<uint32_t>(bytes.size())};
    if (!session.Send(header))
        return false;

    auto chunk = std::make_unique<qnp::CRespFileData>();
    chunk->requestId = transfer.requestId;
    size_t offset = 0;
    do {
        const size_t length = std::min(stored.size() - offset, qnp::CRespFileData::MAX_DATA);
        chunk->length = static_cast<uint16_t>(length);
        std::memcpy(chunk->data.data(), stored.data() + offset, length);
        offset += length;
        chunk->more = offset < stored.size() ? CHUNK_MORE : CHUNK_LAST;
        if (!session.Send(*chunk))
            return false;
    } while (offset < stored.size());
    return true;
}

void RefuseFileTransfer(CServerSession& session, uint32_t requestId, const std::string& name)
{
    qnp::CRespFileDataHeader header;
    header.requestId = requestId;
    header.result = 1;
    header.name = name;
    header.name2 = name;
    session.Send(header);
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
    next = next == UINT32_MAX ? FIRST_PUSHED_REQUEST_ID : next + 1;
    return id;
}
