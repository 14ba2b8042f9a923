#pragma once
// The table family's handlers: "roomopt" (open or close the room listing),
// "sitclk" {id, sit}, "leave_table", "reqlook" {uid} (watch that person's
// seat; 0 stops watching), 13503 (ready, or a single game from a
// session at no table) and 14202 (a play), all for logged-in sessions and
// passed to the table hall; and "outpai_time", the turn limits every
// session is told after its login.

#include "server/table_hall.h"

class CMessageRouter;
class CServerSession;
struct CServerOptions;

struct ServerServices;

// services.tables must be set.
void RegisterTableHandlers(CMessageRouter& router, ServerServices& services);
// {"proto":"outpai_time"} with the five keys, in whole seconds (rounded up).
Json::Value TurnLimitsJson(const CServerOptions& options);
