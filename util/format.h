#pragma once
// printf-style formatting with the Windows runtime's rules, done by our own
// formatter:
//   %d %i %u %x %X %o   32-bit by default; hh 8, h 16, l 32 (long is 32-bit
//                       there), ll / I64 / I / z / j / t 64 bits
//   %s %S %hs %ls %ws   text; in a wide format %s is wide text and %S narrow
//   %c %C %hc %lc       one character
//   %e %E %f %F %g %G %a %A, %p, %%
// Flags, width and precision (also '*') work as in printf.
//
// Each argument carries its own type, so the formatter never reads memory
// the caller did not pass: text of either width is converted to the
// format's width (narrow text is UTF-8), and a conversion that does not fit
// its argument (a number for %s, text for %d, too few arguments) or an
// unknown conversion letter (%n included) is a formatting error. A '%' that
// is followed by no letter (after its flags, width, precision and size), as
// in "1%的损耗", is written as it stands. A formatting error, a null or empty
// format, or an empty result gives an empty string.
//
// Formats are always the program's own literals; text from outside is passed
// as an argument to "%s", never as the format.

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

class FormatArgument {
public:
    enum class Kind { Signed, Unsigned, Floating, Pointer, NarrowText, WideText };

    template <std::integral T>
    FormatArgument(T value)
    {
        if constexpr (std::is_signed_v<T>) {
            m_Kind = Kind::Signed;
            m_Integer = static_cast<uint64_t>(static_cast<int64_t>(value));
        } else {
            m_Kind = Kind::Unsigned;
            m_Integer = static_cast<uint64_t>(value);
        }
    }
    template <typename T>
        requires std::is_enum_v<T>
    FormatArgument(T value) : FormatArgument(static_cast<std::underlying_type_t<T>>(value)) {}
    template <std::floating_point T>
    FormatArgument(T value) : m_Kind(Kind::Floating), m_Floating(static_cast<double>(value)) {}

    FormatArgument(const char* text) : m_Kind(Kind::NarrowText), m_Null(text == nullptr), m_Narrow(text ? text : "") {}
    FormatArgument(const std::string& text) : m_Kind(Kind::NarrowText), m_Narrow(text) {}
    FormatArgument(std::string_view text) : m_Kind(Kind::NarrowText), m_Narrow(text) {}
    FormatArgument(const wchar_t* text) : m_Kind(Kind::WideText), m_Null(text == nullptr), m_Wide(text ? text : L"") {}
    FormatArgument(const std::wstring& text) : m_Kind(Kind::WideText), m_Wide(text) {}
    FormatArgument(std::wstring_view text) : m_Kind(Kind::WideText), m_Wide(text) {}

    FormatArgument(const void* pointer) : m_Kind(Kind::Pointer), m_Integer(reinterpret_cast<uintptr_t>(pointer)) {}
    FormatArgument(std::nullptr_t) : m_Kind(Kind::Pointer) {}

    Kind kind() const { return m_Kind; }
    // The integer's bits (two's complement for a signed value); pointers too.
    uint64_t integer() const { return m_Integer; }
    double floating() const { return m_Floating; }
    // A null text pointer prints as "(null)".
    bool isNull() const { return m_Null; }
    std::string_view narrow() const { return m_Narrow; }
    std::wstring_view wide() const { return m_Wide; }

private:
    Kind m_Kind;
    bool m_Null = false;
    uint64_t m_Integer = 0;
    double m_Floating = 0;
    std::string_view m_Narrow;
    std::wstring_view m_Wide;
};

// The formatter behind FormatString and FormatStringW (and the logger).
std::string FormatStringFrom(const char* format, std::span<const FormatArgument> arguments);
std::wstring FormatStringWFrom(const wchar_t* format, std::span<const FormatArgument> arguments);

template <typename... Arguments>
std::string FormatString(const char* format, const Arguments&... arguments)
{
    const std::array<FormatArgument, sizeof...(Arguments)> list{FormatArgument(arguments)...};
    return FormatStringFrom(format, list);
}

template <typename... Arguments>
std::wstring FormatStringW(const wchar_t* format, const Arguments&... arguments)
{
    const std::array<FormatArgument, sizeof...(Arguments)> list{FormatArgument(arguments)...};
    return FormatStringWFrom(format, list);
}
