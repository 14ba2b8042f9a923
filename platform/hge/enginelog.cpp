/*
 * Opens a truncated log file, writes each line flushed at once, and drops writes while the log is
 * closed.
 */
#include "platform/hge/enginelog.h"

#include "util/files.h"

namespace hgecore {

void CEngineLog::Open(const std::wstring& path)
{
    Close();
    if (!path.empty())
        m_File.open(NativePath(path), std::ios::out | std::ios::trunc | std::ios::binary);
}

void CEngineLog::Close()
{
    if (m_File.is_open())
        m_File.close();
    // Clears the error flags, so a failed open leaves the stream usable for the next Open.
    m_File.clear();
}

void CEngineLog::Write(const std::string& line)
{
    if (m_File.is_open())
        m_File << line << '\n' << std::flush;
}

} // namespace hgecore
