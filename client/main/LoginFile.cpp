/*
 * Reads a JSON login file into a LoginFileContent. ReadLoginText loads the bytes and turns them
 * into UTF-8 text; a byte-order mark, UTF-8 validity or the ANSI code page decides how the bytes
 * are decoded. ParseLoginFile then takes the account, password, host, game area, remember flag and
 * port from the root object. It marks the content usable only when both account and password are
 * non-empty and fit LoginTextLimit.
 */
#include "client/main/LoginFile.h"

#include "qnp/json_helpers.h"
#include "util/files.h"
#include "util/textconv.h"
#include "util/textfile.h"

#include <cstdint>
#include <optional>

namespace {

// Strict UTF-8 check. It rejects stray continuation bytes, truncated sequences, overlong forms
// such as C0 80, values above 0x10FFFF and surrogate code points.
bool IsValidUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        // The smallest code point each sequence length may encode, indexed by length.
        const uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < lowest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

bool StartsWithMark(const std::string& bytes)
{
    // Checks the UTF-8, UTF-16 little- and big-endian and UTF-32 big-endian marks. The last mark
    // is built with an explicit length because it starts with NUL bytes.
    return bytes.rfind("\xEF\xBB\xBF", 0) == 0 || bytes.rfind("\xFF\xFE", 0) == 0 ||
           bytes.rfind("\xFE\xFF", 0) == 0 || bytes.rfind(std::string("\0\0\xFE\xFF", 4), 0) == 0;
}

bool IsLoginText(const std::string& text)
{
    return !text.empty() && text.size() <= LoginTextLimit;
}

}  // namespace

LoginFileContent ParseLoginFile(const std::string& utf8Text)
{
    LoginFileContent content;
    Json::Value root;
    // Unparsable text or a non-object root leaves every field at its default, so the content is
    // not usable.
    if (!qnp::ParseJson(utf8Text, root) || !root.isObject())
        return content;
    content.m_UserName = qnp::JsonString(root, "username");
    content.m_Password = qnp::JsonString(root, "password");
    content.m_Host = qnp::JsonString(root, "ip");
    content.m_GameArea = qnp::JsonString(root, "gamearea");
    content.m_RememberPwd = qnp::JsonBool(root, "rememberpassword");
    const int64_t port = qnp::JsonInt64(root, "port", 0);
    // A missing or out-of-range port becomes 0; for example, 29 or 70000 both give 0.
    content.m_Port = port >= LoginFileLowestPort && port <= LoginFileHighestPort ? static_cast<int>(port) : 0;
    // Lengths are counted in UTF-8 bytes. A text over the limit makes the file unusable rather
    // than being cut.
    content.m_Usable = IsLoginText(content.m_UserName) && IsLoginText(content.m_Password);
    return content;
}

std::string ReadLoginText(const std::wstring& path)
{
    const std::optional<std::string> bytes = ReadWholeFile(NativePath(path));
    if (!bytes)
        return {};
    // A byte-order mark decides. Without one, JSON's own encoding, UTF-8,
    // when the bytes are UTF-8; the ANSI code page otherwise.
    if (StartsWithMark(*bytes))
        return WideToUtf8(ReadTextFile(path, kTextDetect));
    if (IsValidUtf8(*bytes))
        return bytes->substr(0, bytes->find('\0'));
    return WideToUtf8(ReadTextFile(path, kTextAnsi));
}

LoginFileContent ReadLoginFile(const std::wstring& path)
{
    return ParseLoginFile(ReadLoginText(path));
}
