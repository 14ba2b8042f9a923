// The send and receive paths of a JSON message of about 200 bytes with CRC
// and LZ4 on, in messages per second, against the bare LZ4 calls on the same
// body in the same run (median ratios of the repetitions).
//
//   Lz4/CompressDefault        LZ4_compress_default of the body
//   Lz4/CompressHC             LZ4_compress_HC of the body at level 7
//   Lz4/DecompressSafe         LZ4_decompress_safe of its block
//   Path/Send/Fast             the message written into a work buffer, sealed
//                              (fast LZ4, CRC-16, prefix) and passed through
//                              a send buffer
//   Path/Send/HC               the same with the high-compression level 7
//                              (the level a connection starts with)
//   Path/Receive               the package appended to a receive queue, cut,
//                              CRC-checked, inflated and delivered
//   Split/ReceiveWithoutCrc    the same package framed without the CRC: the
//                              path less its CRC check
//   Split/Crc                  Crc16 alone over the bytes the receive path
//                              checks (id and LZ4 block)
//   Split/CrcAndInflate        Crc16 over those bytes, then LZ4_decompress_safe
//                              of the block: the two passes the wire requires,
//                              without any of the path's bookkeeping (the
//                              ceiling of the receive path)
//
// Goals: the send path at least as fast as LZ4_compress_default alone, the
// receive path at least 0.8 times as fast as LZ4_decompress_safe alone.

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/ratio_report.h"
#include "qnp/crc16.h"
#include "qnp/datastream.h"
#include "qnp/frame.h"
#include "qnp/messages_control.h"
#include "qnp/receive_queue.h"
#include "qnp/streams.h"

