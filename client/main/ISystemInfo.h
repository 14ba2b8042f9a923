#pragma once
// What the login tells the server about the program and the computer: the
// program's version, the machine id, the operating system's version and the
// screen size. The program's implementation reads the system (CSystemInfo in
// kavrel); the tests give fixed values.

#include <cstdint>
#include <optional>
#include <string>

// The operating system's version as the login reports it. On Linux: the
// kernel release's leading numbers as major, minor and build, the system's
// name (os-release's PRETTY_NAME) as the service-pack text, service pack 0.0.
struct OsVersionInfo {
    uint32_t m_Major = 0;
    uint32_t m_Minor = 0;
    uint32_t m_Build = 0;
    std::string m_Name;  // UTF-8
    int m_ServicePackMajor = 0;
    int m_ServicePackMinor = 0;
};

struct ScreenSize {
    int m_Width = 0;
    int m_Height = 0;
};

class ISystemInfo {
public:
    virtual ~ISystemInfo() = default;
    // VersionToUInt32 of the program's version.
    virtual uint32_t GetProgramVersion() const = 0;
    // "{XXXXXXXX-...}" as kept in guid.dat.
    virtual std::wstring GetMachineGuid() const = 0;
    // nullopt when the version cannot be read.
    virtual std::optional<OsVersionInfo> GetOsVersion() const = 0;
    virtual ScreenSize GetScreenSize() const = 0;

protected:
    ISystemInfo() = default;
    ISystemInfo(const ISystemInfo&) = default;
    ISystemInfo& operator=(const ISystemInfo&) = default;
};

// Kernel release text ("6.1.0-18-amd64") and system name into the record;
// nullopt when the release does not start with a number.
std::optional<OsVersionInfo> OsVersionFromRelease(const std::string& release, const std::string& name);
// The running system's: uname's release and os-release's PRETTY_NAME
// ("Linux" when that file is missing).
std::optional<OsVersionInfo> ReadOsVersion();
// The login request's number: major << 24 + minor << 16 + build (wrapping as
// the 32-bit sum does); 0 without a version.
uint32_t OsVersionNumber(const std::optional<OsVersionInfo>& version);
