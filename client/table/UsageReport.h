#pragma once
// The "analyze" usage report (TFormMainFrame::BuildUsageReport): the counters
// in use, by their report names, in counter order, as the one JSON writer of
// the client serialises it:
//   {"list":[{"n":"pai_click","v":12},{"n":"btn_out","v":3}],"proto":"analyze"}
// With no counter above 0 the object holds "proto" alone.

#include "client/main/CUsageRecord.h"

#include <string>

std::string BuildUsageReport(const CUsageRecord& record);
