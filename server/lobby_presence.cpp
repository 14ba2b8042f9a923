#include "server/lobby_presence.h"

#include <time.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>

#include "qnp/messages_lobby.h"
#include "server/lobby_chat.h"
#include "server/package_frames.h"
#include "server/server_session.h"

namespace {

qnp::CGameGlobalData GlobalData(const SessionPlayer& player)
{
    qnp::CGameGlobalData message;
    message.uid = player.uid;
    message.user = player.record;
    return message;
}

qnp::CGameUserDataV2 UserData(const SessionPlayer& player)
{
    qnp::CGameUserDataV2 message;
    message.refresh = 0;
    message.uid = player.uid;
    message.jsonText = player.gameDataText;
    return message;
}

// What a newcomer is told about player: its record (13052) and game data
// (13053). Framed once per settings variant and kept with the player's
// session, so each newcomer's burst is a copy of ready packages.
std::span<const uint8_t> LobbyFrames(CServerSession& online, const FrameSettings& settings)
{
    return online.PresenceFrames().For(settings, [&](const FrameSettings& variant, std::vector<uint8_t>& out) {
        const SessionPlayer& player = online.Player();
        return AppendPackage(out, GlobalData(player), variant) && AppendPackage(out, UserData(player), variant);
    });
}

// Frames message alone for a variant's settings.
CPackageFrames::FrameFunction Framing(const qnp::IProtocol& message)
{
    return [&message](const FrameSettings& settings, std::vector<uint8_t>& out) {
        return AppendPackage(out, message, settings);
    };
}

}  // namespace

int64_t NewsDelayMs(size_t online)
{
    constexpr int64_t SESSIONS_PER_MS = 10;
    constexpr int64_t LONGEST_MS = 500;
    return std::min(PRESENCE_FLUSH_MS + static_cast<int64_t>(online) / SESSIONS_PER_MS, LONGEST_MS);
}

int64_t NewsDelayMs(size_t online, int64_t lastFlushCpuUs)
{
    return std::max(NewsDelayMs(online), std::min(NEWS_COST_SHARE * lastFlushCpuUs / 1000, NEWS_DELAY_CEILING_MS));
}

int64_t ThreadCpuUs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

CLobbyPresence::CLobbyPresence()
{
    m_News.OnLinesMissed([](CServerSession& session, size_t lines) {
        auto notice = std::make_unique<qnp::CChatMsg>();
        notice->channel = CHAT_CHANNEL_NOTICE;
        notice->value = CHAT_NOTICE_COLOR;
        notice->text = "网络太慢，错过了大厅里的 " + std::to_string(lines) + " 条消息。\n";
        session.Send(*notice);
    });
}

void CLobbyPresence::FlushNews()
{
    const int64_t start = ThreadCpuUs();
    m_News.Flush();
    m_LastFlushCpuUs = ThreadCpuUs() - start;
}

void CLobbyPresence::Join(CServerSession& newcomer)
{
    const SessionPlayer& player = newcomer.Player();
    // The others still list a player who stepped aside: its return is news
    // of its data, not an arrival.
    const bool returns = m_SteppedAside.erase(player.uid) != 0;
    if (returns)
        ++m_Returns;
    m_Online.push_back(&newcomer);
    m_Arrivals.push_back(++m_LastArrival);
    newcomer.SetPresenceArrival(m_LastArrival);
    UidSessions& sameUid = m_ByUid[player.uid];
    if (sameUid.count++ == 0)
        sameUid.first = &newcomer;
    if (player.guest)
        m_Guests.Add(newcomer.Origin(), newcomer.Id());

    // The newcomer's first view (everyone's packages, its own last, then the
    // online list) is written as far as its socket takes it now, and the
    // rest as it takes more; then it is told the news from here on. A send
    // may fail, and the failed session then leaves m_Online: a newcomer
    // gone during its first view has left again, and nobody is told of its
    // arrival.
    m_News.Follow(newcomer);
    if (newcomer.IsClosed())
        return;

    // Everyone else, as news: the newcomer's record, game data, status and
    // rank, then its arrival (not for a return), as one block framed once
    // per settings variant.
    auto status = std::make_unique<qnp::CGameSingleUserStatus>();
    status->count = 1;
    status->uids[0] = player.uid;
    status->states[0] = player.status;
    auto rank = std::make_unique<qnp::CGameSingleRanking>();
    rank->count = 1;
    rank->uids[0] = player.uid;
    rank->values[0] = player.rank;
    qnp::CGameUserEnter enter;
    enter.uid = player.uid;
    m_News.Append(
        [&](const FrameSettings& settings, std::vector<uint8_t>& out) {
            std::span<const uint8_t> lobby = LobbyFrames(newcomer, settings);
            out.insert(out.end(), lobby.begin(), lobby.end());
            return !lobby.empty() && AppendPackage(out, *status, settings) && AppendPackage(out, *rank, settings) &&
                   (returns || AppendPackage(out, enter, settings));
        },
        &newcomer);
}

