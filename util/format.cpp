/*
 * Formats printf-style text into narrow or wide strings with one template that walks the format.
 * run copies plain characters and turns "%%" into '%'. For each other '%', parse reads flags,
 * width, precision and size into a Conversion, taking any '*' values from the argument list, and
 * emit then picks a writer by the type letter. Each writer checks the kind of its argument,
 * renders numbers through snprintf as ASCII digits and pads text itself. A kind mismatch, a
 * missing argument or an unknown letter makes run return nullopt, which Format turns into an empty
 * string.
 */
#include "util/format.h"

#include "util/textconv.h"

#include <cstdio>
#include <optional>

namespace {

// One parsed conversion: %[flags][width][.precision][size]type.
struct Conversion {
    // Holds the printf flags other than '-' in the order written; they pass to snprintf unchanged.
    std::string flags;
    // A width of 0 means no width. A negative '*' width is stored as its magnitude with leftAlign
    // set.
    int width = 0;
    bool leftAlign = false;
    // A value of -1 means no precision was given.
    int precision = -1;
    int bits = 32;          // integer width the size prefix selects
    int textWidth = 0;      // -1 narrow (h), +1 wide (l, w), 0 the type letter decides
    char type = 0;          // an ASCII letter; 0 when the '%' is no conversion
};

// m_Next and m_Out are never reset, so each object serves a single run.
template <typename Char>
class Formatter {
public:
    Formatter(const Char* format, std::span<const FormatArgument> arguments)
        : m_Format(format), m_Arguments(arguments) {}

    std::optional<std::basic_string<Char>> run()
    {
        const Char* p = m_Format;
        while (*p) {
            if (*p != '%') {
                m_Out += *p++;
                continue;
            }
            ++p;
            if (*p == '%') {
                m_Out += *p++;
                continue;
            }
            // These two values let a '%' that turns out to be text undo everything parse consumed.
            const Char* afterPercent = p;
            const size_t nextArgument = m_Next;
            Conversion conversion;
            if (!parse(p, conversion))
                return std::nullopt;
            if (conversion.type == 0) {
                // No conversion letter follows ("1%的损耗"): the '%' is text,
                // and so is everything behind it.
                m_Out += Char('%');
                // Parsing resumes just after the '%', so the characters parse had consumed are
                // copied as plain text. Any argument taken for '*' is handed back to the next
                // conversion.
                p = afterPercent;
                m_Next = nextArgument;
                continue;
            }
            if (!emit(conversion))
                return std::nullopt;
        }
        // Arguments beyond the last conversion are ignored, as by printf.
        return m_Out;
    }

private:
    const FormatArgument* nextArgument()
    {
        // Returns null once the list is used up. Every caller treats null as an error, which is
        // how too few arguments are caught.
        return m_Next < m_Arguments.size() ? &m_Arguments[m_Next++] : nullptr;
    }

    std::optional<int> integerArgument()
    {
        const FormatArgument* argument = nextArgument();
        if (!argument || (argument->kind() != FormatArgument::Kind::Signed && argument->kind() != FormatArgument::Kind::Unsigned))
            return std::nullopt;
        // Only the low 32 bits count: a signed -3 stays -3, and a 64-bit 0x100000005 gives 5.
        return static_cast<int>(static_cast<int32_t>(argument->integer()));
    }

    static bool isDigit(Char c) { return c >= '0' && c <= '9'; }

    bool parse(const Char*& p, Conversion& conversion)
    {
        // '0' counts as a flag only before the first width digit, so "%05d" has flag "0" and width
        // 5, while in "%10d" the 0 belongs to the width.
        for (; *p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0'; ++p) {
            if (*p == '-')
                conversion.leftAlign = true;
            else
                conversion.flags += static_cast<char>(*p);
        }
        if (*p == '*') {
            ++p;
            std::optional<int> width = integerArgument();
            if (!width)
                return false;
            if (*width < 0) {
                conversion.leftAlign = true;
                // As in printf, a '*' value of -6 acts like "%-6".
                conversion.width = -*width;
            } else {
                conversion.width = *width;
            }
        } else {
            for (; isDigit(*p); ++p)
                conversion.width = conversion.width * 10 + (*p - '0');
        }
        if (*p == '.') {
            ++p;
            // A '.' followed by no digits gives precision 0, so "%.f" prints no fraction.
            conversion.precision = 0;
            if (*p == '*') {
                ++p;
                std::optional<int> precision = integerArgument();
                if (!precision)
                    return false;
                // A negative '*' precision counts as no precision at all.
                conversion.precision = *precision < 0 ? -1 : *precision;
            } else {
                for (; isDigit(*p); ++p)
                    conversion.precision = conversion.precision * 10 + (*p - '0');
            }
        }
        parseSize(p, conversion);
        // A format that ends inside a conversion, such as "%5" at the end, is a formatting error
        // rather than text.
        if (!*p)
            return false;
        // The whole character is compared: in a wide format '入' (U+5165) is
        // no 'e', though its low byte is. Only an ASCII letter is taken as a
        // conversion (an unknown one is a formatting error).
        if (!isAsciiLetter(*p))
            return true;
        conversion.type = static_cast<char>(*p++);
        return true;
    }

