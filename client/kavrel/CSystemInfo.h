#pragma once
// The program's and the computer's facts the login reports, read from the
// running system: the build's version, guid.dat's machine id, the kernel's
// release and the system's name, the primary screen's size.
//
// UI thread only (the screen comes from Qt).

#include "client/main/ISystemInfo.h"

class CSystemInfo final : public ISystemInfo {
public:
    uint32_t GetProgramVersion() const override;
    std::wstring GetMachineGuid() const override;
    std::optional<OsVersionInfo> GetOsVersion() const override;
    ScreenSize GetScreenSize() const override;
};
