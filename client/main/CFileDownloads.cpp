/*
 * Receives file replies from the packet switch: a file-information answer, and for file data a
 * header that opens a download keyed by request serial, then chunks that fill it. Downloads live
 * in the shared client data's download map and request kinds in its file-request map, both keyed
 * by serial. A header must come before its chunks, and chunks for an unknown serial are dropped. A
 * download that ends is reported to the receiver once, after its entry has left the map. Idle
 * downloads are failed whenever a header or chunk arrives.
 */
#include "client/main/CFileDownloads.h"

#include <lz4.h>

#include <utility>
#include <vector>

#include "client/main/CClientData.h"
#include "client/main/CFileRecvBuff.h"
#include "client/main/CPacketSwitch.h"
#include "platform/net/IClientSocket.h"
#include "qnp/messages_files.h"
#include "qnp/protocol_ids.h"

namespace {

// Values of a chunk's more field: 0 ends the download and 4 aborts it, while any other value
// appends the chunk and waits for more.
constexpr uint8_t LastChunk = 0;
constexpr uint8_t AbortedChunk = 4;

// A fixed text field up to its first zero byte.
std::string FieldText(const std::string& field)
{
    // With no zero byte, find gives npos and the whole field is kept.
    return field.substr(0, field.find('\0'));
}

// The kind remembered for serial; empty when none.
std::string KindOf(const CClientData& data, uint32_t serial)
{
    // Looks up without erasing; callers erase the entry themselves once they are done with it.
    const auto found = data.m_FileRequests.find(serial);
    return found == data.m_FileRequests.end() ? std::string() : found->second;
}

}  // namespace

CFileDownloads::CFileDownloads(CClientData& data, IClock& clock, IFileReceiver& receiver)
    : m_Data(data), m_Clock(clock), m_Receiver(receiver)
{
}

void CFileDownloads::RegisterWith(CPacketSwitch& packetSwitch)
{
    packetSwitch.Register(qnp::PID_RESPFILEINFO,
                          [this](IClientSocket* connection, qnp::bistream& body) { OnRespFileInfo(connection, body); });
    packetSwitch.Register(qnp::PID_RESPFILEDATAHEADER, [this](IClientSocket* connection, qnp::bistream& body) {
        OnRespFileDataHeader(connection, body);
    });
    packetSwitch.Register(qnp::PID_RESPFILEDATA,
                          [this](IClientSocket* connection, qnp::bistream& body) { OnRespFileData(connection, body); });
}

void CFileDownloads::OnRespFileInfo(IClientSocket* connection, qnp::bistream& body)
{
    qnp::CRespFileInfo reply;
    // A null connection skips the permission check, so the reply is still read and handled.
    if (connection && !connection->IsProtocolAllowed(reply))
        return;
    reply.read(body);
    const uint32_t serial = reply.requestId;
    const std::string kind = KindOf(m_Data, serial);
    // The remembered kind is dropped whether the server reports success or failure.
    m_Data.m_FileRequests.erase(serial);
    const std::string name = FieldText(reply.name);
    if (reply.result != 0)
        m_Receiver.OnFileInfoFailed(connection, serial, name, reply.result);
    else
        m_Receiver.OnFileInfo(connection, serial, name, FieldText(reply.name2), reply.numbers[0], kind);
}

void CFileDownloads::OnRespFileDataHeader(IClientSocket* connection, qnp::bistream& body)
{
    qnp::CRespFileDataHeader header;
    if (connection && !connection->IsProtocolAllowed(header))
        return;
    header.read(body);
    // Expiry runs first, so idle downloads neither count against the limits below nor outlive this
    // header.
    ExpireIdleDownloads();
    // The other downloads in flight and the bytes they announced.
    size_t others = 0;
    size_t otherBytes = 0;
    // A repeated header for the same serial is left out of the counts, and then resets that
    // download's buffer and chunk count.
    for (const auto& [serial, download] : m_Data.m_Downloads) {
        if (serial == header.requestId)
            continue;
        ++others;
        otherBytes += download.m_Header.numbers[1];
    }
    CFileRecvBuff& download = m_Data.m_Downloads[header.requestId];
    download.m_Header = header;
    download.m_Connection = connection;
    download.m_LastActivity = static_cast<uint32_t>(m_Clock.Now());
    download.m_Data.clear();
    download.m_ChunkCount = 0;
    const size_t storedSize = header.numbers[1];
    const size_t fullSize = header.numbers[2];
    // Example: with two other downloads announcing 300 and 500 bytes, a 400-byte header passes
    // only if MaxDownloads is above 2 and MaxBytesInFlight is at least 1200. A refused header
    // fails at once, so its chunks find no entry.
    if (storedSize > MaxFileSize || (header.mode == qnp::CRespFileDataHeader::MODE_LZ4 && fullSize > MaxFileSize) ||
        others >= MaxDownloads || otherBytes + storedSize > MaxBytesInFlight)
        Fail(header.requestId, FailedSizes);
}

