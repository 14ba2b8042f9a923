#pragma once
// Sending whole files to a client over the request family:
//
//   94 header   requestId, result, name, name2, numbers {0, stored size,
//               full size}, mode. The result byte is the report flag: not 0
//               asks the client to answer the assembled file with 96. Mode
//               2: the chunks carry one LZ4 block that inflates to the full
//               size; any other mode: the bytes as they are.
//   95 chunks   requestId, flag (1 more to come, 0 the last, 4 transfer
//               aborted), at most 3072 bytes each. An empty file is one
//               empty last chunk.
//
// A refusal is a header with result 1 (a refusal to readers that take the
// byte as the result) and no sizes, and one chunk with the flag 4: the
// client drops the transfer without a report. The client's own request numbers stay at or
// below 10^9; files the server pushes on its own use numbers above that.

#include <cstddef>
#include <cstdint>
#include <string>

#include "qnp/streams.h"

class CServerSession;

// Files above this size go as one LZ4 block.
constexpr size_t FILE_COMPRESS_ABOVE = 4 * 1024;
// Room a file's header and chunk framing take beyond its bytes.
size_t FileTransferOverhead(size_t storedSize);

struct FileTransfer {
    uint32_t requestId = 0;
    std::string name;
    std::string name2;
    bool report = false;     // ask the client for 96 once it has the file
    bool compress = true;    // LZ4 above FILE_COMPRESS_ABOVE
};

// Frames the header and chunks into the session's send buffer; false when
// the session refused them (it closed).
bool SendFileTransfer(CServerSession& session, const FileTransfer& transfer, const std::string& bytes);
void RefuseFileTransfer(CServerSession& session, uint32_t requestId, const std::string& name);
// Refuses a data request (93) whose path is beyond its limit, read from
// body (CMessageRouter::On): under its request number, naming no file.
void RefuseOverlongFileRequest(CServerSession& session, qnp::bistream& body);
// A request number for a pushed file: above 10^9, counting up and wrapping
// within that range.
uint32_t NextPushedFileRequestId();
