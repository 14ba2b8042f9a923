// The connection's send and receive paths on byte buffers, in MB/s of message
// bytes (id and body), beside a plain memcpy of the same bytes so the cost of
// framing reads as a ratio.
//
//   Memcpy               the bytes copied once
//   Send/Unframed        the bytes through the send buffer, no frame work
//   Send/Framed/...      sealed into a package (prefix, CRC, LZ4 as named)
//                        and through the send buffer
//   Receive/Unframed     the bytes through the receive buffer
//   Receive/Framed/...   packages cut, checked, inflated and delivered
// Argument: body bytes per message. The summary gives the median ratios of
// the framed paths with the CRC on to the same paths with it off.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/common/ratio_report.h"
#include "qnp/datastream.h"
#include "qnp/frame.h"
#include "qnp/receive_queue.h"

namespace {

// Text like the JSON the server sends: compressible, but not trivially.
std::vector<uint8_t> MessageBody(size_t n)
{
    // Appends JSON-like records until the text reaches n bytes, then cuts it to exactly n, so the
    // last record is usually cut mid-way. For i = 1 the uid is 100000 + 7919 = 107919, because %
    // binds tighter than +. With n = 0 the loop never runs and the body is empty.
    std::string text;
    for (int i = 0; text.size() < n; ++i)
        text += "{\"proto\":\"list\",\"uid\":" + std::to_string(100000 + i * 7919 % 50000) + ",\"name\":\"player" +
                std::to_string(i * 31 % 977) + "\",\"score\":" + std::to_string(i * 104729 % 100000) + "},";
    return std::vector<uint8_t>(text.begin(), text.begin() + static_cast<long>(n));
}

// Level 0 picks the fast compressor; compressMode is 1 with LZ4 and 0 without.
FrameSettings Settings(bool crc, bool lz4)
{
    FrameSettings settings;
    settings.crc = crc;
    settings.compressMode = lz4 ? 1 : 0;
    settings.compressLevel = 0;  // the fast compressor
    return settings;
}

// Lays out two id bytes (8, 0) at the settings' id offset, then the body, and seals id plus body
// in the caller's work buffer. offset + 2 + body.size() must fit in that buffer; the largest
// argument is 32768 bytes. The result is copied into a vector so the receive benchmark can append
// the same package every iteration.
std::vector<uint8_t> Seal(const std::vector<uint8_t>& body, const FrameSettings& settings, uint8_t* work)
{
    size_t offset = PackageIdOffset(settings);
    work[offset] = 8;
    work[offset + 1] = 0;
    std::memcpy(work + offset + 2, body.data(), body.size());
    auto package = SealPackage(work, 2 + body.size(), true, settings, nullptr);
    return std::vector<uint8_t>(package.begin(), package.end());
}

void Memcpy(benchmark::State& state)
{
    auto body = MessageBody(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> target(body.size() + 2);
    // Only the body is copied, but the byte count adds the 2 id bytes, so MB/s lines up with the
    // framed paths' id-and-body count.
    for (auto _ : state) {
        std::memcpy(target.data(), body.data(), body.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (body.size() + 2)));
}

void SendUnframed(benchmark::State& state)
{
    auto body = MessageBody(static_cast<size_t>(state.range(0)));
    CDataStream sendBuffer(256);
    // Popping everything after each append starts every iteration from an empty buffer, so the
    // buffer never grows across iterations.
    for (auto _ : state) {
        sendBuffer.Append(body.data(), body.size());
        benchmark::DoNotOptimize(sendBuffer.Data());
        sendBuffer.Pop(sendBuffer.Size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (body.size() + 2)));
}

void SendFramed(benchmark::State& state, bool crc, bool lz4)
{
    auto body = MessageBody(static_cast<size_t>(state.range(0)));
    FrameSettings settings = Settings(crc, lz4);
    std::vector<uint8_t> work(PACKAGE_WORK_LEN);
    CDataStream sendBuffer(256);
    size_t offset = PackageIdOffset(settings);
    // The id and body are written into the work buffer again on every iteration, so that copy
    // counts toward the framed send time.
    for (auto _ : state) {
        work[offset] = 8;
        work[offset + 1] = 0;
        std::memcpy(work.data() + offset + 2, body.data(), body.size());
        auto package = SealPackage(work.data(), 2 + body.size(), true, settings, nullptr);
        sendBuffer.Append(package.data(), package.size());
        benchmark::DoNotOptimize(sendBuffer.Data());
        sendBuffer.Pop(sendBuffer.Size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (body.size() + 2)));
}

void ReceiveUnframed(benchmark::State& state)
{
    auto body = MessageBody(static_cast<size_t>(state.range(0)));
    CDataStream recvBuffer(256);
    // The RECEIVE_SPARE_LEN extra bytes are room past the body size. Each iteration copies out
    // whatever the buffer holds and then empties it.
    std::vector<uint8_t> copy(body.size() + RECEIVE_SPARE_LEN);
    for (auto _ : state) {
        recvBuffer.Append(body.data(), body.size());
        std::memcpy(copy.data(), recvBuffer.Data(), recvBuffer.Size());
        recvBuffer.Pop(recvBuffer.Size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (body.size() + 2)));
}

void ReceiveFramed(benchmark::State& state, bool crc, bool lz4)
{
    auto body = MessageBody(static_cast<size_t>(state.range(0)));
    FrameSettings settings = Settings(crc, lz4);
    std::vector<uint8_t> work(PACKAGE_WORK_LEN);
    // The package is sealed once, before timing, so the loop measures only cutting, checking,
    // inflating and delivering.
    const std::vector<uint8_t> package = Seal(body, settings, work.data());
    size_t delivered = 0;
    // The delivery callback adds each message's length. The trailing lambda is an empty second
    // callback.
    CReceiveQueue queue(
        settings, nullptr,
        [&](const uint8_t* data, size_t length, size_t) {
            benchmark::DoNotOptimize(data);
            delivered += length;
        },
        [] {});
    for (auto _ : state) {
        queue.Append(package.data(), package.size());
        queue.ParseReceived();
    }
    // Each appended package must yield exactly one message of id plus body; at 256 body bytes and
    // 1000 iterations that is 258000 bytes. Any shortfall marks the run as failed, not as fast.
    if (delivered != state.iterations() * (body.size() + 2))
        state.SkipWithError("packages were not all delivered");
    state.SetBytesProcessed(static_cast<int64_t>(delivered));
}

// The body sizes every benchmark runs with, passed as state.range(0).
void Sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(256)->Arg(4096)->Arg(32768);
}

}  // namespace

