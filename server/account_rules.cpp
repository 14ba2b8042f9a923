/*
 * Checks account fields. Names, passwords, security answers, real names and phones are decoded as
 * UTF-8 and counted in characters against per-field limits and allowed sets, while e-mail
 * addresses and ID-card numbers are checked byte by byte. Text that is not valid UTF-8 or holds a
 * zero byte fails the character-counted checks, though an empty security answer passes outright.
 */
#include "server/account_rules.h"

#include <functional>

#include "util/textconv.h"

namespace {

// The characters of text, or nothing with ok false for text that is not
// valid UTF-8 or holds a zero byte.
std::wstring Characters(const std::string& text, bool& ok)
{
    ok = text.find('\0') == std::string::npos;
    if (!ok)
        return {};
    std::wstring characters = Utf8ToWide(text);
    // Invalid bytes come back as U+FFFD; only valid text converts back to itself.
    ok = WideToUtf8(characters) == text;
    return ok ? characters : std::wstring();
}

bool IsAsciiLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

bool IsAsciiDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

bool IsCjk(wchar_t c)
{
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF);
}

bool IsControl(wchar_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Every character of text passes allowed, and there are min to max of them.
bool AllOf(const std::string& text, size_t min, size_t max, const std::function<bool(wchar_t)>& allowed)
{
    bool ok = false;
    const std::wstring characters = Characters(text, ok);
    // Limits count decoded characters, not bytes: a two-character CJK name is six bytes of UTF-8
    // and passes the 2 to 10 check.
    if (!ok || characters.size() < min || characters.size() > max)
        return false;
    for (wchar_t c : characters)
        if (!allowed(c))
            return false;
    return true;
}

bool IsNameCharacter(wchar_t c)
{
    return IsAsciiLetter(c) || IsAsciiDigit(c) || IsCjk(c);
}

bool IsDomainLabel(const std::string& label)
{
    if (label.empty() || label.front() == '-' || label.back() == '-')
        return false;
    for (char c : label)
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '-')
            return false;
    return true;
}

}  // namespace

bool IsValidRegisterName(const std::string& name)
{
    if (!AllOf(name, 2, 10, IsNameCharacter))
        return false;
    // Bytes are enough here: any byte outside '0'..'9', including each byte of a CJK character,
    // shows the name is not all digits, so "12345" fails and "a1" passes.
    for (char c : name)
        if (!IsAsciiDigit(c))
            return true;
    return false;
}

bool IsValidRegisterPassword(const std::string& password)
{
    // Besides letters, digits and CJK, any ASCII character from '!' to '~' is allowed; space and
    // control characters are not.
    return AllOf(password, 6, 20, [](wchar_t c) { return IsNameCharacter(c) || (c > L' ' && c <= L'~'); });
}

bool IsValidEmail(const std::string& email)
{
    // These length limits count bytes.
    if (email.size() < 5 || email.size() > 50)
        return false;
    const size_t at = email.find('@');
    // There must be exactly one '@', and not as the first character, so the local part is never
    // empty.
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos)
        return false;
    for (size_t i = 0; i < at; ++i) {
        const char c = email[i];
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && std::string("._%+-").find(c) == std::string::npos)
            return false;
    }
    const std::string domain = email.substr(at + 1);
    size_t labels = 0;
    size_t start = 0;
    for (;;) {
        const size_t dot = domain.find('.', start);
        // A leading, doubled or trailing dot makes an empty label, which fails.
        if (!IsDomainLabel(domain.substr(start, dot == std::string::npos ? std::string::npos : dot - start)))
            return false;
        ++labels;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return labels >= 2;
}

bool IsValidSecurityAnswer(const std::string& question, const std::string& answer)
{
    // An empty answer passes without looking at the question.
    if (answer.empty())
        return true;
    const auto printable = [](wchar_t c) { return !IsControl(c); };
    return AllOf(answer, 1, 30, printable) && AllOf(question, 1, 30, printable);
}

bool IsValidRealName(const std::string& name)
{
    // U+00B7 is the middle dot; spaces are allowed only between words, as checked below.
    const auto allowed = [](wchar_t c) { return IsAsciiLetter(c) || IsCjk(c) || c == 0x00B7 || c == L' '; };
    if (!AllOf(name, 2, 20, allowed))
        return false;
    return name.front() != ' ' && name.back() != ' ' && name.find("  ") == std::string::npos;
}

bool IsValidIdCard(const std::string& number)
{
    if (number.size() != 15 && number.size() != 18)
        return false;
    for (size_t i = 0; i < number.size(); ++i) {
        const bool lastOfLong = number.size() == 18 && i == 17;
        // Only the 18th character of an 18-character number may be 'X', and only in upper case.
        if (!IsAsciiDigit(number[i]) && !(lastOfLong && number[i] == 'X'))
            return false;
    }
    return true;
}

bool IsValidPhone(const std::string& phone)
{
    // Eight to twenty ASCII digits, with no plus sign, spaces or dashes.
    return AllOf(phone, 8, 20, IsAsciiDigit);
}
