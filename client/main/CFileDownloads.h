#pragma once
// The file downloads: the replies to the two file requests (FileRequests.h)
// on either connection and the files a server pushes on its own.
//
//   92  CRespFileInfo        result 0: OnFileInfo, else OnFileInfoFailed; the
//                            serial's kind is forgotten either way
//   94  CRespFileDataHeader  (re)starts the serial's download
//   95  CRespFileData        appends a chunk; flag 0 ends the file, 4 aborts
//                            it, anything else waits for more
//
// The data header: `numbers` = {info word, stored size (the total of the
// chunk lengths), full size (after decompression)}; `mode` 2 = the stored
// bytes are one LZ4 block; `result` non-zero = send CReportFileData (96)
// once the file is complete (also when its decompression fails).
//
// Bounds (outside input): stored and full size are at most MaxFileSize,
// else the header fails the download (code 5) at once; a download fails
// (code 5) as soon as its chunks pass the stored size; one whose last header
// or chunk is IdleSeconds or more old is dropped (code 5) when the next
// header or chunk of any download arrives. Across downloads: a header that
// would make more than MaxDownloads at once, or more than MaxBytesInFlight
// announced (stored) bytes together, fails (code 5) at once. Failure codes: 5 sizes or
// decompression, 4 aborted by the server.
//
// The finished file (its bytes, then at least one zero byte, since
// std::string keeps one) goes to the receiver. A download is taken out of
// the map before the receiver runs, because the receiver may run a nested
// message loop in which further chunks arrive.
//
// UI thread only.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/clock.h"

class CClientData;
class CPacketSwitch;
class IClientSocket;
struct CFileRecvBuff;

namespace qnp {
class bistream;
}

// What becomes of file replies (the self-update and the dispatcher of
// finished files).
class IFileReceiver {
public:
    virtual ~IFileReceiver() = default;
    virtual void OnFileInfo(IClientSocket* socket, uint32_t serial, const std::string& name,
                            const std::string& path, uint32_t versionWord, const std::string& kind) = 0;
    virtual void OnFileInfoFailed(IClientSocket* socket, uint32_t serial, const std::string& name, int result) = 0;
    virtual void OnFileProgress(IClientSocket* socket, uint32_t serial, const CFileRecvBuff& download) = 0;
    virtual void OnFileFailed(IClientSocket* socket, uint32_t serial, const std::string& name, int code) = 0;
    virtual void OnFileReceived(IClientSocket* socket, uint32_t serial, const std::string& name,
                                const std::string& path, const std::string& data, uint32_t infoWord,
                                const std::string& kind) = 0;

protected:
    IFileReceiver() = default;
    IFileReceiver(const IFileReceiver&) = default;
    IFileReceiver& operator=(const IFileReceiver&) = default;
};

class CFileDownloads {
public:
    static constexpr size_t MaxFileSize = 64u << 20;
    static constexpr size_t MaxDownloads = 16;
    static constexpr size_t MaxBytesInFlight = 128u << 20;
    static constexpr uint32_t IdleSeconds = 120;
    static constexpr int FailedSizes = 5;
    static constexpr int FailedAborted = 4;

    CFileDownloads(CClientData& data, IClock& clock, IFileReceiver& receiver);

    // Registers 92, 94 and 95.
    void RegisterWith(CPacketSwitch& packetSwitch);

    void OnRespFileInfo(IClientSocket* connection, qnp::bistream& body);
    void OnRespFileDataHeader(IClientSocket* connection, qnp::bistream& body);
    void OnRespFileData(IClientSocket* connection, qnp::bistream& body);
    // Drops (code 5) every download idle for IdleSeconds or more.
    void ExpireIdleDownloads();

private:
    void Fail(uint32_t serial, int code);
    void Complete(uint32_t serial);

    CClientData& m_Data;
    IClock& m_Clock;
    IFileReceiver& m_Receiver;
};
