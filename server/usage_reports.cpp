/*
 * Collects usage counters from players through a question-and-answer cycle, then writes them in
 * batches. Ask sends a fixed question and marks the session as asked. Take accepts one answer only
 * while that mark is set, clears the mark, filters the entries and queues the result. The first
 * queued report arms a timer whose callback calls Flush. Flush hands the whole batch to the stored
 * values, then empties the queue and the drop count.
 */
#include "server/usage_reports.h"

#include <ctime>
#include <memory>

#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "server/event_loop.h"
#include "server/message_router.h"
#include "server/server_options.h"
#include "server/server_services.h"
#include "server/server_session.h"
#include "server/table_hall.h"

namespace {

// Caps used by Take. Entries past the 64th kept one are ignored, and names over 64 bytes are
// skipped.
constexpr size_t MAX_USAGE_ENTRIES = 64;
constexpr size_t MAX_USAGE_NAME = 64;

}  // namespace

CUsageReports::~CUsageReports()
{
    // The timer callback captures this, so a pending timer is cancelled before the object goes
    // away. A zero id means no timer is pending.
    if (m_FlushTimer != 0)
        m_Services.loop.CancelTimer(m_FlushTimer);
    Flush();
}

void CUsageReports::Ask(CServerSession& session)
{
    if (!m_Services.options.usageReport || session.m_UsageReportAsked)
        return;
    // The mark is set before sending, so a hand end that comes while the answer is outstanding
    // sends nothing more.
    session.m_UsageReportAsked = true;
    // The same question for everyone: written once.
    static const std::string ASK = [] {
        Json::Value ask(Json::objectValue);
        ask["proto"] = "analyzeset";
        ask["set"] = 1;
        return qnp::WriteJson(ask);
    }();
    session.SendJson(ASK);
}

void CUsageReports::Take(CServerSession& session, const Json::Value& report)
{
    if (!session.m_UsageReportAsked)
        return;
    // The mark is cleared even when the report is then dropped (guest, no usable entry, full
    // queue). So each question yields at most one attempt until the next Ask.
    session.m_UsageReportAsked = false;
    const SessionPlayer& player = session.Player();
    if (player.guest)
        return;
    UsageReport taken;
    taken.uid = player.uid;
    taken.receivedAt = std::time(nullptr);
    // Only kept entries count toward the cap. Invalid entries (empty or long name, non-integer
    // value) are skipped without using a slot, so a list of 100 valid entries keeps its first 64.
    for (const Json::Value& entry : qnp::JsonArray(report, "list")) {
        if (taken.counters.size() >= MAX_USAGE_ENTRIES)
            break;
        const std::string name = qnp::JsonString(entry, "n");
        const Json::Value& value = qnp::JsonMember(entry, "v");
        if (name.empty() || name.size() > MAX_USAGE_NAME || !qnp::JsonIsInteger(value))
            continue;
        taken.counters.emplace_back(name, value.asInt64());
    }
    // A report with no usable entry is neither queued nor able to start the timer.
    if (taken.counters.empty())
        return;
    if (m_Waiting.size() >= MAX_WAITING_USAGE_REPORTS) {
        // The post-increment is zero only on the first drop since the last Flush, so only that
        // drop logs here. The count keeps growing and Flush logs the total.
        if (m_DroppedSinceLog++ == 0)
            Log(4, "usage reports are coming faster than they are written; dropping some");
        return;
    }
    m_Waiting.push_back(std::move(taken));
    if (m_FlushTimer == 0)
        m_FlushTimer = m_Services.loop.AddTimer(USAGE_FLUSH_MS, [this] {
            // The id is zeroed before flushing, so the next Take after this batch arms a fresh
            // timer.
            m_FlushTimer = 0;
            Flush();
        });
}

void CUsageReports::Flush()
{
    if (m_Waiting.empty())
        return;
    // The batch is cleared below whether or not the store succeeds. Unstored reports are only
    // logged by count, not retried.
    if (!m_Services.values->AddUsageReports(m_Waiting))
        Log(4, "%u usage reports could not be stored", static_cast<unsigned>(m_Waiting.size()));
    if (m_DroppedSinceLog > 0)
        Log(4, "%u usage reports were dropped", static_cast<unsigned>(m_DroppedSinceLog));
    m_Waiting.clear();
    m_DroppedSinceLog = 0;
}

void RegisterUsageReports(CMessageRouter& router, ServerServices& services)
{
    // The object is created before either handler is registered, and both lambdas capture services
    // by reference.
    services.usageReports = std::make_unique<CUsageReports>(services);
    router.OnJson("analyze", [&services](CServerSession& session, const Json::Value& report) {
        services.usageReports->Take(session, report);
    });
    services.tables->afterHandEnd.push_back([&services](CTableHall::Table& table, const HandEndReport&) {
        // Empty seats and people without a live session are skipped. Ask itself ignores sessions
        // whose question is still open.
        for (const auto& person : table.people)
            if (person)
                if (CServerSession* session = services.findSession(person->sessionId))
                    services.usageReports->Ask(*session);
    });
}
