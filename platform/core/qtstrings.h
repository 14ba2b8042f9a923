#pragma once
// The one pair of conversions between the program's text and QString, used
// only where text crosses into or out of Qt. Wide text holds code points
// (wchar_t is 32-bit); narrow text is UTF-8.
//
// Text that is not valid on the way in (UTF-8 decoding errors, surrogates or
// values above U+10FFFF in wide text) becomes U+FFFD; so does an unpaired
// surrogate in a QString on the way out.

#include <QString>

#include <string>

QString ToQString(const std::wstring& text);
QString ToQString(const std::string& utf8);
std::wstring FromQString(const QString& text);
std::string Utf8FromQString(const QString& text);
