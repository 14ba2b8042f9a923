/*
 * Turns socket addresses into text and into origins, and resolves listen addresses. AddressText
 * prints IPv4 and IPv6, unwrapping IPv4-mapped IPv6 into dotted form. AddressOrigin groups IPv6
 * peers by their /64 prefix so that one network counts as one origin; its text overload parses the
 * address back first. ListensOnEveryAddress combines ResolveListenAddress with
 * IsUnspecifiedAddress, and MachineAddresses lists the text of each address on an interface that
 * is up.
 */
#include "server/socket_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

std::string AddressText(const sockaddr_storage& address)
{
    char text[INET6_ADDRSTRLEN] = {};
    // Other families leave the buffer zeroed, so the result is an empty string.
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    std::string result = text;
    const std::string mapped = "::ffff:";
    if (result.rfind(mapped, 0) == 0 && result.find('.') != std::string::npos)
        result.erase(0, mapped.size());
    return result;
}

std::string AddressOrigin(const sockaddr_storage& address)
{
    // IPv4 peers and IPv4-mapped peers count as one origin per address.
    if (address.ss_family != AF_INET6 ||
        IN6_IS_ADDR_V4MAPPED(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr))
        return AddressText(address);
    sockaddr_storage prefix = address;
    in6_addr& bytes = reinterpret_cast<sockaddr_in6&>(prefix).sin6_addr;
    // Zeroes the low 64 bits: 2001:db8:1:2:aaaa:bbbb:cccc:dddd becomes "2001:db8:1:2::/64".
    std::fill(bytes.s6_addr + 8, bytes.s6_addr + 16, 0);
    return AddressText(prefix) + "/64";
}

std::string AddressOrigin(const std::string& address)
{
    sockaddr_storage parsed{};
    // IPv6 is tried first; text that parses as neither family comes back unchanged, so it still
    // groups with itself.
    if (inet_pton(AF_INET6, address.c_str(), &reinterpret_cast<sockaddr_in6&>(parsed).sin6_addr) == 1)
        parsed.ss_family = AF_INET6;
    else if (inet_pton(AF_INET, address.c_str(), &reinterpret_cast<sockaddr_in&>(parsed).sin_addr) == 1)
        parsed.ss_family = AF_INET;
    else
        return address;
    return AddressOrigin(parsed);
}

bool IsUnspecifiedAddress(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr == htonl(INADDR_ANY);
    return address.ss_family == AF_INET6 &&
           IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr);
}

bool ResolveListenAddress(const std::string& address, uint16_t port, sockaddr_storage& resolved,
                          socklen_t& length)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // A numeric service only, so the port string is never looked up by name.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return false;
    // Only the first result is used, and one too long for sockaddr_storage is refused rather than
    // copied.
    const bool fits = found->ai_addrlen <= sizeof resolved;
    if (fits) {
        resolved = {};
        std::memcpy(&resolved, found->ai_addr, found->ai_addrlen);
        length = found->ai_addrlen;
    }
    freeaddrinfo(found);
    return fits;
}

bool ListensOnEveryAddress(const std::string& address)
{
    sockaddr_storage resolved{};
    socklen_t length = 0;
    // The port plays no part in the check; only the resolved address is inspected.
    return ResolveListenAddress(address, 0, resolved, length) && IsUnspecifiedAddress(resolved);
}

std::vector<std::string> MachineAddresses()
{
    std::vector<std::string> addresses;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return addresses;
    for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        // Skips entries with no address or on an interface that is down.
        if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP))
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        sockaddr_storage address{};
        // Copies only the size of the family's own structure from the interface entry.
        std::memcpy(&address, entry->ifa_addr, family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
        std::string text = AddressText(address);
        // An address found on several interfaces is listed once, in the order first seen.
        if (!text.empty() && std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.push_back(std::move(text));
    }
    freeifaddrs(interfaces);
    return addresses;
}
