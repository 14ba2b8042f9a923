#pragma once
// The server side of the package frame (qnp/frame.h holds the format and the
// codec): cutting whole packages out of the bytes read from TLS, and framing
// a message into a session's send buffer. The frame settings belong to the
// session and may change between two packages (the crypt change switches
// the CRC on for everything after it).
//
// A package's declared length is checked against MAX_PACKAGE_LEN as soon as
// its prefix is complete, before its bytes are waited for.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "qnp/datastream.h"
#include "qnp/frame.h"
#include "qnp/protocolbase.h"

class CPackageReader {
public:
    // data holds the id (bit 15 cleared), then the body; valid only during the call.
    using DeliverFunction = std::function<void(const uint8_t* data, size_t length)>;

    // settings belongs to the session that owns this reader and outlives it.
    explicit CPackageReader(const FrameSettings& settings) : m_Settings(settings) {}

    void Append(const uint8_t* bytes, size_t n) { m_Buffer.Append(bytes, n); }
    // Delivers every whole package in order. False when the stream is
    // unusable: an oversized package, RECEIVE_OVERFLOW_MARK bytes without a
    // whole one, or a CRC mismatch. A package too short for its id or whose
    // body does not decompress is dropped. stop() is asked before each
    // package, so a session closed by a handler reads nothing further.
    bool CutPackages(const DeliverFunction& deliver, const std::function<bool()>& stop);
    size_t BufferedSize() const { return m_Buffer.Size(); }

private:
    const FrameSettings& m_Settings;
    CDataStream m_Buffer{256};
};

// Frames message with settings and appends the package to out. False, with
// nothing appended, when the message cannot be written or its package would
// exceed MAX_PACKAGE_LEN (the client refuses bigger ones).
bool AppendPackage(CDataStream& out, const qnp::IProtocol& message, const FrameSettings& settings);
// The same into a byte vector, for a package sent to many sessions alike.
bool EncodePackage(std::vector<uint8_t>& out, const qnp::IProtocol& message, const FrameSettings& settings);
// Appends the package behind what out holds already (several packages kept as one block).
bool AppendPackage(std::vector<uint8_t>& out, const qnp::IProtocol& message, const FrameSettings& settings);