void CFileDownloads::OnRespFileData(IClientSocket* connection, qnp::bistream& body)
{
    qnp::CRespFileData chunk;
    if (connection && !connection->IsProtocolAllowed(chunk))
        return;
    chunk.read(body);
    ExpireIdleDownloads();
    const uint32_t serial = chunk.requestId;
    // Chunks with no open download, including those arriving after a failure, are ignored.
    const auto found = m_Data.m_Downloads.find(serial);
    if (found == m_Data.m_Downloads.end())
        return;
    CFileRecvBuff& download = found->second;
    download.m_LastActivity = static_cast<uint32_t>(m_Clock.Now());
    const size_t storedSize = download.m_Header.numbers[1];
    // Example: with a stored size of 100 and 90 bytes held, a 20-byte chunk fails the download
    // instead of growing past the announced size.
    if (download.m_Data.size() + chunk.length > storedSize) {
        Fail(serial, FailedSizes);
        return;
    }
    download.m_Data.append(reinterpret_cast<const char*>(chunk.data.data()), chunk.length);
    ++download.m_ChunkCount;
    m_Receiver.OnFileProgress(connection, serial, download);

    // The progress hook runs no loop, but look the download up again all
    // the same before finishing it.
    if (m_Data.m_Downloads.find(serial) == m_Data.m_Downloads.end())
        return;
    if (chunk.more == LastChunk)
        Complete(serial);
    else if (chunk.more == AbortedChunk)
        Fail(serial, FailedAborted);
}

void CFileDownloads::ExpireIdleDownloads()
{
    // Unsigned subtraction keeps the age right across a wrap of the truncated clock: now 5 and
    // last activity 0xFFFFFFFE give an age of 7.
    const uint32_t now = static_cast<uint32_t>(m_Clock.Now());
    // Serials are gathered first because Fail erases from the map being walked.
    std::vector<uint32_t> idle;
    for (const auto& [serial, download] : m_Data.m_Downloads)
        if (now - download.m_LastActivity >= IdleSeconds)
            idle.push_back(serial);
    for (uint32_t serial : idle)
        Fail(serial, FailedSizes);
}

void CFileDownloads::Fail(uint32_t serial, int code)
{
    const auto found = m_Data.m_Downloads.find(serial);
    if (found == m_Data.m_Downloads.end())
        return;
    // The connection and name are copied before the erase invalidates the entry, and the receiver
    // runs after it, so it may open a new download under the same serial.
    IClientSocket* connection = found->second.m_Connection;
    const std::string name = FieldText(found->second.m_Header.name);
    m_Data.m_Downloads.erase(found);
    m_Receiver.OnFileFailed(connection, serial, name, code);
}

void CFileDownloads::Complete(uint32_t serial)
{
    const auto found = m_Data.m_Downloads.find(serial);
    if (found == m_Data.m_Downloads.end())
        return;
    // Moved out and erased first, so nothing the receiver does can reach this download through the
    // map.
    CFileRecvBuff download = std::move(found->second);
    m_Data.m_Downloads.erase(found);
    const qnp::CRespFileDataHeader& header = download.m_Header;
    IClientSocket* connection = download.m_Connection;
    const std::string name = FieldText(header.name);
    // A last chunk that arrives before all the announced bytes ends the download as a size
    // failure.
    if (download.m_Data.size() != header.numbers[1]) {
        m_Receiver.OnFileFailed(connection, serial, name, FailedSizes);
        return;
    }

    std::string file;
    bool complete = true;
    if (header.mode == qnp::CRespFileDataHeader::MODE_LZ4) {
        const size_t fullSize = header.numbers[2];
        file.assign(fullSize, '\0');
        // A negative return means malformed input or output that would not fit. A short result is
        // also incomplete: for example, fullSize 1000 with 900 bytes inflated fails.
        const int inflated = LZ4_decompress_safe(download.m_Data.data(), file.data(),
                                                 static_cast<int>(download.m_Data.size()),
                                                 static_cast<int>(fullSize));
        complete = inflated >= 0 && static_cast<size_t>(inflated) == fullSize;
    } else {
        file = std::move(download.m_Data);
    }

    // The report goes out before the file is handed on: the receiver may run
    // a nested loop, and no connection pointer is kept across one.
    if (header.result != 0 && connection && connection->IsConnected()) {
        // The report names the serial and is sent only on a connection still connected, even when
        // the inflation above failed.
        qnp::CReportFileData report;
        report.requestId = serial;
        connection->SendProtocol(report);
    }
    if (!complete) {
        m_Receiver.OnFileFailed(connection, serial, name, FailedSizes);
        return;
    }
    // Only on this path is the remembered kind taken and erased; the failure paths above leave it
    // in the file-request map.
    const std::string kind = KindOf(m_Data, serial);
    m_Data.m_FileRequests.erase(serial);
    m_Receiver.OnFileReceived(connection, serial, name, FieldText(header.name2), file, header.numbers[0], kind);
}
