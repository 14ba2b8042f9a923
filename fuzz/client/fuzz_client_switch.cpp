// Packages from a connection (or from the local rules engine) through the
// client's packet switch with every handler family registered on the
// recording fakes. The first byte picks the source (bit 0: local, no
// connection) and whether the connection refuses messages (bit 1); the rest
// is split into packages at each "\xFF\xFE\xFD" so one input can drive a
// sequence. Nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/client/ClientHandlers.h"
#include "fuzz/client/ClientHandlersSetup.h"
#include "util/textconv.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MakeFuzzHome();
    RequireEveryRoute();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool local = (data[0] & 1) != 0;
    CClientHandlers client(Utf8ToWide(FuzzHome() + "/"));
    client.m_Game.m_ProtocolAllowed = (data[0] & 2) == 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    constexpr std::string_view Separator("\xFF\xFE\xFD", 3);
    while (true) {
        const size_t end = rest.find(Separator);
        const std::string_view package = rest.substr(0, end);
        // A copy of its own, so reading past the package is seen by the sanitizer.
        const std::vector<uint8_t> bytes(package.begin(), package.end());
        client.m_Switch.HandlePacket(local ? nullptr : &client.m_Game, bytes.data(), bytes.size());
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + Separator.size());
    }
    return 0;
}
