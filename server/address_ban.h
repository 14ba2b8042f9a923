#pragma once
// What an address ban names, read from the text an administrator typed, and
// the one text it is kept under.
//
// A ban names one address or one prefix (an address, "/" and the length in
// bits):
//   - an IPv4 address in dotted decimal; an octet may have leading zeros and
//     is read as decimal all the same ("127.000.057.004" is 127.0.57.4, never
//     octal);
//   - an IPv6 address in any form inet_pton reads (upper or lower case,
//     leading zeros, compressed or not, a dotted IPv4 tail, which may also
//     have leading zeros);
//   - an IPv4 address mapped into IPv6 ("::ffff:127.0.57.1") names the IPv4
//     address, as the server writes such a peer (socket_addresses.h); a
//     mapped prefix /104 to /128 names the IPv4 prefix /8 to /32;
//   - prefixes of IPv4 from /8 to /32 and of IPv6 from /16 to /128. Shorter
//     ones would shut out a large share of the Internet by one typing slip.
// Refused, each with the reason: an empty text, a text with a blank or
// other space in it (also at its start or end: a ban is never trimmed into
// meaning something else), a text that is no address, a prefix length that
// is no number or out of range, and a prefix with bits set past its length
// (which could mean the one address or the prefix it lies in; the refusal
// names both as they are to be typed). A ban is never widened or narrowed
// silently.
//
// The one text of a ban is the server's own writing: an address as
// AddressText writes it, a prefix as its first address so written with
// "/N" (so an IPv6 /64 is written as the origin of its addresses), and a
// prefix of the whole address (/32, /128) as the address alone. A peer is
// banned when its address cut to the length of some ban has that ban's text
// (account_store.h).

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct AddressPrefix {
    int family = 0;                   // AF_INET or AF_INET6
    unsigned length = 0;              // bits that count, up to FullLength(family)
    std::array<uint8_t, 16> bytes{};  // an IPv4 address in the first four
};

// 32 for AF_INET, 128 for AF_INET6.
unsigned FullLength(int family);

// The address or prefix that text names as a ban, or nullopt with refusal
// set to why it names none (a sentence without the program's name).
std::optional<AddressPrefix> ParseAddressBan(const std::string& text, std::string& refusal);

// A peer's address (as the server writes it, or in any form a ban may take)
// as a prefix of its full length; nullopt when text is no address.
std::optional<AddressPrefix> ParsePeerAddress(const std::string& text);

// prefix cut to its first length bits (length at most prefix.length).
AddressPrefix CutTo(const AddressPrefix& prefix, unsigned length);

// The one text of prefix (see above).
std::string AddressPrefixText(const AddressPrefix& prefix);
