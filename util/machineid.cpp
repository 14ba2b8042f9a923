#include "util/machineid.h"

#include "util/format.h"
#include "util/paths.h"
#include "util/textconv.h"
#include "util/textfile.h"

#include <cstdint>
#include <sys/random.h>

std::wstring NewGuidText()
{
    uint8_t bytes[16];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return std::wstring();
    // A random (version 4, variant 1) GUID, laid out as the 32-bit, two
    // 16-bit and eight 8-bit fields of its text form.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    uint32_t first = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
    uint16_t second = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    uint16_t third = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
    std::string text = FormatString("{%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}", first, second, third,
                                    bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return AnsiToWide(text);
}

std::wstring GetMachineGuid()
{
    const std::wstring path = GetAppDataFolder() + L"guid.dat";
    std::wstring id = ReadTextFile(path, kTextDetect);
    if (id.size() != 38 || id.front() != L'{' || id.back() != L'}')
        id.clear();
    if (id.empty()) {
        id = NewGuidText();
        // A failed write is not reported: the new id still serves this run.
        WriteTextFile(id, path, kTextAnsi, true);
    }
    return id;
}
