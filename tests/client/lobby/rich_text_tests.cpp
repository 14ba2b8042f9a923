// Appending coloured lines with links to a chat box.

#include "client/lobby/RichText.h"

#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>

#include <gtest/gtest.h>

#include "lobby_test_application.h"

namespace {

// Collects the plain text of each block of the edit's document in order, one entry per paragraph.
QStringList Lines(const QTextEdit& edit)
{
    QStringList lines;
    for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

// The linked pieces of the text with their link targets.
QStringList Links(const QTextEdit& edit)
{
    QStringList links;
    // Adjacent characters sharing a format form one fragment, so each link appears once as its
    // text, an arrow and its target.
    for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next()) {
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            const QTextFragment fragment = piece.fragment();
            if (fragment.charFormat().isAnchor())
                links << fragment.text() + "->" + fragment.charFormat().anchorHref();
        }
    }
    return links;
}

// QTextCursor::charFormat gives the format of the character before the cursor, so moving to
// position + 1 reads the character at position.
QTextCharFormat FormatAt(const QTextEdit& edit, int position)
{
    QTextCursor cursor(edit.document());
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

}  // namespace

TEST(AppendRichText, LinkMarkersBecomeALinkOnlyInTheirOrder)
{
    EnsureApplication();
    struct Case {
        const char* name;
        std::wstring text;
        QString shown;
        QStringList links;
    };
    // Markers form a link only as an opening marker followed later by a closing one; out-of-order
    // or unclosed markers vanish from the text, and angle brackets and entities stay literal text.
    const Case cases[] = {
        {"a link", L"see [url]here[/url] now", "see here now", {"here->here"}},
        {"closing marker first", L"[/url]x[url]", "x", {}},
        {"no closing marker", L"a[url]b", "ab", {}},
        {"Chinese link", L"请看[url]游戏说明[/url]。", "请看游戏说明。", {"游戏说明->游戏说明"}},
        {"markup is text", L"<b>x</b> &amp;", "<b>x</b> &amp;", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextEdit edit;
        // The last argument turns link markers on; the link target is the linked text itself.
        AppendRichText(&edit, 0, c.text, false, false, false, true);
        EXPECT_EQ(Lines(edit), QStringList{c.shown});
        EXPECT_EQ(Links(edit), c.links);
    }
    QTextEdit plain;
    AppendRichText(&plain, 0, L"see [url]here[/url]", false, false, false, false);
    EXPECT_EQ(Lines(plain), QStringList{"see [url]here[/url]"});
    EXPECT_TRUE(Links(plain).isEmpty());
}

TEST(AppendRichText, LineEndsStartParagraphsAndCallsContinueTheLastLine)
{
    EnsureApplication();
    QTextEdit edit;
    // Both CR LF and a lone CR break the line; the next call continues the last paragraph, so "d"
    // joins "c", its trailing newline opens the paragraph "e" fills, and an empty string adds
    // nothing.
    AppendRichText(&edit, 0, L"a\r\nb\rc", false, false, false, false);
    EXPECT_EQ(Lines(edit), (QStringList{"a", "b", "c"}));
    AppendRichText(&edit, 0, L"d\n", false, false, false, false);
    AppendRichText(&edit, 0, L"e", false, false, false, false);
    AppendRichText(&edit, 0, L"", false, false, false, false);
    EXPECT_EQ(Lines(edit), (QStringList{"a", "b", "cd", "e"}));
}

TEST(AppendRichText, EachLineTakesItsColourAndStyle)
{
    EnsureApplication();
    QTextEdit edit;
    // Colours are read with red in the lowest byte, so 0x0000FF shows as red and 0xFF0000 as blue.
    AppendRichText(&edit, 0x0000FF, L"red bold\n", true, false, false, false);
    AppendRichText(&edit, 0xFF0000, L"blue italic underlined", false, true, true, false);
    const QTextCharFormat first = FormatAt(edit, 0);
    EXPECT_EQ(first.foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(first.fontWeight(), QFont::Bold);
    EXPECT_FALSE(first.fontItalic());
    // Position 9 is past the eight characters of "red bold" and its break, so it reads the first
    // character of the second line.
    const QTextCharFormat second = FormatAt(edit, 9);
    EXPECT_EQ(second.foreground().color(), QColor(0, 0, 255));
    EXPECT_NE(second.fontWeight(), QFont::Bold);
    EXPECT_TRUE(second.fontItalic());
    EXPECT_TRUE(second.fontUnderline());
}

TEST(RichEditPrimitives, ANullEditFailsAndLengthsCountUtf16Units)
{
    EnsureApplication();
    // Each primitive returns E_FAIL for a null edit, and the append to a null edit below is
    // expected simply to return.
    EXPECT_EQ(RichEditSetSel(nullptr, 0, 0), E_FAIL);
    EXPECT_EQ(RichEditReplaceSel(nullptr, false, L"x"), E_FAIL);
    EXPECT_EQ(RichEditInsertText(nullptr, 0, false, L"x"), E_FAIL);
    EXPECT_EQ(RichEditGetTextLength(nullptr, GTL_DEFAULT, CP_UTF16), E_FAIL);
    AppendRichText(nullptr, 0, L"nothing", false, false, false, true);

    QTextEdit edit;
    EXPECT_EQ(RichEditGetTextLength(&edit, GTL_DEFAULT, CP_UTF16), 0);
    AppendRichText(&edit, 0, L"\U0001D11E好\nx", false, false, false, false);
    EXPECT_EQ(RichEditGetTextLength(&edit, GTL_DEFAULT, CP_UTF16), 5);  // 2 + 1, the break, 1
    // A position past the end inserts at the end.
    EXPECT_EQ(RichEditInsertText(&edit, 1000, false, L"y"), 0);
    // The surrogate pair stays whole in the first line, and the inserted "y" lands after "x" at
    // the end.
    EXPECT_EQ(Lines(edit), (QStringList{QString::fromStdU16String(u"\U0001D11E好"), "xy"}));
}
