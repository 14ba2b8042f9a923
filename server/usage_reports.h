#pragma once
// The usage reports ("analyze") of the players, asked for with
// {"proto":"analyzeset","set":1} when the server runs with --usage-report:
// once in the greeting after the login (standing_commands.h) and again
// after each hand the player sat in, unless the last question is still
// open. The client answers each question with one report at its next hand
// end or relogin.
//
//   "analyze" {"list":[{"n":name,"v":count}]} -> taken only while a question
//       to the session is open, which the report closes: at most one report
//       per question, so one per hand. Other reports, a guest's and those of
//       a server without --usage-report are dropped. Of a report, at most 64
//       entries with names up to 64 bytes are kept; other entries are skipped.
//
// Reports taken are written together, in one transaction, USAGE_FLUSH_MS
// after the first of them waits (and when the server stops), so reports
// never hold the loop with a write each. At most MAX_WAITING_USAGE_REPORTS
// wait; further ones are dropped.
//
// Thread affinity: the event loop's.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <json/value.h>

#include "server/player_values.h"

class CMessageRouter;
class CServerSession;
struct ServerServices;

constexpr int64_t USAGE_FLUSH_MS = 1000;
constexpr size_t MAX_WAITING_USAGE_REPORTS = 4096;

class CUsageReports {
public:
    explicit CUsageReports(ServerServices& services) : m_Services(services) {}
    // Writes the reports still waiting.
    ~CUsageReports();
    CUsageReports(const CUsageReports&) = delete;
    CUsageReports& operator=(const CUsageReports&) = delete;

    // Asks session for its report unless a question is open (or the server
    // asks nobody).
    void Ask(CServerSession& session);
    void Take(CServerSession& session, const Json::Value& report);
    void Flush();

private:
    ServerServices& m_Services;
    std::vector<UsageReport> m_Waiting;
    uint64_t m_FlushTimer = 0;
    size_t m_DroppedSinceLog = 0;
};

// After the tables are made: sets services.usageReports, takes "analyze"
// and asks again after each hand.
void RegisterUsageReports(CMessageRouter& router, ServerServices& services);
