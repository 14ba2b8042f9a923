#include "server/client_info.h"

#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "server/message_router.h"
#include "server/server_session.h"

namespace {

// The longest system name logged; a longer one is cut for the log only.
constexpr size_t LoggedNameLimit = 80;

void OnClientInfo(CServerSession& session, const Json::Value& command)
{
    std::string system = qnp::JsonString(command, "CSDVersion");
    if (system.size() > LoggedNameLimit)
        system.resize(LoggedNameLimit);
    for (char& c : system) {
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    }
    Log(6, "player %u: screen %lld x %lld, system %lld.%lld.%lld \"%s\"", session.Player().uid,
        static_cast<long long>(qnp::JsonInt64(command, "cx")), static_cast<long long>(qnp::JsonInt64(command, "cy")),
        static_cast<long long>(qnp::JsonInt64(command, "MajorVersion")),
        static_cast<long long>(qnp::JsonInt64(command, "MinorVersion")),
        static_cast<long long>(qnp::JsonInt64(command, "BuildNumber")), system);
}

}  // namespace

void RegisterClientInfo(CMessageRouter& router)
{
    router.OnJson("cltinfo", OnClientInfo, true);
}
