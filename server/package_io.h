#pragma once
// The server side of the package frame (qnp/frame.h holds the format and the
// codec): cutting whole packages out of the bytes read from TLS, and framing
// a message into a session's send buffer. The frame settings belong to the
// session and may change between two packages (the crypt change switches
// the CRC on for everything after it).
//
// A package's declared length is checked against MAX_PACKAGE_LEN as soon as
// its prefix is complete, before its bytes are waited for. A longer one
// closes the stream, unless it is at most MAX_REFUSED_PACKAGE_LEN long, not
// compressed, and its message has an answer for a body beyond its limits
// (OversizedPackages): then it is read past as its bytes arrive, keeping
// only its id and the first OVERSIZED_HEAD_LEN bytes of its body, and handed
// over once its last byte has passed, so that the peer gets its answer and
// the stream goes on in step. Its CRC is not checked: its bytes are not kept.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "qnp/datastream.h"
#include "qnp/frame.h"
#include "qnp/protocolbase.h"

// The reader's buffer starts at READ_BUFFER_START bytes and grows to what a
// read and the package it completes take. Once its packages are cut, a
// buffer larger than READ_BUFFER_KEEP and than twice what it still holds is
// given back for one that holds just that (READ_BUFFER_START at least), so
// that a session at rest does not keep room for the largest package it once
// received. What packages of ordinary size grow it to stays: they fit
// READ_BUFFER_KEEP however many come. Only a package larger than that, or
// a whole read behind part of a package, costs a new buffer, and only once
// for each such package or read.
constexpr size_t READ_BUFFER_START = 256;
constexpr size_t READ_BUFFER_KEEP = 16 * 1024;
// A package longer than MAX_PACKAGE_LEN is read past only up to this size.
constexpr size_t MAX_REFUSED_PACKAGE_LEN = 256 * 1024;
// Of a package read past, the body's first bytes are kept: more than any
// answered message's fields take ahead of its last text, so that its answer
// finds the field beyond its limit.
constexpr size_t OVERSIZED_HEAD_LEN = 1024;

struct OversizedPackages;

class CPackageReader {
public:
    // data holds the id (bit 15 cleared), then the body; valid only during the call.
    using DeliverFunction = std::function<void(const uint8_t* data, size_t length)>;

    // settings belongs to the session that owns this reader and outlives it.
    explicit CPackageReader(const FrameSettings& settings) : m_Settings(settings) {}

    void Append(const uint8_t* bytes, size_t n) { m_Buffer.Append(bytes, n); }
    // Delivers every whole package in order. False when the stream is
    // unusable: an oversized package that oversized does not read past,
    // RECEIVE_OVERFLOW_MARK bytes without a whole one, or a CRC mismatch. A
    // package too short for its id or whose body does not decompress is
    // dropped. stop() is asked before each package, so a session closed by
    // a handler reads nothing further.
    bool CutPackages(const DeliverFunction& deliver, const std::function<bool()>& stop,
                     const OversizedPackages* oversized = nullptr);
    size_t BufferedSize() const { return m_Buffer.Size() + m_PastHead.size(); }
    // The bytes its buffers take, held or not.
    size_t BufferCapacity() const { return m_Buffer.Capacity() + m_PastHead.capacity(); }

private:
    // CutPackages' work, before the buffer is looked at.
    bool CutWhole(const DeliverFunction& deliver, const std::function<bool()>& stop,
                  const OversizedPackages* oversized);
    // Gives a buffer back that is larger than what it holds calls for.
    void GiveBackRoom();
    enum class PastStart { Begun, Wait, Refused };
    PastStart BeginReadingPast(const PackageLength& found, const OversizedPackages* oversized);
    // Drops what the buffer holds of the package read past, keeping its
    // head; true once its last byte has passed.
    bool ReadPast();

    const FrameSettings& m_Settings;
    CDataStream m_Buffer{READ_BUFFER_START};
    // The package being read past: its bytes still to come, and its id and
    // body's head so far.
    bool m_ReadingPast = false;
    uint64_t m_PastRemaining = 0;
    std::vector<uint8_t> m_PastHead;
};

// What a reader does with a package longer than MAX_PACKAGE_LEN.
struct OversizedPackages {
    // Whether the package with this id is read past (else the stream closes).
    std::function<bool(uint16_t id)> answers;
    // The package once read past: data holds its id, then the head of its body.
    CPackageReader::DeliverFunction refuse;
};

// Frames message with settings and appends the package to out. False, with
// nothing appended, when the message cannot be written or its package would
// exceed MAX_PACKAGE_LEN (the client refuses bigger ones).
bool AppendPackage(CDataStream& out, const qnp::IProtocol& message, const FrameSettings& settings);
// The same into a byte vector, for a package sent to many sessions alike.
bool EncodePackage(std::vector<uint8_t>& out, const qnp::IProtocol& message, const FrameSettings& settings);
// Appends the package behind what out holds already (several packages kept as one block).
bool AppendPackage(std::vector<uint8_t>& out, const qnp::IProtocol& message, const FrameSettings& settings);
