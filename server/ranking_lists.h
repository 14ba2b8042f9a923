#pragma once
// The ranking lists the client shows as pages: one JSON text
//
//   {"height":..,"list":[{"align":..,"count":n,"d0":"..",..,"header":..,
//    "title":..,"width":..}],"time":"YYYY-MM-DD hh:mm:ss","width":..}
//
// with one list, the players by points. Each row is one comma-separated
// cell per header key ($UID, $USERNAME, $DW, $JF, $WIN, $LOSE, $DRAW). The
// client puts the cells into HTML as they are, so a name's HTML
// characters are escaped here, and its commas become full-width commas so
// the row keeps its cell count.

#include <ctime>
#include <string>
#include <vector>

#include "server/account_store.h"

std::string BuildRankingListJson(const std::vector<RankingRow>& rows, std::time_t generated);
