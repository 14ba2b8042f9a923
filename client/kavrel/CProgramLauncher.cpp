#include "client/kavrel/CProgramLauncher.h"

#include "platform/core/process_start.h"
#include "qnp/log.h"
#include "util/textconv.h"

CProgramLauncher::CProgramLauncher() : m_Process(std::make_unique<CProgramProcess>()) {}

CProgramLauncher::~CProgramLauncher() = default;

bool CProgramLauncher::StartProgram(const std::wstring& program, const std::vector<std::wstring>& arguments)
{
    // A process started before is only forgotten: it runs on by itself.
    const bool started = m_Process->Start(program, arguments);
    Log(started ? 6 : 3, "Starting %s: %s", WideToUtf8(program), started ? "started" : "failed");
    return started;
}
