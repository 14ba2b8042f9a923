#pragma once
// The window-placement keyword of a JSON login file: its root's "align".

#include <string>

// The file is read as text in any encoding with a byte-order mark (ANSI
// without one) and parsed strictly. A missing or unparsable file, a root that
// is no object, or an "align" that is no text gives an empty keyword.
std::string ReadLoginFileAlign(const std::wstring& path);
