// CTableHall: what the props and balance changes need of the tables: a
// hand dropped unscored (a redeal), and a standing re-read from the store.
#include "server/table_hall.h"

#include "qnp/log.h"
#include "server/account_store.h"
#include "server/log_summary.h"
#include "server/server_services.h"
#include "server/table_hand.h"

void CTableHall::DropHand(Table& table)
{
    if (!table.hand)
        return;
    // Its timers go with it; nothing of it is scored or saved. It counts
    // as a hand for the deal seeds, so the next start deals other cards.
    table.hand.reset();
    ++table.handsPlayed;
    NoteSingleGameRunning(table, false);
    for (auto& person : table.people) {
        if (!person)
            continue;
        person->ready = false;
        SendToTable(table, UserTableStatusJson(person->uid, TABLE_STATUS_NOT_READY));
    }
    LogSummarised(6, "a running hand dropped", LogOrigin(table), "table %d: the running hand was dropped",
                  table.id);
    TellRoom(table);
    TellLobbyStatuses(table);
}

void CTableHall::ReloadStanding(uint32_t uid)
{
    auto reload = [&](const std::vector<std::unique_ptr<Table>>& tables) {
        for (const auto& table : tables)
            for (auto& person : table->people)
                if (person && person->uid == uid && !person->guest)
                    person->data = CGameDataItems::FromText(m_Services.accounts.GameDataText(uid));
    };
    reload(m_Tables);
    reload(m_SingleGames);
    reload(m_InvitedTables);
}
