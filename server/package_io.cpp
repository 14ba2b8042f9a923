/*
 * Cuts received bytes into packages and frames outgoing messages. CutPackages runs CutWhole over
 * the read buffer, then shrinks the buffer. CutWhole either opens a whole package and pops it, or
 * switches to reading past an overlong package it may answer: BeginReadingPast keeps its id, and
 * ReadPast drops its bytes until the last, after which the kept head goes to refuse. Frame writes
 * into a per-thread work buffer, so the span it returns lasts only until the next framing on that
 * thread, and the three public framers copy it out at once.
 */
#include "server/package_io.h"

#include <algorithm>
#include <memory>

#include "qnp/log.h"
#include "server/heap_trim.h"

namespace {

// One scratch buffer per thread for inflating compressed bodies and one
// work buffer for framing: the server runs its sessions on one thread.
uint8_t* InflateScratch()
{
    thread_local std::unique_ptr<uint8_t[]> scratch(new uint8_t[PACKAGE_BUFFER_LEN]);
    return scratch.get();
}

uint8_t* FrameWork()
{
    thread_local std::unique_ptr<uint8_t[]> work(new uint8_t[PACKAGE_WORK_LEN]);
    return work.get();
}

std::span<const uint8_t> Frame(const qnp::IProtocol& message, const FrameSettings& settings)
{
    uint8_t* work = FrameWork();
    const size_t idOffset = PackageIdOffset(settings);
    size_t written = 0;
    try {
        // The stream gets PACKAGE_BUFFER_LEN less the offset, so a message too big for it throws
        // biosexception and is refused.
        qnp::bostream out(work + idOffset, PACKAGE_BUFFER_LEN - idOffset);
        out << message.id();
        message.write(out);
        written = static_cast<size_t>(out.tell());
    } catch (const qnp::biosexception&) {
        Log(3, "package %d does not fit a frame", message.id());
        return {};
    } catch (const qnp::protocolexception&) {
        Log(3, "package %d breaks a field limit", message.id());
        return {};
    }
    std::span<const uint8_t> package = SealPackage(work, written, message.compressible(), settings, nullptr);
    if (package.size() > MAX_PACKAGE_LEN) {
        Log(3, "package %d of %d bytes exceeds the frame limit", message.id(), static_cast<int>(package.size()));
        return {};
    }
    return package;
}

}  // namespace

bool CPackageReader::CutPackages(const DeliverFunction& deliver, const std::function<bool()>& stop,
                                 const OversizedPackages* oversized)
{
    const bool usable = CutWhole(deliver, stop, oversized);
    GiveBackRoom();
    return usable;
}

void CPackageReader::GiveBackRoom()
{
    const size_t capacity = m_Buffer.Capacity();
    // A buffer is kept while small or while what it holds fills more than half of it. A 64 KiB
    // buffer holding 40 KiB stays; one holding 10 KiB shrinks.
    if (capacity <= READ_BUFFER_KEEP || capacity <= 2 * m_Buffer.Size()) [[likely]]
        return;
    m_Buffer.ShrinkTo(READ_BUFFER_START);
    CountFreedBuffer(capacity);
}