namespace {

constexpr int HC_LEVEL = 7;

// A ranking list as the server writes it: 209 bytes of JSON whose repeated
// keys LZ4 shortens to about 130.
qnp::CProtocolJSON Message()
{
    qnp::CProtocolJSON message;
    message.text =
        "{\"proto\":\"ranklist\",\"list\":[{\"uid\":104729,\"name\":\"player0977\",\"level\":12,\"score\":48213},"
        "{\"uid\":104731,\"name\":\"player0412\",\"level\":12,\"score\":47790},"
        "{\"uid\":104759,\"name\":\"player0031\",\"level\":11,\"score\":45102}]}";
    return message;
}

// The message's body (what the send path compresses) as bytes.
std::vector<uint8_t> MessageBody()
{
    std::vector<uint8_t> body(PACKAGE_BUFFER_LEN);
    qnp::bostream out(body.data(), body.size());
    Message().write(out);
    body.resize(static_cast<size_t>(out.tell()));
    return body;
}

FrameSettings Settings(int level)
{
    FrameSettings settings;
    settings.crc = true;
    settings.compressMode = 1;
    settings.compressLevel = level;
    return settings;
}

void CompressDefault(benchmark::State& state)
{
    const std::vector<uint8_t> body = MessageBody();
    std::vector<char> output(LZ4_compressBound(static_cast<int>(body.size())));
    for (auto _ : state) {
        int n = LZ4_compress_default(reinterpret_cast<const char*>(body.data()), output.data(),
                                     static_cast<int>(body.size()), static_cast<int>(output.size()));
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void CompressHC(benchmark::State& state)
{
    const std::vector<uint8_t> body = MessageBody();
    std::vector<char> output(LZ4_compressBound(static_cast<int>(body.size())));
    for (auto _ : state) {
        int n = LZ4_compress_HC(reinterpret_cast<const char*>(body.data()), output.data(), static_cast<int>(body.size()),
                                static_cast<int>(output.size()), HC_LEVEL);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// The input and output of the bare inflate, placed in one allocation as the
// receive queue places a package and its inflate output: the output
// CReceiveQueue::INFLATE_DISTANCE bytes behind the input modulo a page.
// Left to the heap, the two may start within a few dozen bytes of each other
// modulo 4096, where each load of the input waits on the stores of the
// output before it, and the bare call then took 40 - 55 ns instead of 27 -
// 30: the baseline moved with every change of the benchmark's allocations.
struct PlacedBlock {
    explicit PlacedBlock(const std::vector<uint8_t>& bytes)
        : storage(new char[PAGE * 3 + bytes.size() + PACKAGE_BUFFER_LEN])
    {
        // The input starts within the first page, the output at most two
        // pages and the input's length behind it.
        const auto start = reinterpret_cast<uintptr_t>(storage.get());
        input = storage.get() + (PAGE - start % PAGE);
        std::memcpy(input, bytes.data(), bytes.size());
        output = input + (bytes.size() / PAGE + 1) * PAGE + CReceiveQueue::INFLATE_DISTANCE;
    }
    static constexpr size_t PAGE = CReceiveQueue::INFLATE_PAGE;
    std::unique_ptr<char[]> storage;
    char* input = nullptr;
    char* output = nullptr;  // PACKAGE_BUFFER_LEN bytes
};

void DecompressSafe(benchmark::State& state)
{
    const std::vector<uint8_t> body = MessageBody();
    std::vector<uint8_t> compressed(LZ4_compressBound(static_cast<int>(body.size())));
    int blockLength =
        LZ4_compress_default(reinterpret_cast<const char*>(body.data()), reinterpret_cast<char*>(compressed.data()),
                             static_cast<int>(body.size()), static_cast<int>(compressed.size()));
    compressed.resize(static_cast<size_t>(blockLength));
    PlacedBlock placed(compressed);
    for (auto _ : state) {
        int n = LZ4_decompress_safe(placed.input, placed.output, blockLength, static_cast<int>(PACKAGE_BUFFER_LEN));
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void Send(benchmark::State& state, int level)
{
    const qnp::CProtocolJSON message = Message();
    const FrameSettings settings = Settings(level);
    std::unique_ptr<uint8_t[]> work(new uint8_t[PACKAGE_WORK_LEN]);
    CDataStream sendBuffer(256);
    const size_t offset = PackageIdOffset(settings);
    bool compressed = true;
    for (auto _ : state) {
        qnp::bostream out(work.get() + offset, PACKAGE_BUFFER_LEN - offset);
        out << message.id();
        message.write(out);
        auto package = SealPackage(work.get(), static_cast<size_t>(out.tell()), true, settings, nullptr);
        compressed &= (package[4] & 0x80) != 0;  // behind a 1-byte prefix and the CRC: the id's high byte
        sendBuffer.Append(package.data(), package.size());
        benchmark::DoNotOptimize(sendBuffer.Data());
        sendBuffer.Pop(sendBuffer.Size());
    }
    if (!compressed)
        state.SkipWithError("the message was not compressed");
    state.SetItemsProcessed(state.iterations());
}

// The package the receive cases are given: the message sealed with fast LZ4,
// with or without the CRC.
std::vector<uint8_t> ReceivedPackage(const FrameSettings& settings, size_t& idAndBodyLength)
{
    const qnp::CProtocolJSON message = Message();
    std::unique_ptr<uint8_t[]> work(new uint8_t[PACKAGE_WORK_LEN]);
    const size_t offset = PackageIdOffset(settings);
    qnp::bostream out(work.get() + offset, PACKAGE_BUFFER_LEN - offset);
    out << message.id();
    message.write(out);
    idAndBodyLength = static_cast<size_t>(out.tell());
    auto sealed = SealPackage(work.get(), idAndBodyLength, true, settings, nullptr);
    return {sealed.begin(), sealed.end()};
}

// The CRC check and the inflation the receive path does with a package: true
// when the checked bytes match sent and the block inflates to the id and
// body, expected bytes.
inline bool CheckAndInflate(const uint8_t* checked, size_t checkedLength, uint16_t sent, const char* block,
                            int blockLength, char* output, size_t expected)
{
    if (Crc16(checked, checkedLength) != sent)
        return false;
    const int n = LZ4_decompress_safe(block, output, blockLength, static_cast<int>(PACKAGE_BUFFER_LEN));
    return static_cast<size_t>(n) + 2 == expected;
}

// The end of a case that takes in one package an iteration: an error unless
// every one was delivered whole.
void CountDelivered(benchmark::State& state, size_t delivered, const char* failure)
{
    if (delivered != static_cast<size_t>(state.iterations()))
        state.SkipWithError(failure);
    state.SetItemsProcessed(state.iterations());
}

void Receive(benchmark::State& state, bool crc)
{
    FrameSettings settings = Settings(0);
    settings.crc = crc;
    size_t expected = 0;
    const std::vector<uint8_t> package = ReceivedPackage(settings, expected);

    size_t delivered = 0;
    CReceiveQueue queue(
        settings, nullptr,
        [&](const uint8_t* data, size_t length, size_t) {
            benchmark::DoNotOptimize(data);
            delivered += length == expected;
        },
        [] {});
    for (auto _ : state) {
        queue.Append(package.data(), package.size());
        queue.ParseReceived();
    }
    CountDelivered(state, delivered, "packages were not all delivered whole");
}

void CrcAlone(benchmark::State& state)
{
    size_t expected = 0;
    const std::vector<uint8_t> package = ReceivedPackage(Settings(0), expected);
    // Behind the one-byte prefix and the CRC itself.
    const std::vector<uint8_t> checked(package.begin() + 3, package.end());
    for (auto _ : state) {
        benchmark::DoNotOptimize(checked.data());
        benchmark::DoNotOptimize(Crc16(checked.data(), checked.size()));
    }
    state.SetItemsProcessed(state.iterations());
}

void CrcAndInflate(benchmark::State& state)
{
    size_t expected = 0;
    const std::vector<uint8_t> package = ReceivedPackage(Settings(0), expected);
    // Behind the one-byte prefix and the CRC itself; the block behind the id.
    const std::vector<uint8_t> checkedBytes(package.begin() + 3, package.end());
    const uint16_t sent = static_cast<uint16_t>(package[1] | package[2] << 8);
    PlacedBlock placed(checkedBytes);
    const auto* checked = reinterpret_cast<const uint8_t*>(placed.input);
    const char* block = placed.input + 2;
    const int blockLength = static_cast<int>(checkedBytes.size() - 2);
    size_t delivered = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(checked);
        delivered += CheckAndInflate(checked, checkedBytes.size(), sent, block, blockLength, placed.output, expected);
        benchmark::ClobberMemory();
    }
    CountDelivered(state, delivered, "the block did not check or inflate");
}

// The least the receive path must do with a package, in the loop the path is
// timed by: copy its bytes in (as the read from TLS puts them behind the
// receive buffer's data), check the CRC, inflate the block (the output at the
// receive queue's distance from the input). The receive path's goal is set
// against this.
void CopyCrcAndInflate(benchmark::State& state)
{
    size_t expected = 0;
    const std::vector<uint8_t> package = ReceivedPackage(Settings(0), expected);
    const uint16_t sent = static_cast<uint16_t>(package[1] | package[2] << 8);
    PlacedBlock placed(package);
    // Behind the one-byte prefix and the CRC; the block behind the id.
    const auto* checked = reinterpret_cast<const uint8_t*>(placed.input) + 3;
    const char* block = placed.input + 5;
    const int blockLength = static_cast<int>(package.size() - 5);
    size_t delivered = 0;
    for (auto _ : state) {
        std::memcpy(placed.input, package.data(), package.size());
        delivered += CheckAndInflate(checked, package.size() - 3, sent, block, blockLength, placed.output, expected);
        benchmark::ClobberMemory();
    }
    CountDelivered(state, delivered, "the block did not check or inflate");
}

}  // namespace

int main(int argc, char** argv)
{
    CRatioReporter reporter;
    benchmark::RegisterBenchmark("Lz4/CompressDefault", CompressDefault);
    benchmark::RegisterBenchmark("Lz4/CompressHC", CompressHC);
    benchmark::RegisterBenchmark("Lz4/DecompressSafe", DecompressSafe);
    benchmark::RegisterBenchmark("Path/Send/Fast", Send, 0);
    benchmark::RegisterBenchmark("Path/Send/HC", Send, HC_LEVEL);
    benchmark::RegisterBenchmark("Path/Receive", Receive, true);
    benchmark::RegisterBenchmark("Split/ReceiveWithoutCrc", Receive, false);
    benchmark::RegisterBenchmark("Split/Crc", CrcAlone);
    benchmark::RegisterBenchmark("Split/CrcAndInflate", CrcAndInflate);
    benchmark::RegisterBenchmark("Baseline/CopyCrcAndInflate", CopyCrcAndInflate);
    reporter.AddComparison("send path vs LZ4_compress_default (goal >= 1.0)", "Path/Send/Fast", "Lz4/CompressDefault");
    reporter.AddComparison("send path HC vs LZ4_compress_HC", "Path/Send/HC", "Lz4/CompressHC");
    reporter.AddComparison("receive path vs copy, CRC and inflate alone (goal >= 0.90)", "Path/Receive",
                           "Baseline/CopyCrcAndInflate");
    reporter.AddComparison("receive path vs LZ4_decompress_safe (old goal >= 0.8)", "Path/Receive",
                           "Lz4/DecompressSafe");
    reporter.AddComparison("receive path without CRC vs LZ4_decompress_safe", "Split/ReceiveWithoutCrc",
                           "Lz4/DecompressSafe");
    reporter.AddComparison("CRC alone vs LZ4_decompress_safe", "Split/Crc", "Lz4/DecompressSafe");
    reporter.AddComparison("CRC and inflate alone vs LZ4_decompress_safe (ceiling)", "Split/CrcAndInflate",
                           "Lz4/DecompressSafe");
    CBenchmarkArguments arguments(argc, argv, 7);
    benchmark::Initialize(&arguments.Count(), arguments.Values());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintComparisons();
    benchmark::Shutdown();
    return 0;
}
