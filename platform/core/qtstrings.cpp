/*
 * Converts between std::wstring, UTF-8 std::string and QString: wide input is encoded to UTF-16 by
 * hand, one code point at a time, and the other directions go through Qt's own conversions.
 */
#include "platform/core/qtstrings.h"

#include <QByteArray>

QString ToQString(const std::wstring& text)
{
    // Converted by hand: QString::fromStdWString lets surrogates and values
    // past U+10FFFF through as broken UTF-16.
    QString result;
    // Reserves one unit per code point; code points above U+FFFF take two units and grow the
    // string.
    result.reserve(static_cast<qsizetype>(text.size()));
    for (const wchar_t unit : text) {
        char32_t codePoint = static_cast<char32_t>(unit);
        // For example, 0xD800 or 0x110000 becomes U+FFFD, while 0x1F600 passes and is split below
        // into 0xD83D, 0xDE00.
        if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            codePoint = QChar::ReplacementCharacter;
        if (QChar::requiresSurrogates(codePoint)) {
            result.append(QChar(QChar::highSurrogate(codePoint)));
            result.append(QChar(QChar::lowSurrogate(codePoint)));
        } else {
            result.append(QChar(static_cast<char16_t>(codePoint)));
        }
    }
    return result;
}

QString ToQString(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::wstring FromQString(const QString& text)
{
    return text.toStdWString();
}

std::string Utf8FromQString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}
