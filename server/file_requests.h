#pragma once
// File requests on the game connection (93), for logged-in players:
//
// - "html/<page>": the page file <page> of the pages folder, when <page> is
//   one plain file name; the header names it as asked, name2 empty.
// - "_RANKINGLIST_": the ranking lists (ranking_lists.h) of the best
//   RANKING_LIST_ROWS players, built at most once a second while the
//   ranking does not change (ranking_list_files.h); the header asks for the
//   client's report (96).
// - "_BACKUP_RANKINGLIST_": the same over every ranked player, for
//   administrators only.
//
// Files above 4 KiB go as one LZ4 block (file_transfer.h). Anything else,
// a missing or unreadable page, a request before the login, the
// administrators' list asked for by anyone else, and a path beyond its
// limit are refused with an abort chunk. The report is logged.

#include <cstddef>

class CMessageRouter;
struct ServerServices;

constexpr size_t RANKING_LIST_ROWS = 100;
constexpr size_t BACKUP_RANKING_LIST_ROWS = 10000;

void RegisterFileRequestHandlers(CMessageRouter& router, ServerServices& services);