bool CLobbyPresence::Remove(CServerSession& session)
{
    const auto found = std::lower_bound(m_Arrivals.begin(), m_Arrivals.end(), session.PresenceArrival());
    if (found == m_Arrivals.end() || *found != session.PresenceArrival())
        return false;
    const auto index = found - m_Arrivals.begin();
    if (static_cast<size_t>(index) < m_ListEntries.size())
        m_ListEntries.erase(m_ListEntries.begin() + index);
    m_Arrivals.erase(found);
    m_Online.erase(m_Online.begin() + index);
    m_Guests.Remove(session.Origin(), session.Id());
    const uint32_t uid = session.Player().uid;
    if (auto indexed = m_ByUid.find(uid); indexed != m_ByUid.end()) {
        UidSessions& sameUid = indexed->second;
        if (--sameUid.count == 0) {
            m_ByUid.erase(indexed);
        } else if (sameUid.first == &session) {
            // Another session of the uid is still online: the first of them.
            sameUid.first = *std::find_if(m_Online.begin(), m_Online.end(), [uid](const CServerSession* online) {
                return online->Player().uid == uid;
            });
        }
    }
    for (LobbyView& view : m_Views)
        view.stale = true;
    m_News.Unfollow(session);
    return true;
}

void CLobbyPresence::Leave(CServerSession& session)
{
    const uint32_t uid = session.Player().uid;
    if (Remove(session)) {
        qnp::CGameUserLeave leave;
        leave.uid = uid;
        Tell(leave);
    } else if (!FindByUid(uid)) {
        // It stepped aside for a login of its account that never joined.
        Depart(uid);
    }
}

void CLobbyPresence::StepAside(CServerSession& session)
{
    if (Remove(session))
        m_SteppedAside.insert(session.Player().uid);
}

void CLobbyPresence::Depart(uint32_t uid)
{
    if (m_SteppedAside.erase(uid) == 0)
        return;
    qnp::CGameUserLeave leave;
    leave.uid = uid;
    Tell(leave);
}

size_t CLobbyPresence::IndexOfArrival(uint64_t arrival) const
{
    return static_cast<size_t>(std::lower_bound(m_Arrivals.begin(), m_Arrivals.end(), arrival) - m_Arrivals.begin());
}

