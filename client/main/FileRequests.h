#pragma once
// The two file requests (message 91 for a file's description, 93 for its
// data) on a connection, each under a request serial, with the kind text the
// dispatcher of finished files reads again. The replies come with the file
// downloads.
//
//   - refused (false; nothing sent, nothing remembered) for a path of 256
//     bytes or more, no connection, or one that is not connected;
//   - a serial above 1 000 000 000 is sent and remembered modulo
//     1 000 000 000 (1 000 000 000 itself stays);
//   - false when the send fails;
//   - a non-empty kind is remembered under a non-zero serial, replacing an
//     older entry.
//
// UI thread only.

#include <cstdint>
#include <string>

class CClientData;
class IClientSocket;

bool RequestFileInfo(CClientData& data, IClientSocket* socket, uint32_t serial, const std::string& path,
                     const std::string& kind);
bool RequestFileData(CClientData& data, IClientSocket* socket, uint32_t serial, const std::string& path,
                     const std::string& kind);
