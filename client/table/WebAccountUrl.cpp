/*
 * Builds the forum's auto-login address from a configured https address and the account's uid and
 * password. Both values are percent-encoded so they stay inside their query values.
 */
#include "client/table/WebAccountUrl.h"

#include "util/textconv.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::string_view SecureScheme = "https://";

bool IsUnreserved(unsigned char c)
{
    // The byte arrives as unsigned char, as std::isalnum requires for values above 0x7F.
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool StartsWithNoCase(const std::string& text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

}  // namespace

std::string PercentEncode(const std::string& text)
{
    // Each byte is split into its high and low nibble: a space (0x20) becomes "%20", and the UTF-8
    // byte 0xE4 becomes "%E4".
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            encoded += ch;
        } else {
            encoded += '%';
            encoded += Hex[c >> 4];
            encoded += Hex[c & 0x0F];
        }
    }
    return encoded;
}

std::optional<std::wstring> BuildWebAccountUrl(const std::string& address, int forumUid,
                                               const std::string& forumPassword)
{
    // The scheme matches in any letter case, and the result keeps the address's own spelling of it
    // through substr.
    if (!StartsWithNoCase(address, SecureScheme))
        return std::nullopt;
    std::string host = address.substr(SecureScheme.size());
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    // A host: something before any path, query or fragment, and no space.
    if (host.empty() || host.front() == '/' || host.front() == '?' || host.front() == '#' ||
        host.find_first_of(" \t\r\n") != std::string::npos)
        return std::nullopt;
    return Utf8ToWide(address.substr(0, SecureScheme.size()) + host + "/user-login.htm?un=" + PercentEncode(std::to_string(forumUid)) +
                      "&pw=" + PercentEncode(forumPassword) + "&ac=auto");
}
