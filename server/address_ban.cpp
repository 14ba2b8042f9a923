/*
 * Turns the text an administrator typed for an address ban into an AddressPrefix, or a refusal
 * sentence, and writes back the single text that ban is stored under. ParseAddressBan checks in a
 * fixed order: empty, whitespace, the address before the first '/', the prefix length for the
 * family, then bits set past that length, found by comparing with CutTo. ParseAddress reads the
 * address part for both bans and peers. Unmapped turns an IPv4-mapped IPv6 address into plain IPv4
 * before anything is returned. CutTo and AddressPrefixText together produce the key a peer cut to
 * a ban's length is compared with.
 */
#include "server/address_ban.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "qnp/log.h"

namespace {

// Shortest accepted prefixes; for an IPv4-mapped IPv6 address the floor becomes 96 + 8 = 104.
constexpr unsigned SHORTEST_IPV4_BAN = 8;
constexpr unsigned SHORTEST_IPV6_BAN = 16;
// ::ffff:0:0/96, the IPv6 prefix that IPv4 addresses are mapped into.
constexpr unsigned MAPPED_LENGTH = 96;
// Byte offset of the IPv4 part inside a mapped IPv6 address: 96 bits / 8 = 12, so bytes 12 to 15.
constexpr size_t MAPPED_IPV4_AT = 12;

// Quoted in refusals so the administrator sees the accepted shapes.
const char* const BAN_FORMS = "192.0.2.7, 192.0.2.0/24, 2001:db8::7, 2001:db8::/48";

// Dotted decimal: four octets of one to three decimal digits each, read as
// decimal whatever zeros lead them.
bool ParseDottedIpv4(const std::string& text, uint8_t* bytes)
{
    // at walks the text; every octet after the first must be preceded by a '.', and a missing dot
    // or the end of text refuses.
    size_t at = 0;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0 && (at >= text.size() || text[at++] != '.'))
            return false;
        unsigned value = 0;
        size_t digits = 0;
        for (; at < text.size() && digits < 3 && text[at] >= '0' && text[at] <= '9'; ++at, ++digits)
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
        // Three digits give at most 999, so value cannot overflow before this range check.
        if (digits == 0 || value > 255)
            return false;
        bytes[octet] = static_cast<uint8_t>(value);
    }
    return at == text.size();
}

bool IsMapped(const AddressPrefix& address)
{
    if (address.family != AF_INET6)
        return false;
    in6_addr bytes;
    // The macro takes an in6_addr, so the 16 bytes are copied into one first.
    std::memcpy(&bytes, address.bytes.data(), sizeof bytes);
    return IN6_IS_ADDR_V4MAPPED(&bytes);
}

// text as an address of its full length. An IPv4 address mapped into IPv6
// stays IPv6 here (see Unmapped).
std::optional<AddressPrefix> ParseAddress(const std::string& text)
{
    // c_str() would end an embedded NUL's text early for inet_pton, so such text is refused rather
    // than read as its leading part.
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    AddressPrefix address;
    // The family is chosen by the last colon: none means dotted IPv4, and a dotted IPv6 tail can
    // only follow the last colon.
    const size_t lastColon = text.rfind(':');
    if (lastColon == std::string::npos) {
        if (!ParseDottedIpv4(text, address.bytes.data()))
            return std::nullopt;
        address.family = AF_INET;
        address.length = FullLength(AF_INET);
        return address;
    }
    // inet_pton reads an IPv4 tail only without leading zeros: it is given
    // the tail as inet_ntop writes it.
    std::string ipv6 = text;
    if (text.find('.', lastColon) != std::string::npos) {
        uint8_t tail[4] = {};
        char dotted[INET_ADDRSTRLEN] = {};
        if (!ParseDottedIpv4(text.substr(lastColon + 1), tail) || !inet_ntop(AF_INET, tail, dotted, sizeof dotted))
            return std::nullopt;
        ipv6 = text.substr(0, lastColon + 1) + dotted;
    }
    if (inet_pton(AF_INET6, ipv6.c_str(), address.bytes.data()) != 1)
        return std::nullopt;
    address.family = AF_INET6;
    address.length = FullLength(AF_INET6);
    return address;
}

// A prefix within ::ffff:0:0/96 as the IPv4 prefix it is (length from 96 on).
AddressPrefix Unmapped(const AddressPrefix& prefix)
{
    // Non-mapped addresses and mapped prefixes shorter than /96 come back unchanged.
    if (!IsMapped(prefix) || prefix.length < MAPPED_LENGTH)
        return prefix;
    AddressPrefix ipv4;
    ipv4.family = AF_INET;
    ipv4.length = prefix.length - MAPPED_LENGTH;
    // Bytes 4 to 15 of the IPv4 result keep their zero default.
    std::copy_n(prefix.bytes.begin() + MAPPED_IPV4_AT, 4, ipv4.bytes.begin());
    return ipv4;
}

