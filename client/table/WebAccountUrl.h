#pragma once
// The forum account page's address: the forum server's address (a setting,
// its own port included) followed by "/user-login.htm?un=<uid>&pw=<password>
// &ac=auto". The uid and the password are percent-encoded (every byte of
// the password's UTF-8 but letters, digits and "-._~"), so no character of
// the password can change the request. The password travels in the address:
// only an https address with a host is used, and the address is never
// logged.

#include <optional>
#include <string>

// nullopt when address is not an https address with a host.
std::optional<std::wstring> BuildWebAccountUrl(const std::string& address, int forumUid,
                                               const std::string& forumPassword);
// text with every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" as %XX.
std::string PercentEncode(const std::string& text);
