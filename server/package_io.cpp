#include "server/package_io.h"

#include <memory>

#include "qnp/log.h"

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

bool CPackageReader::CutPackages(const DeliverFunction& deliver, const std::function<bool()>& stop)
{
    while (m_Buffer.Size() > 0 && !stop()) {
        PackageLength found = ParseLength(m_Buffer.Data(), m_Buffer.Size(), m_Settings.varLength);
        if (found.declaredTotal > MAX_PACKAGE_LEN)
            return false;
        if (found.total == 0)
            return m_Buffer.Size() < RECEIVE_OVERFLOW_MARK;

        OpenedPackage opened = OpenPackage(m_Buffer.Data() + found.prefixSize, found.total - found.prefixSize,
                                           m_Settings.crc, InflateScratch());
        if (opened.check == PackageCheck::Close)
            return false;
        if (opened.check == PackageCheck::Deliver)
            deliver(opened.data, opened.length);
        m_Buffer.Pop(found.total);
    }
    return true;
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
    out.assign(package.begin(), package.end());
    return !package.empty();
}

bool AppendPackage(std::vector<uint8_t>& out, const qnp::IProtocol& message, const FrameSettings& settings)
{
    std::span<const uint8_t> package = Frame(message, settings);
    out.insert(out.end(), package.begin(), package.end());
    return !package.empty();
}
