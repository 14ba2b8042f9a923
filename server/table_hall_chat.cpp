// The table chat's audience: the people and onlookers of one table.

#include "server/server_session.h"
#include "server/table_hall.h"
#include "server/table_onlookers.h"

CTableHall::Table* CTableHall::OwnTable(const CServerSession& session)
{
    if (Table* table = TableOf(session.Id()))
        return table;
    return m_Onlookers->WatchedTable(session.Id());
}

bool CTableHall::SendToOwnTable(const CServerSession& session, const qnp::IProtocol& message)
{
    Table* table = OwnTable(session);
    if (!table)
        return false;
    SendToTable(*table, message);
    return true;
}
