/*
 * Resolves a name to its IPv4 stream addresses as dotted text through getaddrinfo, then lets
 * ChooseAddress pick one by the clock's current value. A failed lookup, or no entry that converts,
 * gives an empty string.
 */
#include "platform/net/resolve_host.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/core/clock.h"

std::string ChooseAddress(const std::vector<std::string>& addresses, int64_t now)
{
    if (addresses.empty())
        return {};
    int64_t count = static_cast<int64_t>(addresses.size());
    // The second modulo keeps the index in range for a negative now. For example, now -1 with 3
    // addresses gives -1 % 3 = -1, then (-1 + 3) % 3 = 2.
    return addresses[static_cast<size_t>(((now % count) + count) % count)];
}

std::string ResolveHost(const std::string& name)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &answer) != 0)
        return {};
    std::vector<std::string> addresses;
    for (addrinfo* entry = answer; entry; entry = entry->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        // An entry that fails to convert is skipped.
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
            addresses.emplace_back(text);
    }
    freeaddrinfo(answer);
    return ChooseAddress(addresses, SystemClock().Now());
}
