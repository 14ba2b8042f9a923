#pragma once
// Follows the stored user records of the players online: a record changed
// while its player is online, by an administrator's /set or by
// `tessoran-server --set-account` run beside the running server, reaches
// every online client about a second later as "simpGlobal" with the fields
// that changed (the client reads its own rights from its copy), and the
// player's session keeps the new record. The store tells which accounts
// changed (CAccountStore::TakeRecordChanges), so a second without a change
// costs one look at the store.
//
// Thread affinity: the event loop's.

#include <cstdint>

#include "qnp/records.h"

#include <json/json.h>

struct ServerServices;

constexpr int64_t RECORD_WATCH_INTERVAL_MS = 1000;

// "simpGlobal" for uid with the fields of after that differ from before;
// null when none does.
Json::Value RecordChangeJson(uint32_t uid, const qnp::UserRecord& before, const qnp::UserRecord& after);

// Starts the watch on services' loop; it runs as long as the loop does.
void StartRecordWatch(ServerServices& services);