    static bool isAsciiLetter(Char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    static bool startsWith(const Char* p, const char* text)
    {
        // A character is compared to ASCII only when all earlier ones matched, and the format's
        // terminator fails against any remaining letter, so the scan never reads past the end.
        for (; *text; ++p, ++text) {
            if (*p != *text)
                return false;
        }
        return true;
    }

    static void parseSize(const Char*& p, Conversion& conversion)
    {
        // Longer prefixes are tested first: "I64" and "I32" before a lone 'I', "hh" before 'h',
        // and "ll" before 'l'. 'l' and 'w' keep 32 bits and only mark wide text, and 'L' is
        // skipped with no effect.
        if (startsWith(p, "I64")) {
            p += 3;
            conversion.bits = 64;
        } else if (startsWith(p, "I32")) {
            p += 3;
            conversion.bits = 32;
        } else if (startsWith(p, "hh")) {
            p += 2;
            conversion.bits = 8;
            conversion.textWidth = -1;
        } else if (startsWith(p, "ll")) {
            p += 2;
            conversion.bits = 64;
        } else if (*p == 'I' || *p == 'z' || *p == 'j' || *p == 't') {
            ++p;
            conversion.bits = 64;
        } else if (*p == 'h') {
            ++p;
            conversion.bits = 16;
            conversion.textWidth = -1;
        } else if (*p == 'l' || *p == 'w') {
            ++p;
            conversion.textWidth = 1;
        } else if (*p == 'L') {
            ++p;
        }
    }

    bool emit(const Conversion& conversion)
    {
        switch (conversion.type) {
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
            return emitInteger(conversion);
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
            return emitFloating(conversion);
        case 's': case 'S':
            return emitText(conversion);
        case 'c': case 'C':
            return emitCharacter(conversion);
        case 'p':
            return emitPointer(conversion);
        // Any other letter, 'n' included, fails the whole call.
        default:
            return false;
        }
    }

    // printf renders the digits of numbers; they are ASCII in either width.
    template <typename... Values>
    void appendPrintf(const std::string& printfFormat, Values... values)
    {
        // The first call only measures. A negative result or an empty rendering appends nothing.
        int size = std::snprintf(nullptr, 0, printfFormat.c_str(), values...);
        if (size <= 0)
            return;
        // One extra byte makes room for the terminator that snprintf writes; the resize drops it
        // again.
        std::string text(static_cast<size_t>(size) + 1, '\0');
        std::snprintf(text.data(), text.size(), printfFormat.c_str(), values...);
        text.resize(static_cast<size_t>(size));
        // Each ASCII byte becomes one Char, which widens the digits for a wide format.
        m_Out.append(text.begin(), text.end());
    }

    std::string printfFormat(const Conversion& conversion, const char* size, char type) const
    {
        // Rebuilds the conversion for snprintf with every '*' already resolved to a number. For
        // example, flag "+", width 5 and type d give "%+5lld".
        std::string result = "%";
        if (conversion.leftAlign)
            result += '-';
        result += conversion.flags;
        if (conversion.width > 0)
            result += std::to_string(conversion.width);
        if (conversion.precision >= 0)
            result += "." + std::to_string(conversion.precision);
        return result + size + type;
    }

    bool emitInteger(const Conversion& conversion)
    {
        const FormatArgument* argument = nextArgument();
        // Integer conversions accept Signed, Unsigned and Pointer arguments.
        if (!argument || argument->kind() == FormatArgument::Kind::Floating
            || argument->kind() == FormatArgument::Kind::NarrowText || argument->kind() == FormatArgument::Kind::WideText)
            return false;
        uint64_t bits = argument->integer();
        if (conversion.bits < 64)
            bits &= (uint64_t{1} << conversion.bits) - 1;
        if (conversion.type == 'd' || conversion.type == 'i') {
            int64_t value = static_cast<int64_t>(bits);
            // A set top bit within the chosen size makes the value negative: "%hhd" of 200 prints
            // 200 - 256 = -56.
            if (conversion.bits < 64 && (bits >> (conversion.bits - 1)) & 1)
                value = static_cast<int64_t>(bits) - (int64_t{1} << conversion.bits);
            appendPrintf(printfFormat(conversion, "ll", conversion.type), static_cast<long long>(value));
        } else {
            // Unsigned conversions print the masked bits: "%x" of -1 at the default 32 bits gives
            // ffffffff.
            appendPrintf(printfFormat(conversion, "ll", conversion.type), static_cast<unsigned long long>(bits));
        }
        return true;
    }

    bool emitFloating(const Conversion& conversion)
    {
        const FormatArgument* argument = nextArgument();
        if (!argument || argument->kind() != FormatArgument::Kind::Floating)
            return false;
        // The value is passed as a double with no size prefix, so an 'L' read by parseSize has no
        // effect here.
        appendPrintf(printfFormat(conversion, "", conversion.type), argument->floating());
        return true;
    }

    bool emitPointer(const Conversion& conversion)
    {
        const FormatArgument* argument = nextArgument();
        if (!argument || (argument->kind() != FormatArgument::Kind::Pointer && argument->kind() != FormatArgument::Kind::Unsigned
                          && argument->kind() != FormatArgument::Kind::Signed))
            return false;
        // As on Windows: all the pointer's hex digits, upper case, no "0x".
        std::string digits(2 * sizeof(void*) + 1, '\0');
        // Zero-pads to twice sizeof(void*) digits, which is 16 when pointers are 8 bytes. Of the
        // conversion's settings, only width and alignment apply, through appendPadded.
        std::snprintf(digits.data(), digits.size(), "%0*llX", static_cast<int>(2 * sizeof(void*)),
                      static_cast<unsigned long long>(argument->integer()));
        digits.resize(2 * sizeof(void*));
        appendPadded(std::basic_string<Char>(digits.begin(), digits.end()), conversion);
        return true;
    }

    void appendPadded(const std::basic_string<Char>& text, const Conversion& conversion)
    {
        // Width counts Char units. In a narrow format, a character that takes three UTF-8 bytes
        // therefore counts as three.
        size_t padding = conversion.width > 0 && text.size() < static_cast<size_t>(conversion.width)
            ? conversion.width - text.size() : 0;
        if (!conversion.leftAlign)
            m_Out.append(padding, Char(' '));
        m_Out += text;
        if (conversion.leftAlign)
            m_Out.append(padding, Char(' '));
    }

    static std::basic_string<Char> toFormatWidth(const FormatArgument& argument)
    {
        if constexpr (sizeof(Char) == 1) {
            if (argument.kind() == FormatArgument::Kind::NarrowText)
                return std::string(argument.narrow());
            return WideToUtf8(std::wstring(argument.wide()));
        } else {
            if (argument.kind() == FormatArgument::Kind::WideText)
                return std::wstring(argument.wide());
            return Utf8ToWide(std::string(argument.narrow()));
        }
    }

    bool emitText(const Conversion& conversion)
    {
        const FormatArgument* argument = nextArgument();
        if (!argument || (argument->kind() != FormatArgument::Kind::NarrowText && argument->kind() != FormatArgument::Kind::WideText))
            return false;
        std::basic_string<Char> text;
        // The "(null)" text is cut by precision and padded by width like any other text.
        if (argument->isNull()) {
            const char null[] = "(null)";
            text.assign(null, null + 6);
        } else {
            text = toFormatWidth(*argument);
        }
        if (conversion.precision >= 0 && text.size() > static_cast<size_t>(conversion.precision))
            text.resize(conversion.precision);
        appendPadded(text, conversion);
        return true;
    }

    bool emitCharacter(const Conversion& conversion)
    {
        const FormatArgument* argument = nextArgument();
        if (!argument || (argument->kind() != FormatArgument::Kind::Signed && argument->kind() != FormatArgument::Kind::Unsigned))
            return false;
        // %c is a character of the format's width, %C (or h / l) of the other.
        bool wideCharacter = conversion.textWidth != 0 ? conversion.textWidth > 0 : (conversion.type == 'C') != (sizeof(Char) > 1);
        // A narrow character keeps only the low byte, so 0x141 becomes 0x41, 'A'.
        uint32_t code = wideCharacter ? static_cast<uint32_t>(argument->integer()) : static_cast<uint8_t>(argument->integer());
        std::basic_string<Char> text;
        if constexpr (sizeof(Char) == 1) {
            if (wideCharacter)
                text = WideToUtf8(std::wstring(1, static_cast<wchar_t>(code)));
            else
                text = std::string(1, static_cast<char>(code));
        } else {
            if (wideCharacter)
                text = std::wstring(1, static_cast<wchar_t>(code));
            else
                text = Utf8ToWide(std::string(1, static_cast<char>(code)));
        }
        // A zero character always becomes one NUL Char, whatever the conversion produced, so the
        // result carries an embedded zero.
        if (code == 0)
            text.assign(1, Char(0));
        appendPadded(text, conversion);
        return true;
    }

    const Char* m_Format;
    std::span<const FormatArgument> m_Arguments;
    // Index of the next unused argument; only nextArgument advances it.
    size_t m_Next = 0;
    std::basic_string<Char> m_Out;
};

template <typename Char>
std::basic_string<Char> Format(const Char* format, std::span<const FormatArgument> arguments)
{
    // A null or empty format returns at once and consumes no arguments.
    if (!format || !*format)
        return {};
    // On any error, the partial output is discarded.
    return Formatter<Char>(format, arguments).run().value_or(std::basic_string<Char>());
}

}  // namespace

std::string FormatStringFrom(const char* format, std::span<const FormatArgument> arguments)
{
    return Format(format, arguments);
}

std::wstring FormatStringWFrom(const wchar_t* format, std::span<const FormatArgument> arguments)
{
    return Format(format, arguments);
}
