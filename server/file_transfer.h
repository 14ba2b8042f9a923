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
//
// A file goes out from its prepared bytes, shared by every session sent the
// same file, as the session's socket takes it (outgoing_file.h,
// server_session.h): the header and chunks are framed as they are written.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "qnp/streams.h"

class CServerSession;

// Files above this size go as one LZ4 block.
constexpr size_t FILE_COMPRESS_ABOVE = 4 * 1024;

struct FileTransfer {
    uint32_t requestId = 0;
    std::string name;
    std::string name2;
    bool report = false;     // ask the client for 96 once it has the file
    bool compress = true;    // LZ4 above FILE_COMPRESS_ABOVE
};

// A file's bytes as they are sent: one LZ4 block of the file (lz4), or the
// file as it is.
struct PreparedFile {
    std::string stored;
    size_t fullSize = 0;
    bool lz4 = false;
};

// bytes prepared for sending: compressed when compress and above
// FILE_COMPRESS_ABOVE; null when too large for a header or the compressor
// fails.
std::shared_ptr<const PreparedFile> PrepareFile(std::string bytes, bool compress);

// Sends file to the session behind what was framed before (the header and
// chunks leave as its socket takes them); false when the session refused it
// (it closed). transfer.compress is the prepared file's business.
bool SendFileTransfer(CServerSession& session, const FileTransfer& transfer,
                      std::shared_ptr<const PreparedFile> file);
// The same for bytes of the session's own, prepared as transfer.compress says.
bool SendFileTransfer(CServerSession& session, const FileTransfer& transfer, std::string bytes);
void RefuseFileTransfer(CServerSession& session, uint32_t requestId, const std::string& name);
// Refuses a data request (93) whose path is beyond its limit, read from
// body (CMessageRouter::On): under its request number, naming no file.
void RefuseOverlongFileRequest(CServerSession& session, qnp::bistream& body);
// A request number for a pushed file: above 10^9, counting up and wrapping
// within that range.
uint32_t NextPushedFileRequestId();
