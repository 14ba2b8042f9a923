#pragma once
// Text helpers of the pages the client builds from templates: outside text
// made safe for HTML, and the first script of a template cut out.
//
//   EscapeHtml          & < > " ' as character references, so a player's
//                       name, a list title or a cell shows as typed and can
//                       never open markup or form a template marker
//   RemoveFirstScript   the part from the first "<script>" to the end of the
//                       first "</script>" removed; unchanged when either tag
//                       is missing or the end tag does not lie after the start
//   IsWebAddress        an "http://" or "https://" address (any case)
//   AddressForLog       an address without its query and fragment, as logs
//                       write it: a query may carry a password (the forum
//                       page's does)
//
// Pure functions.

#include <string>

std::wstring EscapeHtml(const std::wstring& text);
std::wstring RemoveFirstScript(const std::wstring& text);
bool IsWebAddress(const std::wstring& url);
std::wstring AddressForLog(const std::wstring& url);
