#pragma once
// Program versions as four bytes major.minor.release.build. Every Tessoran
// program carries the one version fixed at build time.

#include <cstdint>
#include <string>

struct VersionBytes {
    VersionBytes() = default;
    VersionBytes(uint8_t major, uint8_t minor, uint8_t release, uint8_t build)
        : major(major), minor(minor), release(release), build(build) {}

    uint8_t major = 0;
    uint8_t minor = 0;
    uint8_t release = 0;
    uint8_t build = 0;
};

// The version of a program file. Linux files carry no version record, so
// only the running program's own file has one (the build's version); false,
// with out untouched, for any other or missing file.
bool GetFileVersion(VersionBytes& out, const std::wstring& path);
bool GetModuleVersion(VersionBytes& out);
// major << 24 | minor << 16 | release << 8 | build: compares as versions do.
uint32_t VersionToUInt32(const VersionBytes& version);
// "1", "1.2", "1.2.3" for 1, 2, 3 parts; "1.2.3.4" for any other number.
std::string FormatVersion(const VersionBytes& version, int parts);
