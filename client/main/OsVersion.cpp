/*
 * Reads the running kernel's release through uname and turns its leading "major.minor.build"
 * numbers into an OsVersionInfo named by the PRETTY_NAME of /etc/os-release. OsVersionFromRelease
 * does the parsing by itself, so it works on any release text; ReadOsVersion only feeds it the
 * kernel's release and the name. OsVersionNumber packs a version into one integer.
 */
#include "client/main/ISystemInfo.h"

#include <sys/utsname.h>

#include <fstream>

namespace {

// The number at the start of text from position; false when there is none.
bool ReadNumber(const std::string& text, size_t& position, uint32_t& value)
{
    // Digits are read up to the first non-digit. The value saturates at 0xFFFFFFFF instead of
    // wrapping, so "99999999999" reads as 4294967295, while position still moves past every digit.
    const size_t start = position;
    uint64_t number = 0;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
        number = number * 10 + static_cast<uint64_t>(text[position] - '0');
        if (number > 0xFFFFFFFFu)
            number = 0xFFFFFFFFu;
        ++position;
    }
    value = static_cast<uint32_t>(number);
    return position > start;
}

std::string PrettyName()
{
    std::ifstream file("/etc/os-release");
    std::string line;
    const std::string key = "PRETTY_NAME=";
    while (std::getline(file, line)) {
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        // Only a matching pair of quotes is stripped: "\"Debian\"" becomes Debian, and an unquoted
        // value keeps its text as written.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    // Also reached when the file cannot be opened, because getline then fails at once.
    return "Linux";
}

}  // namespace

std::optional<OsVersionInfo> OsVersionFromRelease(const std::string& release, const std::string& name)
{
    OsVersionInfo version;
    size_t position = 0;
    // A release that does not start with a digit gives no version at all.
    if (!ReadNumber(release, position, version.m_Major))
        return std::nullopt;
    // "6.1.0-18": major 6, minor 1, build 0; parts that are missing stay 0.
    if (position < release.size() && release[position] == '.') {
        ++position;
        if (ReadNumber(release, position, version.m_Minor) && position < release.size() && release[position] == '.') {
            ++position;
            ReadNumber(release, position, version.m_Build);
        }
    }
    version.m_Name = name;
    return version;
}

std::optional<OsVersionInfo> ReadOsVersion()
{
    utsname system{};
    if (uname(&system) != 0)
        return std::nullopt;
    return OsVersionFromRelease(system.release, PrettyName());
}

uint32_t OsVersionNumber(const std::optional<OsVersionInfo>& version)
{
    if (!version)
        return 0;
    // 6.1.0 packs to 0x06010000: the major in the top byte, the minor shifted by 16 and the build
    // in the low bits.
    return (version->m_Major << 24) + (version->m_Minor << 16) + version->m_Build;
}
