// A JSON command's way from the bytes read off the socket to its handler,
// and its parse alone, each now and as it was before, in one run.
//
//   Parse/PerCallReader    a strict reader built for every parse (before)
//   Parse/ThreadReader     ParseJson: the thread's strict reader, reused (now)
//   Path/Before            package cut by the receive queue, byte-wise CRC-16,
//                          JSON carrier read, parse with a reader per call,
//                          handler looked up by "proto" and called
//   Path/Now               the same through the queue's own CRC check (sliced
//                          CRC-16) and ParseJson
//   Send/PerCallWriter     a command written with a writer built for the call
//                          (before), put in the JSON carrier and sealed with CRC
//   Send/ThreadWriter      the same through WriteJson: the thread's writer (now)
// The message is a ~200-byte presence command such as the server sends.

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/ratio_report.h"
#include "qnp/crc16.h"
#include "qnp/frame.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_control.h"
#include "qnp/receive_queue.h"

namespace {

const std::string MessageText =
    R"({"proto":"user_status","uid":1234567,"name":"player4711","nick":"张三丰","level":17,)"
    R"("score":987654,"status":2,"table":31,"seat":1,"avatar":"face/7.png","vip":false,)"
    R"("flags":[1,0,1,0],"area":{"id":3,"room":12}})";

// How every parse was done before: a builder and a reader per call.
bool ParseWithNewReader(std::string_view text, Json::Value& document)
{
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder.settings_["stackLimit"] = 256;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        if (reader->parse(text.data(), text.data() + text.size(), &document, &errors))
            return true;
    } catch (const std::exception&) {
    }
    document = Json::Value();
    return false;
}

using ParseFunction = bool (*)(std::string_view, Json::Value&);

bool ParseNow(std::string_view text, Json::Value& document)
{
    return qnp::ParseJson(text, document);
}

template <ParseFunction Parse>
void ParseOnly(benchmark::State& state)
{
    for (auto _ : state) {
        Json::Value document;
        if (!Parse(MessageText, document))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document);
    }
}

// The JSON carrier sealed into one package as a peer sends it.
std::vector<uint8_t> JsonPackage(const FrameSettings& settings)
{
    qnp::CProtocolJSON message;
    message.text = MessageText;
    std::vector<uint8_t> work(PACKAGE_WORK_LEN);
    size_t offset = PackageIdOffset(settings);
    work[offset] = uint8_t(qnp::PID_PROTOCOL_JSON & 0xFF);
    work[offset + 1] = uint8_t(qnp::PID_PROTOCOL_JSON >> 8);
    qnp::bostream out(work.data() + offset + 2, PACKAGE_BUFFER_LEN - offset - 2);
    message.write(out);
    auto package = SealPackage(work.data(), 2 + size_t(out.tell()), message.compressible(), settings, nullptr);
    return std::vector<uint8_t>(package.begin(), package.end());
}

// The handler table of a dispatcher, one entry per "proto".
class CHandlers {
public:
    CHandlers()
    {
        for (const char* proto : {"chat", "user_status", "user_list", "table_list", "login", "logout", "invite"})
            m_Handlers[proto] = [this](const Json::Value& command) { m_Sum += qnp::JsonInt64(command, "uid"); };
    }
    bool Dispatch(const Json::Value& command)
    {
        auto found = m_Handlers.find(qnp::JsonString(command, "proto"));
        if (found == m_Handlers.end())
            return false;
        found->second(command);
        return true;
    }
    int64_t Sum() const { return m_Sum; }

private:
    std::map<std::string, std::function<void(const Json::Value&)>> m_Handlers;
    int64_t m_Sum = 0;
};

