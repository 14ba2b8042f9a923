// The origin each peer address counts as for the bounds per address: an
// IPv4 address, mapped or not, is its own; an IPv6 address counts by its /64.
#include <gtest/gtest.h>

#include <netdb.h>

#include <cstring>
#include <string>
#include <vector>

#include "server/socket_addresses.h"

namespace {

// The socket address of numeric text, as accept gives it.
sockaddr_storage SocketAddress(const std::string& text)
{
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    sockaddr_storage address{};
    if (getaddrinfo(text.c_str(), nullptr, &hints, &found) == 0 && found) {
        std::memcpy(&address, found->ai_addr, found->ai_addrlen);
        freeaddrinfo(found);
    }
    return address;
}

}  // namespace

TEST(AddressOrigin, IPv4IsItsOwnOriginAndIPv6CountsByItsSlash64)
{
    struct Case {
        const char* name;
        const char* address;
        const char* text;    // what the logs and the administrator see
        const char* origin;  // what the bounds per address count
    };
    const std::vector<Case> cases = {
        {"IPv4", "192.0.2.7", "192.0.2.7", "192.0.2.7"},
        {"IPv4 next door", "192.0.2.8", "192.0.2.8", "192.0.2.8"},
        {"IPv4 mapped into IPv6", "::ffff:192.0.2.7", "192.0.2.7", "192.0.2.7"},
        {"IPv6", "2001:db8:1:2::1", "2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"another address of that /64", "2001:db8:1:2:a8f3:11ff:fe00:77", "2001:db8:1:2:a8f3:11ff:fe00:77",
         "2001:db8:1:2::/64"},
        {"the last address of that /64", "2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2:ffff:ffff:ffff:ffff",
         "2001:db8:1:2::/64"},
        {"the next /64", "2001:db8:1:3::1", "2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"full form of one address", "2001:0db8:0001:0002:0000:0000:0000:0001", "2001:db8:1:2::1",
         "2001:db8:1:2::/64"},
        {"upper case of one address", "2001:DB8:1:2::1", "2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"zero groups in the prefix", "2001:db8::5", "2001:db8::5", "2001:db8::/64"},
        {"loopback", "::1", "::1", "::/64"},
        {"link-local", "fe80::1:2", "fe80::1:2", "fe80::/64"},
    };
    for (const Case& c : cases) {
        const sockaddr_storage address = SocketAddress(c.address);
        ASSERT_NE(address.ss_family, 0) << c.name;
        EXPECT_EQ(AddressText(address), c.text) << c.name;
        EXPECT_EQ(AddressOrigin(address), c.origin) << c.name;
        // The desk keys on the origin of the text it is given: the same.
        EXPECT_EQ(AddressOrigin(std::string(c.address)), c.origin) << c.name << " as text";
        EXPECT_EQ(AddressOrigin(AddressText(address)), c.origin) << c.name << " as the session's text";
    }
}

TEST(AddressOrigin, TextThatIsNoAddressIsItsOwnOrigin)
{
    // An origin's own text is one: a ban of it matches it as it is.
    for (const std::string text : {"2001:db8:1:2::/64", "not an address", ""})
        EXPECT_EQ(AddressOrigin(text), text);
}
