#pragma once
// The program's launcher: each start is a detached process started by path
// with an argument list (CProgramProcess), never a shell string. The
// started program outlives the client.
//
// UI thread only.

#include "client/main/IProgramLauncher.h"

#include <memory>

class CProgramProcess;

class CProgramLauncher final : public IProgramLauncher {
public:
    CProgramLauncher();
    ~CProgramLauncher() override;

    bool StartProgram(const std::wstring& program, const std::vector<std::wstring>& arguments) override;

private:
    std::unique_ptr<CProgramProcess> m_Process;
};
