/*
 * Caches one prepared ranking-list file per row count, tagged with the store's ranking version and
 * the second it was built for, and hands the same file to every caller until either changes.
 */
#include "server/ranking_list_files.h"

#include "server/account_store.h"
#include "server/file_transfer.h"
#include "server/ranking_lists.h"

std::shared_ptr<const PreparedFile> CRankingListFiles::Get(CAccountStore& accounts, size_t rows, std::time_t now)
{
    const uint64_t version = accounts.RankingVersion();
    Kept* kept = nullptr;
    for (Kept& each : m_Kept)
        if (each.rows == rows)
            kept = &each;
    if (!kept) {
        kept = &m_Kept.emplace_back();
        kept->rows = rows;
    }
    // A null file also fails this test, so a preparation that failed is tried again on the next
    // call rather than kept.
    if (!kept->file || kept->version != version || kept->time != now) {
        kept->file = PrepareFile(BuildRankingListJson(accounts.RankingRows(rows), now), true);
        kept->version = version;
        kept->time = now;
    }
    return kept->file;
}
