/*
 * Serialises each positive usage counter as an n/v entry of an "analyze" JSON report.
 */
#include "client/table/UsageReport.h"

#include "client/main/JsonToString.h"

#include <json/value.h>

std::string BuildUsageReport(const CUsageRecord& record)
{
    Json::Value report(Json::objectValue);
    report["proto"] = "analyze";
    for (int index = 0; index < USAGE_COUNTERS; ++index) {
        const int value = record.m_Counters[index];
        // Zero and negative counters are skipped. On the first append, jsoncpp turns the null
        // "list" member into an array.
        if (value <= 0)
            continue;
        Json::Value entry(Json::objectValue);
        entry["n"] = UsageCounterNames[index];
        entry["v"] = value;
        report["list"].append(entry);
    }
    return JsonToString(report);
}
