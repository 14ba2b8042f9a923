// The table chat's audience: the people and onlookers of one table.

#include "server/server_services.h"
#include "server/server_session.h"
#include "server/table_hall.h"
#include "server/table_onlookers.h"

// A session that sits at a table gets that table even if it also watches one; only a session with
// no seat falls back to the table it watches.
CTableHall::Table* CTableHall::OwnTable(const CServerSession& session)
{
    if (Table* table = TableOf(session.Id()))
        return table;
    return m_Onlookers->WatchedTable(session.Id());
}

// Seated people come first, in seat order, then onlookers in list order; the asking session is
// included. Any person or onlooker whose session cannot be found is skipped.
std::vector<CServerSession*> CTableHall::OwnTableAudience(const CServerSession& session)
{
    std::vector<CServerSession*> audience;
    const Table* table = OwnTable(session);
    if (!table)
        return audience;
    for (const auto& person : table->people)
        if (person)
            if (CServerSession* each = m_Services.findSession(person->sessionId))
                audience.push_back(each);
    for (const Onlooker& onlooker : table->onlookers)
        if (CServerSession* each = m_Services.findSession(onlooker.sessionId))
            audience.push_back(each);
    return audience;
}
