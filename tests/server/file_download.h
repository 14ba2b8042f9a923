#pragma once
// Reading a file the server sends over the request family (94 and 95) from
// what a test client has received: the header of a request id, its chunks
// joined, and the bytes inflated when the header says LZ4.

#include <cstdint>
#include <string>

#include "lobby_test_client.h"
#include "qnp/messages_files.h"

struct ReceivedFile {
    qnp::CRespFileDataHeader header;
    std::string stored;  // the chunks joined
    std::string bytes;   // the file: stored, inflated for mode 2
    uint8_t lastFlag = 1;
};

// Waits for the last or the abort chunk of requestId and reads the file.
bool WaitForFile(const CLobbyTestClient& client, uint32_t requestId, ReceivedFile& file);
// Sends a data request (93).
void RequestFile(CLobbyTestClient& client, uint32_t requestId, const std::string& path);
