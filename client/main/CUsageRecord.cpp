/*
 * Resets a usage record by assigning a freshly value-initialized one.
 */
#include "client/main/CUsageRecord.h"

void ResetUsageCounters(CUsageRecord& record)
{
    record = CUsageRecord();
}
