#pragma once
// CRankingListFiles: the ranking lists the file requests serve
// (ranking_lists.h), each prepared once and handed to every request while
// the ranking has not changed (CAccountStore::RankingVersion) within the same
// second of the list's time. So each request gets what building the list
// anew would give, and a list is built again only once its second has passed
// or the ranking has changed since (a hand's result, a player's points
// bought with energy): however many ask for it, a request costs the server
// the bytes it sends, not a pass over the list's rows, and the builds follow
// the changes, not the requests.
//
// Thread affinity: the event loop's thread.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

class CAccountStore;
struct PreparedFile;

class CRankingListFiles {
public:
    // The list of the first rows players at now; null when it cannot be
    // prepared.
    std::shared_ptr<const PreparedFile> Get(CAccountStore& accounts, size_t rows, std::time_t now);

private:
    struct Kept {
        size_t rows = 0;
        uint64_t version = 0;
        std::time_t time = 0;
        std::shared_ptr<const PreparedFile> file;
    };
    std::vector<Kept> m_Kept;  // one per row count asked for
};