bool CPackageReader::CutWhole(const DeliverFunction& deliver, const std::function<bool()>& stop,
                              const OversizedPackages* oversized)
{
    // While reading past, the loop runs even on an empty buffer. ReadPast then takes nothing and
    // the call returns to wait for more bytes.
    while ((m_Buffer.Size() > 0 || m_ReadingPast) && !stop()) {
        if (m_ReadingPast) {
            if (!ReadPast())
                return true;
            m_ReadingPast = false;
            std::vector<uint8_t> package = std::move(m_PastHead);
            // The head is reset, so the next oversized package starts with an empty one.
            m_PastHead = {};
            if (oversized)
                oversized->refuse(package.data(), package.size());
            continue;
        }
        PackageLength found = ParseLength(m_Buffer.Data(), m_Buffer.Size(), m_Settings.varLength);
        if (found.declaredTotal > MAX_PACKAGE_LEN) {
            const PastStart start = BeginReadingPast(found, oversized);
            if (start == PastStart::Refused)
                return false;
            if (start == PastStart::Wait)
                return true;
            continue;
        }
        // A total of 0 means the package is not whole yet. Waiting is allowed until
        // RECEIVE_OVERFLOW_MARK bytes have piled up without a whole package.
        if (found.total == 0)
            return m_Buffer.Size() < RECEIVE_OVERFLOW_MARK;

        OpenedPackage opened = OpenPackage(m_Buffer.Data() + found.prefixSize, found.total - found.prefixSize,
                                           m_Settings.crc, InflateScratch());
        if (opened.check == PackageCheck::Close)
            return false;
        if (opened.check == PackageCheck::Deliver)
            deliver(opened.data, opened.length);
        // Dropped packages are popped too, so one that is too short or does not decompress does
        // not stall the stream.
        m_Buffer.Pop(found.total);
    }
    return true;
}

CPackageReader::PastStart CPackageReader::BeginReadingPast(const PackageLength& found,
                                                           const OversizedPackages* oversized)
{
    if (!oversized || found.declaredTotal > MAX_REFUSED_PACKAGE_LEN)
        return PastStart::Refused;
    // The id follows the prefix and, while it is on, the CRC.
    const size_t idEnd = found.prefixSize + (m_Settings.crc ? 2 : 0) + 2;
    if (m_Buffer.Size() < idEnd)
        return PastStart::Wait;
    const uint8_t* id = m_Buffer.Data() + idEnd - 2;
    // The id is read low byte first.
    const auto pid = static_cast<uint16_t>(id[0] | id[1] << 8);
    if ((pid & PID_COMPRESSED) || !oversized->answers(pid))
        return PastStart::Refused;
    m_PastHead.assign(id, id + 2);
    // This counts what follows the id. Refuse gets the id and at most OVERSIZED_HEAD_LEN bytes of
    // the body.
    m_PastRemaining = found.declaredTotal - idEnd;
    m_ReadingPast = true;
    m_Buffer.Pop(idEnd);
    return PastStart::Begun;
}

bool CPackageReader::ReadPast()
{
    // Passing never exceeds what the package still owes, so bytes of the next package stay in the
    // buffer.
    const size_t passing = static_cast<size_t>(std::min<uint64_t>(m_Buffer.Size(), m_PastRemaining));
    // The room shrinks as the head fills and reaches 0 once it is full; later bytes are popped
    // without being kept.
    const size_t headRoom = 2 + OVERSIZED_HEAD_LEN - m_PastHead.size();
    m_PastHead.insert(m_PastHead.end(), m_Buffer.Data(), m_Buffer.Data() + std::min(passing, headRoom));
    m_Buffer.Pop(passing);
    m_PastRemaining -= passing;
    return m_PastRemaining == 0;
}

bool AppendPackage(CDataStream& out, const qnp::IProtocol& message, const FrameSettings& settings)
{
    std::span<const uint8_t> package = Frame(message, settings);
    if (package.empty())
        return false;
    out.Append(package.data(), package.size());
    return true;
}

bool EncodePackage(std::vector<uint8_t>& out, const qnp::IProtocol& message, const FrameSettings& settings)
{
    std::span<const uint8_t> package = Frame(message, settings);
    // The contents of out are replaced, and out is left empty on failure.
    out.assign(package.begin(), package.end());
    return !package.empty();
}

bool AppendPackage(std::vector<uint8_t>& out, const qnp::IProtocol& message, const FrameSettings& settings)
{
    std::span<const uint8_t> package = Frame(message, settings);
    // A failed framing gives an empty span, so nothing is added before false is returned.
    out.insert(out.end(), package.begin(), package.end());
    return !package.empty();
}
