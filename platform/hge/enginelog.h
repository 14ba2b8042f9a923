#pragma once
// The engine's log file (HGE_LOGFILE): UTF-8 lines, started anew by each
// System_Initiate and written through at once so a crash keeps them.

#include <fstream>
#include <string>

namespace hgecore {

class CEngineLog {
public:
    // An empty path keeps the log closed; so does a file that cannot be made.
    void Open(const std::wstring& path);
    void Close();
    void Write(const std::string& line);

private:
    std::ofstream m_File;
};

} // namespace hgecore
