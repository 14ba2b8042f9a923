#pragma once
// What the server tells its administrators about itself, as JSON commands:
//
// - "sinfo" (the answer to "reqsinfo"): {"time": local time text, "data":
//   [{"n": name, "t": "n" | "s", "v": number | text}]}. The rows: online
//   players, seconds running, resident memory in KiB, bytes received and
//   sent by all sessions since the start ("接收字节", "发送字节") and, for a
//   request with "self", by the asking session ("接收字节(s)", "发送字节(s)"),
//   and the start time. The client subtracts its own polling from the byte
//   rows, so an idle server shows no change there.
// - "admin_status": a flat object of the same figures, which the client
//   writes into its chat.
// - "reportsvrinfo" with "getmode" "once": the same figures plus the texts of
//   /proc/self/status ("proc_self_status") and /proc/meminfo ("proc_meminfo"),
//   which the client shows in a box.
//
// Bytes count the frames inside TLS, length prefixes included.

#include <cstdint>

#include <json/json.h>

class CServerSession;
struct ServerServices;

class CServerInfo {
public:
    // The start time is taken now.
    explicit CServerInfo(ServerServices& services);

    Json::Value SInfo(const CServerSession* self) const;
    Json::Value Status() const;
    Json::Value Report() const;

private:
    ServerServices& m_Services;
    int64_t m_StartedAt;    // seconds since 1970
    int64_t m_StartedMs;    // the loop's clock
};
