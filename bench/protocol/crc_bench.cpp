// CRC-16 of message-sized buffers, in MB/s: the versions against the
// byte-wise table version they replaced, in one run, with median ratios.
//
//   Crc16/Fast/N        Crc16: carry-less multiplication from 32 bytes on
//                       (when the processor has it), else slicing-by-8
//   Crc16/Sliced/N      slicing-by-8 over N bytes
//   Crc16/Bytewise/N    one table lookup per byte over the same bytes
// N: 16 (a short command), 136 (a typical JSON message after LZ4, as the
// receive path checks it), 200 (the same uncompressed), 1500, 61440 (the
// largest package).

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/common/ratio_report.h"
#include "qnp/crc16.h"

namespace {

constexpr int Sizes[] = {16, 136, 200, 1500, 61440};

std::vector<uint8_t> RandomBytes(size_t n)
{
    std::mt19937 generator(42);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(generator());
    return bytes;
}

template <uint16_t (*Function)(const uint8_t*, size_t)>
void Checksum(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = RandomBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes.data());
        benchmark::DoNotOptimize(Function(bytes.data(), bytes.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    CRatioReporter reporter;
    for (int size : Sizes) {
        benchmark::RegisterBenchmark("Crc16/Fast", Checksum<Crc16>)->Arg(size);
        benchmark::RegisterBenchmark("Crc16/Sliced", Checksum<Crc16Sliced>)->Arg(size);
        benchmark::RegisterBenchmark("Crc16/Bytewise", Checksum<Crc16Bytewise>)->Arg(size);
        std::string suffix = "/" + std::to_string(size);
        reporter.AddComparison("Crc16 vs byte-wise, " + std::to_string(size) + " bytes", "Crc16/Fast" + suffix,
                               "Crc16/Bytewise" + suffix);
        reporter.AddComparison("sliced vs byte-wise, " + std::to_string(size) + " bytes", "Crc16/Sliced" + suffix,
                               "Crc16/Bytewise" + suffix);
    }
    CBenchmarkArguments arguments(argc, argv, 5);
    benchmark::Initialize(&arguments.Count(), arguments.Values());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintComparisons();
    benchmark::Shutdown();
    return 0;
}
