// One package after its prefix through the CRC check and LZ4 inflation; and
// the same bytes as id and body sealed and opened again, which must give
// them back unchanged.
//
// Input: one flag byte (bit 0 CRC, bit 1 variable-length prefix, bit 2
// compress, bit 3 high compression), then the bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "qnp/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;
    std::unique_ptr<uint8_t[]> scratch(new uint8_t[PACKAGE_BUFFER_LEN]);

    OpenedPackage opened = OpenPackage(bytes, length, flags & 1, scratch.get());
    if (opened.check == PackageCheck::Deliver && (opened.length < 2 || opened.length > PACKAGE_BUFFER_LEN))
        __builtin_trap();

    // Round trip: id and body of at most a package's room.
    FrameSettings settings;
    settings.crc = flags & 1;
    settings.varLength = flags & 2;
    settings.compressMode = (flags & 4) ? 1 : 0;
    settings.compressLevel = (flags & 8) ? 9 : 0;
    size_t offset = PackageIdOffset(settings);
    if (length < 2 || length > PACKAGE_BUFFER_LEN - offset)
        return 0;
    std::unique_ptr<uint8_t[]> work(new uint8_t[PACKAGE_WORK_LEN]);
    std::memcpy(work.get() + offset, bytes, length);
    if (work[offset + 1] & 0x80)
        return 0;  // ids with bit 15 set are not sent
    auto package = SealPackage(work.get(), length, true, settings, nullptr);
    PackageLength found = ParseLength(package.data(), package.size(), settings.varLength);
    if (found.total != package.size())
        __builtin_trap();
    OpenedPackage back = OpenPackage(package.data() + found.prefixSize, found.total - found.prefixSize, settings.crc,
                                     scratch.get());
    if (back.check != PackageCheck::Deliver || back.length != length || std::memcmp(back.data, bytes, length) != 0)
        __builtin_trap();
    return 0;
}
