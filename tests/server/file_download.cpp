/*
 * Rebuilds a file the server sends for a data request from the packet notifications a test client
 * has recorded. WaitForFile pumps until the chunk that ends the request id has arrived, flag 0 for
 * the last or 4 for an abort. ReadFile then rescans all notes from the start for that id's header
 * and chunks. RequestFile only sends the request.
 */
#include "file_download.h"

#include <lz4.h>

#include <memory>
#include <vector>

namespace {

// The packages the client received, each handed to each once in order.
template <typename Each>
void ForEachPackage(const CLobbyTestClient& client, size_t& from, uint16_t id, Each each)
{
    const std::vector<Notification>& notes = client.m_Owner.m_Notes;
    for (; from < notes.size(); ++from) {
        const Notification& note = notes[from];
        // Only packets of the wanted id that the crypt layer did not take are handed on. When each
        // returns false, from stays on that note.
        if (note.code != SOCKNOTIFY_PACKET || note.consumedByCrypt || note.id != id)
            continue;
        qnp::bistream in(note.body.data(), note.body.size());
        if (!each(in))
            return;
    }
}

// One pass over what the client received: a long file is thousands of chunks.
bool ReadFile(const CLobbyTestClient& client, uint32_t requestId, ReceivedFile& file)
{
    bool headerFound = false;
    size_t from = 0;
    ForEachPackage(client, from, qnp::PID_RESPFILEDATAHEADER, [&](qnp::bistream& in) {
        file.header.read(in);
        headerFound = file.header.requestId == requestId;
        // The first header carrying the id ends the scan, so a later header with the same id is
        // never read.
        return !headerFound;
    });
    if (!headerFound)
        return false;
    file.stored.clear();
    file.lastFlag = 1;
    auto chunk = std::make_unique<qnp::CRespFileData>();
    from = 0;
    ForEachPackage(client, from, qnp::PID_RESPFILEDATA, [&](qnp::bistream& in) {
        chunk->read(in);
        if (chunk->requestId != requestId)
            return true;
        file.stored.append(reinterpret_cast<const char*>(chunk->data.data()), chunk->length);
        file.lastFlag = chunk->more;
        // Chunks of other ids are skipped; the scan stops at the first flag of 0 or 4.
        return chunk->more != 0 && chunk->more != 4;
    });
    // When the notes run out first, lastFlag keeps the last flag seen, or 1 if no chunk came.
    if (file.lastFlag != 0 && file.lastFlag != 4)
        return false;
    file.bytes = file.stored;
    if (file.header.mode == qnp::CRespFileDataHeader::MODE_LZ4) {
        file.bytes.assign(file.header.numbers[2], '\0');
        const int inflated = LZ4_decompress_safe(file.stored.data(), file.bytes.data(),
                                                 static_cast<int>(file.stored.size()),
                                                 static_cast<int>(file.bytes.size()));
        // A failed or short inflation empties bytes but still returns true, so callers must
        // compare bytes themselves.
        if (inflated != static_cast<int>(file.header.numbers[2]))
            file.bytes.clear();
    }
    return true;
}

}  // namespace

bool WaitForFile(const CLobbyTestClient& client, uint32_t requestId, ReceivedFile& file)
{
    // Each chunk is looked at once as it comes, until the file's last.
    size_t looked = 0;
    bool ended = false;
    auto chunk = std::make_unique<qnp::CRespFileData>();
    const bool came = PumpUntil([&] {
        ForEachPackage(client, looked, qnp::PID_RESPFILEDATA, [&](qnp::bistream& in) {
            chunk->read(in);
            ended = chunk->requestId == requestId && (chunk->more == 0 || chunk->more == 4);
            return !ended;
        });
        return ended;
    });
    // Pumping only finds the end; ReadFile scans again from note 0 to collect the header and every
    // chunk.
    return came && ReadFile(client, requestId, file);
}

void RequestFile(CLobbyTestClient& client, uint32_t requestId, const std::string& path)
{
    qnp::CReqFileData request;
    request.requestId = requestId;
    request.path = path;
    client.m_Socket.SendProtocol(request);
}
