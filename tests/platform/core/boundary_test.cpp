// The helpers at the Qt boundary: colours, strings, bringing a window to front.

#include "platform/core/colors.h"
#include "platform/core/qtstrings.h"
#include "platform/core/window_front.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

namespace {

TEST(Colors, WindowsColourValuesBecomeOpaqueQtColours)
{
    struct Case {
        const char* name;
        uint32_t bgr;
        QColor expected;
    };
    // Values use the Windows COLORREF order: red in the low byte, then green, then blue. So
    // 0xFF123456 gives red 0x56, green 0x34 and blue 0x12, and the top byte is dropped.
    const Case cases[] = {
        {"dark blue", 0x7F0000, QColor(0, 0, 0x7F)},
        {"dark green", 0x007F00, QColor(0, 0x7F, 0)},
        {"red in the low byte", 0x0000FF, QColor(0xFF, 0, 0)},
        {"light grey", 0xBFBFBF, QColor(0xBF, 0xBF, 0xBF)},
        {"top byte ignored", 0xFF123456, QColor(0x56, 0x34, 0x12)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorFromVcl(c.bgr), c.expected) << c.name;
}

TEST(QtStrings, RoundTripsKeepEveryCodePoint)
{
    // The cases cover empty text, ASCII, Chinese in the basic plane and one character outside it,
    // so both the wide and the UTF-8 paths must handle surrogate pairs.
    const std::wstring cases[] = {
        L"",
        L"Tessoran",
        L"服务器连接失败，请检查网络连接。",
        L"\U0001F600 outside the basic plane",
    };
    for (const std::wstring& text : cases) {
        EXPECT_EQ(FromQString(ToQString(text)), text);
        const QString viaWide = ToQString(text);
        EXPECT_EQ(ToQString(Utf8FromQString(viaWide)), viaWide);
    }
    // A single code point above U+FFFF becomes a surrogate pair in the QString.
    EXPECT_EQ(ToQString(std::wstring(L"\U0001F600")).size(), 2) << "one code point, two UTF-16 units";
    EXPECT_EQ(Utf8FromQString(QStringLiteral("za胜")), "za\xE8\x83\x9C");
}

TEST(QtStrings, InvalidTextBecomesReplacementCharacters)
{
    // Each bad unit becomes exactly one U+FFFD and its neighbours survive. The bad units are a
    // stray 0xFF byte in UTF-8, a lone high surrogate in a wide string and a value above U+10FFFF
    // in a wide string.
    EXPECT_EQ(ToQString(std::string("a\xFF" "b")), QString::fromUtf16(u"a\uFFFDb"));
    EXPECT_EQ(ToQString(std::wstring{L'a', wchar_t(0xD800), L'b'}), QString::fromUtf16(u"a\uFFFDb"));
    EXPECT_EQ(ToQString(std::wstring{L'a', wchar_t(0x110000), L'b'}), QString::fromUtf16(u"a\uFFFDb"));
    // A lone low surrogate at the end of a QString is replaced the same way on the way back.
    const QString unpaired = QString(QChar(u'a')) + QChar(char16_t(0xDC00));
    EXPECT_EQ(FromQString(unpaired), std::wstring(L"a\uFFFD"));
}

TEST(BringWindowToFront, ShowsTheWindowInItsNormalState)
{
    struct Case {
        const char* name;
        // A pointer to a QWidget member puts the window into each starting state before the call.
        void (QWidget::*show)();
    };
    const Case cases[] = {
        {"minimised", &QWidget::showMinimized},
        {"maximised", &QWidget::showMaximized},
        {"hidden", &QWidget::hide},
    };
    for (const Case& c : cases) {
        QWidget window;
        (window.*c.show)();

        BringWindowToFront(&window);

        // Whatever the starting state, the window must end visible and neither minimised nor
        // maximised.
        EXPECT_FALSE(window.isMinimized()) << c.name;
        EXPECT_FALSE(window.isMaximized()) << c.name;
        EXPECT_TRUE(window.isVisible()) << c.name;
    }
    // A null window must be accepted without crashing.
    BringWindowToFront(nullptr);
}

} // namespace
