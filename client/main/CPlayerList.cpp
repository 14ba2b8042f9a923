/*
 * Keeps every known player in a map keyed by uid that owns each CPlayer, with m_Self pointing
 * either into that map or at m_DefaultSelf. Clear sets every ranking, level, table and seat field
 * back to its start value and makes the default record the own one again. SortPlayers builds one
 * sort record for each uid in m_Order and orders them by four keys, then by name in UTF-16 units,
 * then by uid. It then writes the uids back in that order. The seat mappers rotate table seats
 * around the own seat m_Seat.
 */
#include "client/main/CPlayerList.h"

#include <algorithm>
#include <tuple>

namespace {

// Level and points sort high first because a larger value, subtracted from this base, gives a
// smaller key: dw 5 gives 2099999995, which comes ahead of dw 3's 2099999997.
constexpr int64_t LevelKeyBase = 2100000000;
// This key is above any int rank, so players with rank 0 sort after every ranked player.
constexpr int64_t UnrankedKey = 4200000000;

// The UTF-16 form of a name, so names order by UTF-16 code units.
std::u16string Utf16Units(const std::wstring& text)
{
    std::u16string units;
    units.reserve(text.size());
    for (wchar_t c : text) {
        uint32_t code = static_cast<uint32_t>(c);
        // A code point above 0xFFFF becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
        // which gives 0xD83D and then 0xDE00.
        if (code >= 0x10000 && code <= 0x10FFFF) {
            code -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
    }
    return units;
}

}  // namespace

// m_DefaultSelf must exist before Clear runs, because Clear points m_Self at it.
CPlayerList::CPlayerList() : m_DefaultSelf(std::make_unique<CPlayer>())
{
    m_DefaultSelf->Reset();
    m_DefaultSelf->m_Uid = 0;
    m_Self = m_DefaultSelf.get();
    m_Guest = false;
    Clear();
}

CPlayerList::~CPlayerList() = default;

void CPlayerList::Clear()
{
    m_Rankings.clear();
    m_MatchId = 0;
    m_MaxLevel = -1;
    m_Levels.clear();
    m_LevelNames.clear();
    m_LevelColors.clear();
    m_LevelValues.clear();
    m_RoomJson = Json::Value();
    m_Order.clear();
    m_SerialCounter = 0;
    m_BestDw = 0;
    m_BestJf = 0;
    m_BestTime.clear();
    m_SortColumn = SortByRank;
    m_ForumUid = 0;
    m_ForumPassword.clear();
    m_RoomIndex = 0;
    m_TableIndex = -1;
    m_Seat = 0;
    m_MasterUid = 0;
    m_Invited = false;
    m_TableUsers.clear();
    m_TableUserMap.clear();
    m_VirtualJf.clear();
    std::fill(std::begin(m_SeatAiLevel), std::end(m_SeatAiLevel), 0);
    std::fill(std::begin(m_SeatUid), std::end(m_SeatUid), 0u);
    // Clearing m_Players destroys every CPlayer it owned, so m_Self has to return to the default
    // record right away to stay non-null.
    m_Players.clear();
    m_Self = m_DefaultSelf.get();
    m_DefaultSelf->m_Uid = 0;
    m_DefaultSelf->Reset();
    m_PropCounts.clear();
    ResetGame();
}

CPlayer* CPlayerList::FindPlayer(uint32_t uid) const
{
    auto found = m_Players.find(uid);
    return found == m_Players.end() ? nullptr : found->second.get();
}

CPlayer* CPlayerList::GetOrCreatePlayer(uint32_t uid)
{
    // operator[] enters an empty slot for an unknown uid, and only that new slot is filled, so a
    // known player comes back untouched.
    std::unique_ptr<CPlayer>& entry = m_Players[uid];
    if (!entry) {
        entry = std::make_unique<CPlayer>();
        entry->Reset();
        entry->m_Uid = uid;
    }
    return entry.get();
}

void CPlayerList::SortPlayers(int column)
{
    if (column < SortByArrival || column > SortByRank)
        return;
    struct Node {
        CUserSortNode m_Node;
        std::u16string m_Units;
    };
    std::vector<Node> nodes;
    nodes.reserve(m_Order.size());
    // GetOrCreatePlayer is used here, so a uid in m_Order that has no record gets an empty one and
    // keeps its place.
    for (uint32_t uid : m_Order) {
        CPlayer* player = GetOrCreatePlayer(uid);
        Node node;
        node.m_Node.m_Uid = uid;
        const CGameData& data = player->m_GameData;
        switch (column) {
        case SortByArrival:
            node.m_Node.m_Keys[0] = player->m_Serial;
            break;
        case SortByName:
            // Only the name column fills the name; in the other columns every name is empty and
            // ties fall through to the uid.
            node.m_Node.m_Name = player->ShowName();
            break;
        case SortByLevel:
        case SortByPoints:
            // Level and points both sort high first, and games played (win + lose + draw) sort low
            // first; the level and points columns use the same keys.
            node.m_Node.m_Keys[0] = LevelKeyBase - data.m_Items[CGameData::Dw];
            node.m_Node.m_Keys[1] = LevelKeyBase - data.m_Items[CGameData::Jf];
            node.m_Node.m_Keys[2] = data.m_Items[CGameData::Win] + data.m_Items[CGameData::Lose] +
                                    data.m_Items[CGameData::Draw];
            break;
        default:
            // Ranks sort ascending, and unranked players come last.
            node.m_Node.m_Keys[0] = player->m_Rank == 0 ? UnrankedKey : player->m_Rank;
            break;
        }
        node.m_Units = Utf16Units(node.m_Node.m_Name);
        nodes.push_back(std::move(node));
    }
    // std::tie compares the keys in order. With the uid last, only entries of the same uid can
    // tie, and those are identical, so the unstable std::sort still gives one fixed order.
    std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) {
        const CUserSortNode& x = a.m_Node;
        const CUserSortNode& y = b.m_Node;
        return std::tie(x.m_Keys[0], x.m_Keys[1], x.m_Keys[2], x.m_Keys[3], a.m_Units, x.m_Uid) <
               std::tie(y.m_Keys[0], y.m_Keys[1], y.m_Keys[2], y.m_Keys[3], b.m_Units, y.m_Uid);
    });
    m_Order.clear();
    for (const Node& node : nodes)
        m_Order.push_back(node.m_Node.m_Uid);
    m_SortColumn = column;
}

