/*
 * Sends a JSON command as one message when it fits MAX_TEXT bytes, else as a pushed file transfer
 * with a fresh request id.
 */
#include "server/json_commands.h"

#include "qnp/messages_control.h"
#include "server/file_transfer.h"
#include "server/server_session.h"

bool SendJsonCommand(CServerSession& session, const std::string& text)
{
    if (text.size() <= qnp::CProtocolJSON::MAX_TEXT)
        return session.SendJson(text);
    FileTransfer transfer;
    transfer.requestId = NextPushedFileRequestId();
    transfer.name = "0";
    transfer.name2 = "proto/json";
    return SendFileTransfer(session, transfer, text);
}
