#include "server/news_journal.h"

#include <algorithm>

#include "server/server_session.h"

namespace {

// A block that grew beyond this during a burst gives its memory back once
// it is empty again.
constexpr size_t BLOCK_KEEP = 256 * 1024;

}  // namespace

void CNewsJournal::Follow(CServerSession& session)
{
    Unfollow(session);
    auto found = std::find_if(m_Variants.begin(), m_Variants.end(),
                              [&](const auto& variant) { return variant->settings == session.Settings(); });
    if (found == m_Variants.end()) {
        m_Variants.push_back(std::make_unique<Variant>());
        m_Variants.back()->settings = session.Settings();
        found = m_Variants.end() - 1;
    }
    Variant& variant = **found;
    variant.followers.push_back(&session);
    session.FollowNews(this, &variant.news, variant.news.End());
    // Last: the write may close the session, which then stops following.
    session.ShowLobby();
}

void CNewsJournal::Unfollow(CServerSession& session)
{
    for (auto it = m_Variants.begin(); it != m_Variants.end(); ++it) {
        Variant& variant = **it;
        if (session.FollowedNews() != &variant.news)
            continue;
        if (!session.IsClosed())
            session.DropNews();
        variant.followers.erase(std::find(variant.followers.begin(), variant.followers.end(), &session));
        session.FollowNews(nullptr, nullptr, 0);
        // Not inside a flush's walk over the variants: Flush drops unfollowed ones itself.
        if (variant.followers.empty() && !m_Flushing)
            m_Variants.erase(it);
        return;
    }
}

void CNewsJournal::Append(const CPackageFrames::FrameFunction& frame, CServerSession* except)
{
    if (AppendTo(frame, except, false) && !m_FlushRequested && m_RequestFlush) {
        m_FlushRequested = true;
        m_RequestFlush(false);
    }
}

void CNewsJournal::AppendLine(const CPackageFrames::FrameFunction& frame)
{
    if (AppendTo(frame, nullptr, true) && !m_SoonRequested && m_RequestFlush) {
        m_SoonRequested = true;
        m_RequestFlush(true);
    }
}

bool CNewsJournal::AppendTo(const CPackageFrames::FrameFunction& frame, CServerSession* except, bool line)
{
    bool appended = false;
    for (const auto& variant : m_Variants) {
        NewsBlock& news = variant->news;
        const uint64_t end = news.End();
        const size_t before = news.bytes.size();
        if (!frame(variant->settings, news.bytes))
            news.bytes.resize(before);
        if (news.bytes.size() == before)
            continue;
        appended = true;
        if (line)
            variant->lines.push_back(end);
        if (except && except->FollowedNews() == &news && except->NewsPosition() == end)
            except->FollowNews(this, &news, news.End());
    }
    return appended;
}

void CNewsJournal::Flush()
{
    m_FlushRequested = false;
    m_SoonRequested = false;
    m_Flushing = true;
    // A write may fail and close its session, which then stops following:
    // the walks run over copies, and ask each session whether it still
    // follows. The same walk finds how far every follower has come.
    for (size_t i = 0; i < m_Variants.size(); ++i) {
        Variant& variant = *m_Variants[i];
        const std::vector<CServerSession*> followers = variant.followers;
        // A follower may lag behind by as much news as the whole lobby's
        // view: showing it the view again would cost as much.
        const size_t lagLimit = std::max(m_UnreadLimit, m_View.ViewBytes(variant.settings));
        uint64_t lowest = variant.news.End();
        for (CServerSession* follower : followers) {
            if (follower->FollowedNews() != &variant.news)
                continue;
            const uint64_t position = follower->NewsPosition();
            if (follower->WriteNews(lagLimit) && m_LinesMissed && !follower->IsClosed())
                if (const size_t missed = LinesFrom(variant, position); missed > 0)
                    m_LinesMissed(*follower, missed);
            if (follower->FollowedNews() == &variant.news)
                lowest = std::min(lowest, follower->NewsPosition());
        }
        Trim(variant, lowest);
    }
    m_Flushing = false;
    std::erase_if(m_Variants, [](const auto& variant) { return variant->followers.empty(); });
}

void CNewsJournal::Trim(Variant& variant, uint64_t position)
{
    NewsBlock& news = variant.news;
    if (position <= news.start)
        return;
    news.bytes.erase(news.bytes.begin(), news.bytes.begin() + static_cast<std::ptrdiff_t>(position - news.start));
    news.start = position;
    while (!variant.lines.empty() && variant.lines.front() < position)
        variant.lines.pop_front();
    if (news.bytes.empty() && news.bytes.capacity() > BLOCK_KEEP)
        std::vector<uint8_t>().swap(news.bytes);
}

size_t CNewsJournal::LinesFrom(const Variant& variant, uint64_t position)
{
    const auto first = std::lower_bound(variant.lines.begin(), variant.lines.end(), position);
    return static_cast<size_t>(variant.lines.end() - first);
}

size_t CNewsJournal::FollowerCount() const
{
    size_t count = 0;
    for (const auto& variant : m_Variants)
        count += variant->followers.size();
    return count;
}

size_t CNewsJournal::KeptBytes() const
{
    size_t bytes = 0;
    for (const auto& variant : m_Variants)
        bytes += variant->news.bytes.size();
    return bytes;
}