BENCHMARK(Memcpy)->Apply(Sizes);
BENCHMARK(SendUnframed)->Name("Send/Unframed")->Apply(Sizes);
// Name() replaces the capture's default name, so results are keyed as "Send/Framed/Crc/256" and so
// on, which are the strings main compares.
BENCHMARK_CAPTURE(SendFramed, Plain, false, false)->Name("Send/Framed/Plain")->Apply(Sizes);
BENCHMARK_CAPTURE(SendFramed, Crc, true, false)->Name("Send/Framed/Crc")->Apply(Sizes);
BENCHMARK_CAPTURE(SendFramed, Lz4, false, true)->Name("Send/Framed/Lz4")->Apply(Sizes);
BENCHMARK_CAPTURE(SendFramed, CrcLz4, true, true)->Name("Send/Framed/CrcLz4")->Apply(Sizes);
BENCHMARK(ReceiveUnframed)->Name("Receive/Unframed")->Apply(Sizes);
BENCHMARK_CAPTURE(ReceiveFramed, Plain, false, false)->Name("Receive/Framed/Plain")->Apply(Sizes);
BENCHMARK_CAPTURE(ReceiveFramed, Crc, true, false)->Name("Receive/Framed/Crc")->Apply(Sizes);
BENCHMARK_CAPTURE(ReceiveFramed, Lz4, false, true)->Name("Receive/Framed/Lz4")->Apply(Sizes);
BENCHMARK_CAPTURE(ReceiveFramed, CrcLz4, true, true)->Name("Receive/Framed/CrcLz4")->Apply(Sizes);

int main(int argc, char** argv)
{
    CRatioReporter reporter;
    // Ratios are formed only for the 256 and 4096 sizes; the 32768 runs are measured but enter no
    // comparison.
    for (const char* size : {"256", "4096"})
        for (const char* direction : {"Send", "Receive"}) {
            std::string prefix = std::string(direction) + "/Framed/";
            // A Cost comparison divides the CRC-on time by the CRC-off time for the same direction
            // and size, for example Receive/Framed/Crc/4096 over Receive/Framed/Plain/4096.
            reporter.AddComparison(std::string(direction) + " " + size + " B: time CRC on / off",
                                   prefix + "Crc/" + size, prefix + "Plain/" + size, CRatioReporter::Kind::Cost);
            reporter.AddComparison(std::string(direction) + " " + size + " B: time CRC+LZ4 / LZ4",
                                   prefix + "CrcLz4/" + size, prefix + "Lz4/" + size, CRatioReporter::Kind::Cost);
        }
    CBenchmarkArguments arguments(argc, argv, 5);
    benchmark::Initialize(&arguments.Count(), arguments.Values());
    // The reporter must be registered before the comparisons can be printed, since
    // PrintComparisons reads the results it gathered during this run.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintComparisons();
    benchmark::Shutdown();
    return 0;
}
