/*
 * Converts between wide text, UTF-8 and the ANSI code page. UTF-8 is encoded and decoded here,
 * with each sequence checked against its lead byte. ANSI goes through iconv, with a callback that
 * writes a replacement for input that cannot be converted. CutUtf8 shortens UTF-8 by bytes without
 * splitting a character.
 */
#include "util/textconv.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iconv.h>

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

bool IsCharacter(uint32_t code)
{
    return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

void AppendUtf8(std::string& out, uint32_t code)
{
    if (!IsCharacter(code))
        code = kReplacement;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        // U+00E9 takes the two-byte form, 0xC0 | 0x03 and 0x80 | 0x29, giving C3 A9.
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The sequence length a lead byte starts and the range its second byte must
// lie in (which rules out overlong forms, surrogates and values past
// U+10FFFF); length 0 for a byte that cannot start a sequence.
struct Utf8Lead {
    int length;
    uint8_t low;
    uint8_t high;
};

Utf8Lead ClassifyLead(uint8_t byte)
{
    // E0 needs A0 or more to rule out overlong forms, ED stops at 9F to exclude surrogates, F0
    // starts at 90 and F4 stops at 8F to stay within 10FFFF; C0, C1 and F5 upward start nothing.
    if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
    if (byte == 0xE0) return {3, 0xA0, 0xBF};
    if (byte == 0xED) return {3, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
    if (byte == 0xF0) return {4, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
    if (byte == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// Runs iconv over the whole input. On a sequence it cannot convert it calls
// onInvalid(output) and skips invalidStep input bytes; an incomplete
// sequence at the end is treated the same way and ends the conversion.
template <typename OnInvalid>
std::string Iconv(const char* to, const char* from, const char* input, size_t size, size_t invalidStep, OnInvalid onInvalid)
{
    std::string output;
    iconv_t converter = iconv_open(to, from);
    // When no converter can be opened, each invalidStep input bytes count as one invalid sequence,
    // so the output still gets one replacement per step.
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        for (size_t skipped = 0; skipped < size; skipped += invalidStep)
            onInvalid(output);
        return output;
    }
    char* in = const_cast<char*>(input);
    size_t inLeft = size;
    // The buffer allows four bytes per input byte plus slack; if it still fills, E2BIG keeps what
    // was written and the loop converts on.
    std::string chunk(4 * size + 16, '\0');
    while (inLeft > 0) {
        char* out = chunk.data();
        size_t outLeft = chunk.size();
        size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        output.append(chunk.data(), chunk.size() - outLeft);
        if (result != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        onInvalid(output);
        // EINVAL is an incomplete sequence at the end, so all remaining input is dropped after one
        // replacement; EILSEQ skips one step and goes on.
        size_t step = errno == EINVAL ? inLeft : std::min(invalidStep, inLeft);
        in += step;
        inLeft -= step;
    }
    iconv_close(converter);
    return output;
}

std::wstring UpToZero(const std::wstring& text)
{
    return text.substr(0, text.find(L'\0'));
}

}  // namespace

const char* AnsiCodePage() { return "GBK"; }

std::string WideToUtf8(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) {
        if (c == 0)
            break;
        AppendUtf8(out, static_cast<uint32_t>(c));
    }
    return out;
}

std::wstring Utf8ToWide(const std::string& text)
{
    std::wstring out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const size_t size = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
    size_t i = 0;
    while (i < size) {
        uint8_t lead = bytes[i];
        if (lead < 0x80) {
            out += static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        Utf8Lead kind = ClassifyLead(lead);
        if (kind.length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three and 0x07 for
        // four.
        uint32_t code = lead & (0xFF >> (kind.length + 1));
        int taken = 1;
        // Only the second byte uses the lead's narrower range, and later ones must be 80..BF; the
        // loop also stops at the end of the text.
        for (; taken < kind.length && i + taken < size; ++taken) {
            uint8_t next = bytes[i + taken];
            uint8_t low = taken == 1 ? kind.low : 0x80;
            uint8_t high = taken == 1 ? kind.high : 0xBF;
            if (next < low || next > high)
                break;
            code = code << 6 | (next & 0x3F);
        }
        // A broken sequence becomes one U+FFFD for its valid beginning.
        out += taken == kind.length ? static_cast<wchar_t>(code) : kReplacement;
        // Advancing by taken, not length, reads the byte that broke the sequence again: E2 82 41
        // gives U+FFFD, then 'A'.
        i += taken;
    }
    return out;
}

std::string WideToAnsi(const std::wstring& text)
{
    std::wstring whole = UpToZero(text);
    for (wchar_t& c : whole) {
        // Non-characters become '?' before conversion, the same result as a character GBK lacks.
        if (!IsCharacter(static_cast<uint32_t>(c)))
            c = L'?';
    }
    return Iconv(AnsiCodePage(), "WCHAR_T", reinterpret_cast<const char*>(whole.data()),
                 whole.size() * sizeof(wchar_t), sizeof(wchar_t), [](std::string& out) { out += '?'; });
}

std::wstring AnsiToWide(const std::string& text)
{
    std::string whole = text.substr(0, text.find('\0'));
    std::string raw = Iconv("WCHAR_T", AnsiCodePage(), whole.data(), whole.size(), 1, [](std::string& out) {
        const wchar_t replacement = kReplacement;
        out.append(reinterpret_cast<const char*>(&replacement), sizeof replacement);
    });
    // iconv wrote raw wchar_t bytes into a narrow string; they are copied into wide characters,
    // and any incomplete tail is dropped.
    std::wstring out(raw.size() / sizeof(wchar_t), L'\0');
    std::copy(raw.begin(), raw.begin() + out.size() * sizeof(wchar_t), reinterpret_cast<char*>(out.data()));
    return out;
}

std::string CutUtf8(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    size_t end = limit;
    // Step back over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}
