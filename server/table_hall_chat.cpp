// The table chat's audience: the people and onlookers of one table.

#include "server/server_session.h"
#include "server/table_hall.h"

CTableHall::Table* CTableHall::OwnTable(const CServerSession& session)
{
    if (Table* table = TableOf(session.Id()))
        return table;
    const auto watched = m_TableOfOnlooker.find(session.Id());
    return watched == m_TableOfOnlooker.end() ? nullptr : watched->second;
}

bool CTableHall::SendToOwnTable(const CServerSession& session, const qnp::IProtocol& message)
{
    Table* table = OwnTable(session);
    if (!table)
        return false;
    SendToTable(*table, message);
    return true;
}
