/*
 * Sends a file-description or file-data request on a connection and records the request's kind
 * under its serial. Both entry points share one template that differs only in the message type.
 */
#include "client/main/FileRequests.h"

#include "client/main/CClientData.h"
#include "platform/net/IClientSocket.h"
#include "qnp/messages_files.h"

namespace {

constexpr size_t PathLimit = 256;
constexpr uint32_t SerialModulus = 1000000000;

template <class Request>
bool SendFileRequest(CClientData& data, IClientSocket* socket, uint32_t serial, const std::string& path,
                     const std::string& kind)
{
    if (path.size() >= PathLimit || !socket || !socket->IsConnected())
        return false;
    // Only values above the modulus are reduced: 1 000 000 001 becomes 1, while 1 000 000 000
    // stays.
    if (serial > SerialModulus)
        serial %= SerialModulus;
    Request request;
    request.requestId = serial;
    request.path = path;
    if (!socket->SendProtocol(request))
        return false;
    // Serial 0 or an empty kind still sends, but nothing is remembered.
    if (serial != 0 && !kind.empty())
        data.m_FileRequests[serial] = kind;
    return true;
}

}  // namespace

bool RequestFileInfo(CClientData& data, IClientSocket* socket, uint32_t serial, const std::string& path,
                     const std::string& kind)
{
    return SendFileRequest<qnp::CReqFileInfo>(data, socket, serial, path, kind);
}

bool RequestFileData(CClientData& data, IClientSocket* socket, uint32_t serial, const std::string& path,
                     const std::string& kind)
{
    return SendFileRequest<qnp::CReqFileData>(data, socket, serial, path, kind);
}