// before: the package carries no CRC and the byte-wise CRC-16 runs beside
// the queue over the same id and body, as the queue's check ran it; now: the
// queue checks the package's CRC with the sliced version.
void Path(benchmark::State& state, bool before)
{
    FrameSettings settings;
    settings.crc = !before;
    const std::vector<uint8_t> package = JsonPackage(settings);
    uint16_t expectedCrc = 0;
    if (before) {
        size_t prefix = ParseLength(package.data(), package.size(), settings.varLength).prefixSize;
        expectedCrc = Crc16Bytewise(package.data() + prefix, package.size() - prefix);
    }
    CHandlers handlers;
    int64_t dispatched = 0;
    CReceiveQueue queue(
        settings, nullptr,
        [&](const uint8_t* data, size_t length, size_t) {
            if (before && Crc16Bytewise(data, length) != expectedCrc)
                return;
            qnp::bistream in(data + 2, length - 2);
            qnp::CProtocolJSON message;
            message.read(in);
            Json::Value command;
            bool parsed = before ? ParseWithNewReader(message.text, command) : qnp::ParseJson(message.text, command);
            if (parsed && command.isObject() && handlers.Dispatch(command))
                ++dispatched;
        },
        [] {});
    for (auto _ : state) {
        queue.Append(package.data(), package.size());
        queue.ParseReceived();
    }
    if (dispatched != int64_t(state.iterations()) || handlers.Sum() != dispatched * 1234567)
        state.SkipWithError("messages were not all dispatched");
}

// How every write was done before: a builder, a writer and a stream per call.
std::string WriteWithNewWriter(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

using WriteFunction = std::string (*)(const Json::Value&);

// A handler's command on its way out: written, carried and sealed into the
// package the socket sends.
template <WriteFunction Write>
void Send(benchmark::State& state)
{
    Json::Value command;
    if (!qnp::ParseJson(MessageText, command)) {
        state.SkipWithError("parse failed");
        return;
    }
    FrameSettings settings;
    settings.crc = true;
    std::vector<uint8_t> work(PACKAGE_WORK_LEN);
    size_t offset = PackageIdOffset(settings);
    size_t sent = 0;
    for (auto _ : state) {
        qnp::CProtocolJSON message;
        message.text = Write(command);
        work[offset] = uint8_t(qnp::PID_PROTOCOL_JSON & 0xFF);
        work[offset + 1] = uint8_t(qnp::PID_PROTOCOL_JSON >> 8);
        qnp::bostream out(work.data() + offset + 2, PACKAGE_BUFFER_LEN - offset - 2);
        message.write(out);
        auto package = SealPackage(work.data(), 2 + size_t(out.tell()), message.compressible(), settings, nullptr);
        sent += package.size();
        benchmark::DoNotOptimize(package.data());
    }
    if (sent == 0 && state.iterations() > 0)
        state.SkipWithError("nothing sealed");
}

}  // namespace

int main(int argc, char** argv)
{
    CRatioReporter reporter;
    benchmark::RegisterBenchmark("Parse/PerCallReader", ParseOnly<ParseWithNewReader>);
    benchmark::RegisterBenchmark("Parse/ThreadReader", ParseOnly<ParseNow>);
    benchmark::RegisterBenchmark("Path/Before", Path, true);
    benchmark::RegisterBenchmark("Path/Now", Path, false);
    benchmark::RegisterBenchmark("Send/PerCallWriter", Send<WriteWithNewWriter>);
    benchmark::RegisterBenchmark("Send/ThreadWriter", Send<qnp::WriteJson>);
    reporter.AddComparison("parse: thread reader / per-call reader", "Parse/ThreadReader", "Parse/PerCallReader",
                           CRatioReporter::Kind::Cost);
    reporter.AddComparison("socket to handler: now / before", "Path/Now", "Path/Before", CRatioReporter::Kind::Cost);
    reporter.AddComparison("send (write, carry, seal): thread writer / per-call writer", "Send/ThreadWriter",
                           "Send/PerCallWriter", CRatioReporter::Kind::Cost);
    CBenchmarkArguments arguments(argc, argv, 5);
    benchmark::Initialize(&arguments.Count(), arguments.Values());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintComparisons();
    benchmark::Shutdown();
    return 0;
}