bool CPlayerList::IsSelfAdmin() const
{
    // Admin needs bit 0 of right to be set and a top byte of adminright equal to 255 or 1.
    uint32_t top = m_Self->m_Info.adminright >> 24;
    return (m_Self->m_Info.right & 1) != 0 && (top == 255 || top == 1);
}

CPlayer& CPlayerList::ShownPlayer() const
{
    // Uid 0, and any uid up to WatchedUidAbove, shows the own record.
    if (m_MasterUid <= WatchedUidAbove)
        return *m_Self;
    CPlayer* watched = FindPlayer(m_MasterUid);
    // A watched uid the lobby never named gets the empty default record, never the own one.
    return watched ? *watched : *m_DefaultSelf;
}

bool CPlayerList::IsInChallenge() const
{
    const CGameData& data = ShownPlayer().m_GameData;
    return data.m_Items[CGameData::ChallengeSelf] > 0 && data.m_Items[CGameData::ChallengeAdversary] > 0;
}

int CPlayerList::SeatToView(int seat) const
{
    if (seat < 0 || seat > 3)
        return seat;
    // The double modulo keeps the result in 0..3 even though % of a negative number is negative:
    // seat 1 with m_Seat 3 gives (-2 % 4 + 4) % 4 = 2.
    return ((seat - m_Seat) % 4 + 4) % 4;
}

int CPlayerList::ViewToSeat(int view) const
{
    if (view < 0 || view > 3)
        return view;
    // This is the inverse of SeatToView: view 2 with m_Seat 3 gives (5 % 4 + 4) % 4 = 1.
    return ((view + m_Seat) % 4 + 4) % 4;
}
