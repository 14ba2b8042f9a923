// JSON texts through the client's dispatcher with every handler family
// registered on the recording fakes, as message 8 delivers them. The first
// byte picks the connection (0 game, 1 update, 2 none; modulo 3), the rest is
// the text. Nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string>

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
    CClientHandlers client(Utf8ToWide(FuzzHome() + "/"));
    IClientSocket* connections[] = {&client.m_Game, &client.m_Update, nullptr};
    IClientSocket* connection = connections[data[0] % 3];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    client.m_Dispatcher.OnJsonText(0, connection, text);
    return 0;
}
