/*
 * Checks how an address is picked from a list and how names and literal addresses resolve locally.
 */
#include <gtest/gtest.h>

#include "platform/net/resolve_host.h"

namespace {

TEST(ResolveHost, AddressChosenByTheCurrentSecond)
{
    const std::vector<std::string> addresses = {"10.0.0.1", "10.0.0.2", "10.0.0.3"};
    EXPECT_EQ(ChooseAddress(addresses, 300), "10.0.0.1");
    EXPECT_EQ(ChooseAddress(addresses, 301), "10.0.0.2");
    EXPECT_EQ(ChooseAddress(addresses, 301), "10.0.0.2");  // same second, same address
    // The expected picks fit the second modulo the list size: 305 % 3 is 2, which is the third
    // address.
    EXPECT_EQ(ChooseAddress(addresses, 305), "10.0.0.3");
    EXPECT_EQ(ChooseAddress({}, 301), "");
}

TEST(ResolveHost, NamesAndAddressesResolveLocally)
{
    EXPECT_EQ(ResolveHost("localhost"), "127.0.0.1");
    EXPECT_EQ(ResolveHost("127.0.0.9"), "127.0.0.9");
    EXPECT_EQ(ResolveHost(""), "");
}

}  // namespace
