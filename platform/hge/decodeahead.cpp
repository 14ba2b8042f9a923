#include "platform/hge/decodeahead.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "platform/hge/pngfile.h"

namespace hgecore {

namespace {

// How long a step decodes: a frame or an event that comes meanwhile waits
// at most about this long.
constexpr std::chrono::microseconds StepTime{1000};
// Rows decoded between two readings of the clock.
constexpr int RowsBetweenClockReadings = 8;

} // namespace

// One picture to decode: queued until its first rows are decoded, then
// decoding until its pixels are whole (transparent when the file fails),
// then decoded; done once its columns are laid out too.
class CDecodeAhead::CJob {
public:
    explicit CJob(CTexture pending) : m_Texture(std::move(pending)) {}

    DecodeAheadState GetState() const
    {
        if (m_Decoded)
            return DecodeAheadState::Decoded;
        return m_Reader ? DecodeAheadState::Decoding : DecodeAheadState::Queued;
    }

    // Decodes up to rows more rows; true once the pixels are whole, their
    // runs found.
    bool Decode(int rows)
    {
        if (m_Decoded)
            return true;
        if (!m_Reader) {
            m_Texture.m_Pixels.assign(size_t(m_Texture.m_Width) * m_Texture.m_Height, 0);
            m_Reader = std::make_unique<CPngReader>(m_Texture.m_PendingFile, m_Texture.m_Width, m_Texture.m_Height);
        }
        if (!m_Reader->Read(m_Texture.m_Pixels.data(), rows) && !m_Reader->Failed())
            return false;
        if (m_Reader->Failed())
            std::fill(m_Texture.m_Pixels.begin(), m_Texture.m_Pixels.end(), 0u);
        m_Reader.reset();
        m_Texture.m_PendingFile.clear();
        m_Texture.UpdateOpaque();
        m_Decoded = true;
        return true;
    }

    // Decodes up to rows more rows, or once the pixels are whole, lays out
    // up to rows more rows of their columns for quarter-turned draws, so
    // that the first use need not; true once both are done.
    bool Advance(int rows)
    {
        if (!m_Decoded) {
            Decode(rows);
            return false;
        }
        return m_Texture.LayOutColumns(rows);
    }

    CTexture m_Texture;
    bool m_Done = false; // decoded and laid out

private:
    std::unique_ptr<CPngReader> m_Reader; // while decoding
    bool m_Decoded = false;
};

CDecodeAhead::CDecodeAhead(int rowsAStep) : m_RowsAStep(std::max(rowsAStep, 1))
{
    m_Step.setSingleShot(true);
    m_Step.setInterval(0);
    QObject::connect(&m_Step, &QTimer::timeout, [this] { Step(); });
}

CDecodeAhead::~CDecodeAhead() = default;

void CDecodeAhead::Add(HTEXTURE handle, CTexture pending)
{
    m_Jobs[handle] = std::make_unique<CJob>(std::move(pending));
    m_Order.push_back(handle);
    if (!m_Step.isActive())
        m_Step.start();
}

CDecodeAhead::CJob* CDecodeAhead::Next()
{
    for (; !m_Order.empty(); m_Order.pop_front()) {
        auto found = m_Jobs.find(m_Order.front());
        if (found != m_Jobs.end() && !found->second->m_Done)
            return found->second.get();
    }
    return nullptr;
}

void CDecodeAhead::Step()
{
    const auto end = std::chrono::steady_clock::now() + StepTime;
    int rows = m_RowsAStep;
    while (rows > 0 && std::chrono::steady_clock::now() < end) {
        CJob* job = Next();
        if (!job)
            return;
        const int now = std::min(rows, RowsBetweenClockReadings);
        rows -= now;
        job->m_Done = job->Advance(now);
    }
    if (Next())
        m_Step.start();
}

DecodeAheadState CDecodeAhead::GetState(HTEXTURE handle) const
{
    auto found = m_Jobs.find(handle);
    return found == m_Jobs.end() ? DecodeAheadState::None : found->second->GetState();
}

std::optional<CTexture> CDecodeAhead::Take(HTEXTURE handle)
{
    auto found = m_Jobs.find(handle);
    if (found == m_Jobs.end())
        return std::nullopt;
    const std::unique_ptr<CJob> job = std::move(found->second);
    m_Jobs.erase(found);
    if (job->GetState() == DecodeAheadState::Queued)
        return std::nullopt;
    job->Decode(INT_MAX);
    return std::move(job->m_Texture);
}

void CDecodeAhead::Drop(HTEXTURE handle)
{
    m_Jobs.erase(handle);
}

} // namespace hgecore
