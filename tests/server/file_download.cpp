#include "file_download.h"

#include <lz4.h>

#include <memory>

namespace {

bool ReadFile(const CLobbyTestClient& client, uint32_t requestId, ReceivedFile& file)
{
    bool headerFound = false;
    for (int i = 0; client.ReadPackage(qnp::PID_RESPFILEDATAHEADER, file.header, i); ++i)
        if (file.header.requestId == requestId) {
            headerFound = true;
            break;
        }
    if (!headerFound)
        return false;
    file.stored.clear();
    auto chunk = std::make_unique<qnp::CRespFileData>();
    for (int i = 0; client.ReadPackage(qnp::PID_RESPFILEDATA, *chunk, i); ++i) {
        if (chunk->requestId != requestId)
            continue;
        file.stored.append(reinterpret_cast<const char*>(chunk->data.data()), chunk->length);
        file.lastFlag = chunk->more;
        if (chunk->more == 0 || chunk->more == 4)
            break;
    }
    if (file.lastFlag != 0 && file.lastFlag != 4)
        return false;
    file.bytes = file.stored;
    if (file.header.mode == qnp::CRespFileDataHeader::MODE_LZ4) {
        file.bytes.assign(file.header.numbers[2], '\0');
        const int inflated = LZ4_decompress_safe(file.stored.data(), file.bytes.data(),
                                                 static_cast<int>(file.stored.size()),
                                                 static_cast<int>(file.bytes.size()));
        if (inflated != static_cast<int>(file.header.numbers[2]))
            file.bytes.clear();
    }
    return true;
}

}  // namespace

bool WaitForFile(const CLobbyTestClient& client, uint32_t requestId, ReceivedFile& file)
{
    return PumpUntil([&] { return ReadFile(client, requestId, file); });
}

void RequestFile(CLobbyTestClient& client, uint32_t requestId, const std::string& path)
{
    qnp::CReqFileData request;
    request.requestId = requestId;
    request.path = path;
    client.m_Socket.SendProtocol(request);
}