std::optional<unsigned> ParsePrefixLength(const std::string& text)
{
    // Only one to three digits are accepted, so the length cannot overflow; its range is checked
    // by the caller.
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    unsigned length = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        length = length * 10 + static_cast<unsigned>(c - '0');
    }
    return length;
}

std::string Quoted(const std::string& text)
{
    return "\"" + LogText(text) + "\"";
}

}  // namespace

// Any family other than AF_INET, including 0, gives 128.
unsigned FullLength(int family)
{
    return family == AF_INET ? 32 : 128;
}

std::optional<AddressPrefix> ParseAddressBan(const std::string& text, std::string& refusal)
{
    if (text.empty()) {
        refusal = "no address given (forms: " + std::string(BAN_FORMS) + ")";
        return std::nullopt;
    }
    // Space and '\t' through '\r' (tab, line feed, vertical tab, form feed, carriage return)
    // anywhere refuse the text; nothing is trimmed.
    if (std::any_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); })) {
        refusal = Quoted(text) + " has a blank in it: an address or prefix has none";
        return std::nullopt;
    }
    // Only the first '/' splits; with none, substr takes the whole text. A second '/' lands in the
    // length text and fails its digit check.
    const size_t slash = text.find('/');
    std::optional<AddressPrefix> address = ParseAddress(text.substr(0, slash));
    if (!address) {
        refusal = Quoted(text) + " is no IPv4 or IPv6 address or prefix (forms: " + BAN_FORMS + ")";
        return std::nullopt;
    }
    // Without a length the ban is the single address, with a mapped address returned as IPv4.
    if (slash == std::string::npos)
        return Unmapped(*address);

    const std::optional<unsigned> length = ParsePrefixLength(text.substr(slash + 1));
    if (!length) {
        refusal = Quoted(text) + " has no prefix length after \"/\" (forms: " + BAN_FORMS + ")";
        return std::nullopt;
    }
    // address->length is 128 for any IPv6 address, so a mapped prefix must lie between /104 and
    // /128.
    const bool mapped = IsMapped(*address);
    const unsigned shortest =
        address->family == AF_INET ? SHORTEST_IPV4_BAN : mapped ? MAPPED_LENGTH + SHORTEST_IPV4_BAN : SHORTEST_IPV6_BAN;
    if (*length < shortest || *length > address->length) {
        refusal = Quoted(text) + ": " +
                  (address->family == AF_INET ? "an IPv4 prefix is /8 to /32"
                   : mapped ? "an IPv4 address mapped into IPv6 takes /104 to /128 (the IPv4 /8 to /32)"
                            : "an IPv6 prefix is /16 to /128");
        return std::nullopt;
    }
    AddressPrefix prefix = *address;
    prefix.length = *length;
    const AddressPrefix cut = CutTo(prefix, *length);
    if (cut.bytes != prefix.bytes) {
        refusal = Quoted(text) + " has bits set past its /" + std::to_string(*length) + ": give " +
                  AddressPrefixText(Unmapped(cut)) + " for the prefix it lies in, or " +
                  AddressPrefixText(Unmapped(*address)) + " for the one address";
        return std::nullopt;
    }
    // A mapped prefix is returned as the IPv4 prefix it covers.
    return Unmapped(prefix);
}

// Peer text gets none of the ban checks: any text ParseAddress reads becomes a full-length prefix,
// IPv4 when mapped.
std::optional<AddressPrefix> ParsePeerAddress(const std::string& text)
{
    std::optional<AddressPrefix> address = ParseAddress(text);
    if (address)
        *address = Unmapped(*address);
    return address;
}

// Bytes wholly past length are zeroed, a byte straddling it keeps its top (length - first) bits,
// and bytes before it are untouched. Example length 20: byte 2 gets 0xFF << 4, truncated to 0xF0,
// and for IPv4 bytes 3 to 15 become 0.
AddressPrefix CutTo(const AddressPrefix& prefix, unsigned length)
{
    AddressPrefix cut = prefix;
    cut.length = length;
    for (unsigned byte = 0; byte < cut.bytes.size(); ++byte) {
        const unsigned first = byte * 8;
        if (first >= length)
            cut.bytes[byte] = 0;
        else if (length - first < 8)
            cut.bytes[byte] &= static_cast<uint8_t>(0xFF << (8 - (length - first)));
    }
    return cut;
}

std::string AddressPrefixText(const AddressPrefix& prefix)
{
    char text[INET6_ADDRSTRLEN] = {};
    // inet_ntop fails for a family it does not know, such as 0, giving an empty text.
    if (!inet_ntop(prefix.family, prefix.bytes.data(), text, sizeof text))
        return {};
    // A full-length prefix is written as the bare address, so "/32" and "/128" never appear in a
    // stored text.
    if (prefix.length == FullLength(prefix.family))
        return text;
    return text + ("/" + std::to_string(prefix.length));
}
