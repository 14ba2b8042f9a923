#include "qnp/frame.h"

#include <lz4.h>
#include <lz4hc.h>

#include <cstring>
#include <memory>

#include "qnp/cipher_step.h"
#include "qnp/crc16.h"

namespace {

constexpr size_t VAR_PREFIX_ROOM = 5;
constexpr size_t FIXED_PREFIX_ROOM = 2;
constexpr size_t CRC_LEN = 2;
constexpr size_t ID_LEN = 2;

uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void WriteU16(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

void WriteU32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The LZ4 compressor of one thread, its state kept from package to package.
//
// A fresh state must clear its whole hash table (16 KiB for the fast
// compressor, 256 KiB for the high-compression one), which costs more than
// compressing a 200-byte message. A kept state is only reset between
// packages (LZ4_resetStream_fast, LZ4_resetStreamHC_fast): its tables keep
// positions of earlier input, which the compressor knows lie before the new
// input and never uses as matches. Each package is still one independent
// block; nothing of an earlier package serves as a dictionary, so the peer
// inflates it on its own with LZ4_decompress_safe.
class CCompressor {
public:
    // The LZ4 block of body in the thread's scratch buffer, empty when
    // compression gives nothing shorter than the body.
    std::span<const uint8_t> Compress(const uint8_t* body, size_t bodyLength, int level)
    {
        if (!m_Output)
            m_Output.reset(new uint8_t[PACKAGE_BUFFER_LEN]);
        const char* source = reinterpret_cast<const char*>(body);
        char* output = reinterpret_cast<char*>(m_Output.get());
        const int length = static_cast<int>(bodyLength);
        const int capacity = static_cast<int>(PACKAGE_BUFFER_LEN);
        int result = 0;
        if (level < 1) {
            if (!m_Fast)
                m_Fast.reset(LZ4_createStream());
            if (!m_Fast)
                return {};
            LZ4_resetStream_fast(m_Fast.get());
            result = LZ4_compress_fast_continue(m_Fast.get(), source, output, length, capacity, 1);
            // A block that did not fit leaves the state undefined: start it afresh.
            if (result <= 0)
                LZ4_initStream(m_Fast.get(), sizeof(LZ4_stream_t));
        } else {
            if (!m_High)
                m_High.reset(LZ4_createStreamHC());
            if (!m_High)
                return {};
            LZ4_resetStreamHC_fast(m_High.get(), level);
            result = LZ4_compress_HC_continue(m_High.get(), source, output, length, capacity);
            if (result <= 0)
                LZ4_initStreamHC(m_High.get(), sizeof(LZ4_streamHC_t));
        }
        if (result <= 0 || static_cast<size_t>(result) >= bodyLength)
            return {};
        return {m_Output.get(), static_cast<size_t>(result)};
    }

private:
    struct FreeFast {
        void operator()(LZ4_stream_t* stream) const { LZ4_freeStream(stream); }
    };
    struct FreeHigh {
        void operator()(LZ4_streamHC_t* stream) const { LZ4_freeStreamHC(stream); }
    };
    std::unique_ptr<LZ4_stream_t, FreeFast> m_Fast;
    std::unique_ptr<LZ4_streamHC_t, FreeHigh> m_High;
    std::unique_ptr<uint8_t[]> m_Output;
};

// Client and server frame packages on several threads (tests, benchmarks),
// so each thread keeps its own compressor; it lives as long as the thread.
CCompressor& ThreadCompressor()
{
    thread_local CCompressor compressor;
    return compressor;
}

}  // namespace

size_t PackageIdOffset(const FrameSettings& settings)
{
    return (settings.varLength ? VAR_PREFIX_ROOM : FIXED_PREFIX_ROOM) + (settings.crc ? CRC_LEN : 0);
}

std::span<const uint8_t> SealPackage(uint8_t* work, size_t idAndBodyLength, bool compressible,
                                     const FrameSettings& settings, CCipherStep* cipher)
{
    const size_t prefixRoom = settings.varLength ? VAR_PREFIX_ROOM : FIXED_PREFIX_ROOM;
    const size_t crcLength = settings.crc ? CRC_LEN : 0;
    uint8_t* id = work + prefixRoom + crcLength;
    size_t sealedIdAndBody = idAndBodyLength;

    const size_t bodyLength = idAndBodyLength - ID_LEN;
    // Only mode 1 (LZ4) compresses; any other mode gives no result.
    if (settings.compressMode == 1 && compressible && bodyLength >= COMPRESS_MIN_BODY) {
        std::span<const uint8_t> block = ThreadCompressor().Compress(id + ID_LEN, bodyLength, settings.compressLevel);
        if (!block.empty()) {
            WriteU16(id, static_cast<uint16_t>(ReadU16(id) + PID_COMPRESSED));
            std::memcpy(id + ID_LEN, block.data(), block.size());
            sealedIdAndBody = ID_LEN + block.size();
        }
    }

    if (settings.crc)
        WriteU16(work + prefixRoom, Crc16(id, sealedIdAndBody));
    const size_t sealedLength = crcLength + sealedIdAndBody;
    if (cipher)
        cipher->Encipher(work + prefixRoom, sealedLength);

    if (!settings.varLength) {
        WriteU16(work, static_cast<uint16_t>(sealedLength));
        return {work, FIXED_PREFIX_ROOM + sealedLength};
    }
    if (sealedLength < 0xFF) {
        work[VAR_PREFIX_ROOM - 1] = static_cast<uint8_t>(sealedLength);
        return {work + VAR_PREFIX_ROOM - 1, 1 + sealedLength};
    }
    work[0] = 0xFF;
    WriteU32(work + 1, static_cast<uint32_t>(sealedLength));
    return {work, VAR_PREFIX_ROOM + sealedLength};
}

bool g_FrameChecksumIgnored = false;

OpenedPackage OpenPackage(const uint8_t* data, size_t length, bool crc, uint8_t* scratch)
{
    OpenedPackage opened;
    if (crc) {
        if (length < CRC_LEN) {
            opened.check = PackageCheck::Close;
            return opened;
        }
        if (ReadU16(data) != Crc16(data + CRC_LEN, length - CRC_LEN) && !g_FrameChecksumIgnored) {
            opened.check = PackageCheck::Close;
            return opened;
        }
        data += CRC_LEN;
        length -= CRC_LEN;
    }
    if (length < ID_LEN)
        return opened;

    uint16_t id = ReadU16(data);
    if (!(id & PID_COMPRESSED)) {
        opened.check = PackageCheck::Deliver;
        opened.data = data;
        opened.length = length;
        return opened;
    }
    int inflated = LZ4_decompress_safe(reinterpret_cast<const char*>(data + ID_LEN), reinterpret_cast<char*>(scratch + ID_LEN),
                                       static_cast<int>(length - ID_LEN), static_cast<int>(PACKAGE_BUFFER_LEN - ID_LEN));
    if (inflated < 0)
        return opened;
    WriteU16(scratch, static_cast<uint16_t>(id & ~PID_COMPRESSED));
    opened.check = PackageCheck::Deliver;
    opened.data = scratch;
    opened.length = ID_LEN + static_cast<size_t>(inflated);
    return opened;
}
