/*
 * Builds the administrators' JSON replies from server state it reads on each call: the online
 * count from the lobby presence, byte totals from the services' traffic callback, resident memory
 * from /proc/self/status, and the two start times fixed at construction. SInfo gives labelled rows
 * (plus the asking session's own bytes when one is passed), Status the same figures as flat
 * fields, and Report extends Status with the raw texts of two /proc files.
 */
#include "server/server_info.h"

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "server/event_loop.h"
#include "server/lobby_presence.h"
#include "server/server_services.h"
#include "server/server_session.h"

namespace {

std::string LocalTimeText(int64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    // localtime_r fills the caller's tm, so concurrent calls share no static buffer.
    localtime_r(&time, &local);
    char text[32] = {};
    // The format yields 19 characters plus the terminator, inside the zeroed 32-byte buffer.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// A file of /proc, whose size reads as 0 until it is read; empty when it
// cannot be read.
std::string ProcText(const char* path)
{
    std::ifstream file(path);
    std::ostringstream text;
    // Streaming the whole buffer reads to end of file instead of trusting the reported size; a
    // file that did not open gives no characters and so an empty string.
    text << file.rdbuf();
    return text.str();
}

// The "VmRSS:" line of /proc/self/status in KiB; 0 when it cannot be read.
int64_t ResidentKiB()
{
    std::istringstream lines(ProcText("/proc/self/status"));
    std::string line;
    while (std::getline(lines, line)) {
        // rfind from position 0 is a prefix test: only a line starting with VmRSS: passes.
        if (line.rfind("VmRSS:", 0) != 0)
            continue;
        // For a line like "VmRSS:   5120 kB" the stream skips the spaces, reads 5120 and stops at
        // the unit.
        std::istringstream fields(line.substr(6));
        int64_t kib = 0;
        fields >> kib;
        return kib;
    }
    return 0;
}

Json::Value Row(const char* name, int64_t value)
{
    Json::Value row;
    row["n"] = name;
    row["t"] = "n";
    row["v"] = Json::Int64(value);
    return row;
}

Json::Value Row(const char* name, const std::string& value)
{
    Json::Value row;
    row["n"] = name;
    row["t"] = "s";
    row["v"] = value;
    return row;
}

}  // namespace

CServerInfo::CServerInfo(ServerServices& services)
    : m_Services(services), m_StartedAt(std::time(nullptr)), m_StartedMs(CEventLoop::NowMs())
{
}

Json::Value CServerInfo::SInfo(const CServerSession* self) const
{
    // An unset traffic callback leaves both byte totals at zero.
    const TrafficCount traffic = m_Services.traffic ? m_Services.traffic() : TrafficCount{};
    Json::Value data(Json::arrayValue);
    data.append(Row("在线人数", static_cast<int64_t>(m_Services.presence.Count())));
    // Uptime is taken on the loop's clock in whole seconds, rounded down: 2999 ms after start
    // reads as 2.
    data.append(Row("运行秒数", (CEventLoop::NowMs() - m_StartedMs) / 1000));
    data.append(Row("内存(KB)", ResidentKiB()));
    data.append(Row("接收字节", static_cast<int64_t>(traffic.received)));
    data.append(Row("发送字节", static_cast<int64_t>(traffic.sent)));
    if (self) {
        data.append(Row("接收字节(s)", static_cast<int64_t>(self->BytesReceived())));
        data.append(Row("发送字节(s)", static_cast<int64_t>(self->BytesSent())));
    }
    data.append(Row("启动时间", LocalTimeText(m_StartedAt)));
    Json::Value document;
    document["proto"] = "sinfo";
    document["time"] = LocalTimeText(std::time(nullptr));
    document["data"] = data;
    return document;
}

Json::Value CServerInfo::Status() const
{
    const TrafficCount traffic = m_Services.traffic ? m_Services.traffic() : TrafficCount{};
    Json::Value document;
    document["proto"] = "admin_status";
    document["time"] = LocalTimeText(std::time(nullptr));
    document["started"] = LocalTimeText(m_StartedAt);
    document["uptime"] = Json::Int64((CEventLoop::NowMs() - m_StartedMs) / 1000);
    document["online"] = Json::UInt64(m_Services.presence.Count());
    document["memory_kb"] = Json::Int64(ResidentKiB());
    document["bytes_received"] = Json::UInt64(traffic.received);
    document["bytes_sent"] = Json::UInt64(traffic.sent);
    return document;
}

Json::Value CServerInfo::Report() const
{
    // Report reuses every Status field and then overwrites proto, so the two replies cannot drift
    // apart.
    Json::Value document = Status();
    document["proto"] = "reportsvrinfo";
    document["getmode"] = "once";
    document["proc_self_status"] = ProcText("/proc/self/status");
    document["proc_meminfo"] = ProcText("/proc/meminfo");
    return document;
}