std::span<const uint8_t> CLobbyPresence::NextPiece(const FrameSettings& settings, ViewCursor& cursor, size_t limit)
{
    if (!cursor.listing) {
        const LobbyView& view = View(settings);
        const auto first = view.ends.begin() + static_cast<std::ptrdiff_t>(IndexOfArrival(cursor.arrival));
        const size_t begin = first == view.ends.begin() ? 0 : *(first - 1);
        // Whole players up to limit bytes, and at least the next one that
        // has packages (a player whose packages could not be framed has none).
        auto last = std::upper_bound(first, view.ends.end(), begin + limit);
        if (last == first || *(last - 1) == begin) {
            last = std::upper_bound(first, view.ends.end(), begin);
            if (last != view.ends.end())
                ++last;
        }
        if (last != first && *(last - 1) > begin) {
            cursor.arrival = m_Arrivals[static_cast<size_t>(last - view.ends.begin()) - 1] + 1;
            return {view.bytes.data() + begin, *(last - 1) - begin};
        }
        cursor.listing = true;
        cursor.arrival = 0;
        cursor.returns = m_Returns;
    }
    if (cursor.done)
        return {};
    if (cursor.returns != m_Returns) {
        // A player who stepped aside has come back at the end of the list,
        // where the list still to be shown would name it a second time: the
        // list is shown again from its start.
        cursor.arrival = 0;
        cursor.returns = m_Returns;
    }
    // Parts of at most MAX_COUNT players up to about limit bytes, the first
    // replacing the client's list and the last asking it to refresh; a part
    // that cannot be framed is left out.
    const std::vector<ListEntry>& entries = ListEntries();
    size_t first = IndexOfArrival(cursor.arrival);
    auto list = std::make_unique<qnp::CGameUserOnline>();
    m_ListPiece.clear();
    do {
        const size_t count = std::min(entries.size() - first, qnp::CGameUserOnline::MAX_COUNT);
        cursor.done = first + count == entries.size();
        list->option = static_cast<uint8_t>((cursor.arrival == 0 ? qnp::CGameUserOnline::OPTION_REPLACE : 0) |
                                            (cursor.done ? qnp::CGameUserOnline::OPTION_REFRESH : 0));
        list->count = static_cast<uint16_t>(count);
        for (size_t i = 0; i < count; ++i) {
            const ListEntry& entry = entries[first + i];
            list->uids[i] = entry.uid;
            list->values[i] = entry.rank;
            list->states[i] = entry.status;
        }
        AppendPackage(m_ListPiece, *list, settings);
        first += count;
        if (count > 0)
            cursor.arrival = m_Arrivals[first - 1] + 1;
    } while (!cursor.done && m_ListPiece.size() < limit);
    return m_ListPiece;
}

size_t CLobbyPresence::ViewBytes(const FrameSettings& settings) const
{
    // An online list entry is 9 bytes.
    constexpr size_t LIST_ENTRY_BYTES = 9;
    const auto found = std::find_if(m_Views.begin(), m_Views.end(),
                                    [&](const LobbyView& view) { return view.settings == settings; });
    return (found == m_Views.end() ? 0 : found->bytes.size()) + m_Online.size() * LIST_ENTRY_BYTES;
}

const CLobbyPresence::LobbyView& CLobbyPresence::View(const FrameSettings& settings)
{
    auto found = std::find_if(m_Views.begin(), m_Views.end(),
                              [&](const LobbyView& view) { return view.settings == settings; });
    if (found == m_Views.end()) {
        m_Views.push_back(LobbyView{settings, {}, {}, CServerSession::PlayerChangeCount(), false});
        found = m_Views.end() - 1;
    }
    LobbyView& view = *found;
    if (view.stale || view.changes != CServerSession::PlayerChangeCount() || view.ends.size() > m_Online.size()) {
        view.bytes.clear();
        view.ends.clear();
        view.changes = CServerSession::PlayerChangeCount();
        view.stale = false;
    }
    for (size_t i = view.ends.size(); i < m_Online.size(); ++i) {
        std::span<const uint8_t> frames = LobbyFrames(*m_Online[i], settings);
        view.bytes.insert(view.bytes.end(), frames.begin(), frames.end());
        view.ends.push_back(view.bytes.size());
    }
    return view;
}

const std::vector<CLobbyPresence::ListEntry>& CLobbyPresence::ListEntries()
{
    if (m_ListPlayerChanges != CServerSession::PlayerChangeCount() ||
        m_ListStatusChanges != CServerSession::LobbyStatusChangeCount() || m_ListEntries.size() > m_Online.size()) {
        m_ListEntries.clear();
        m_ListPlayerChanges = CServerSession::PlayerChangeCount();
        m_ListStatusChanges = CServerSession::LobbyStatusChangeCount();
    }
    for (size_t i = m_ListEntries.size(); i < m_Online.size(); ++i) {
        const SessionPlayer& player = m_Online[i]->Player();
        m_ListEntries.push_back({player.uid, player.rank, player.status});
    }
    return m_ListEntries;
}

CServerSession* CLobbyPresence::FindByUid(uint32_t uid) const
{
    auto found = m_ByUid.find(uid);
    return found == m_ByUid.end() ? nullptr : found->second.first;
}

void CLobbyPresence::Tell(const qnp::IProtocol& message)
{
    m_News.Append(Framing(message));
}

void CLobbyPresence::Broadcast(const qnp::IProtocol& message)
{
    m_News.AppendLine(Framing(message));
}
