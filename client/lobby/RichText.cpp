/*
 * Appends text to a QTextEdit one line at a time, styling each inserted run and optionally turning
 * a [url]…[/url] span into an anchor. AppendRichText converts line breaks to "\n" and splits the
 * text on them. It inserts each piece at the end through RichEditInsertText, which selects with
 * RichEditSetSel and then replaces the selection with RichEditReplaceSel. It then formats the
 * piece by UTF-16 ranges measured from RichEditGetTextLength. Positions passed to the primitives
 * are clamped to the document length, and that length leaves out the document's closing paragraph
 * separator, so "the end" is the same position for every step.
 */
#include "client/lobby/RichText.h"

#include "platform/core/colors.h"
#include "platform/core/qtstrings.h"

#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <vector>

namespace {

// Each search resumes after the inserted replacement, so a `to` that contains `from` is not
// scanned again: replacing "a" with "aa" in "aa" finds positions 0 and 2 and gives "aaaa".
std::wstring ReplaceEvery(std::wstring text, const std::wstring& from, const std::wstring& to)
{
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Pieces between "\n", empty ones kept; an empty text has none.
std::vector<std::wstring> SplitLines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    if (text.empty())
        return lines;
    size_t start = 0;
    // Example: "a\n\nb\n" gives "a", "", "b", "": a trailing "\n" leaves a final empty piece.
    for (size_t at = text.find(L'\n'); at != std::wstring::npos; at = text.find(L'\n', start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// After the markers are removed, [linkStart, linkEnd) is the link's half-open range in text; both
// are meaningful only when hasLink is set.
struct LinkedLine {
    std::wstring text;  // the markers removed
    bool hasLink = false;
    size_t linkStart = 0;  // code points of text
    size_t linkEnd = 0;
};

LinkedLine RemoveLinkMarkers(const std::wstring& line)
{
    static const std::wstring open = L"[url]";
    static const std::wstring close = L"[/url]";
    LinkedLine result;
    // The first "[url]" has nothing removed before it, so its position in line is also its
    // position in the marker-free text. Example: "see [url]x.y[/url]!" gives start 4; without
    // "[url]" the first "[/url]" is at 7, and the final text "see x.y!" links "x.y".
    const size_t start = line.find(open);
    result.text = ReplaceEvery(line, open, L"");
    const size_t end = result.text.find(close);
    result.text = ReplaceEvery(result.text, close, L"");
    // A lone marker, or "[/url]" before "[url]", is still removed but produces no link.
    if (start != std::wstring::npos && end != std::wstring::npos && start < end) {
        result.hasLink = true;
        result.linkStart = start;
        result.linkEnd = end;
    }
    return result;
}

// UTF-16 units of the first count code points of text.
int Utf16Length(const std::wstring& text, size_t count)
{
    // QString::size counts UTF-16 units, which is the unit of document positions, so prefixes
    // measured here can be added directly to cursor positions.
    return ToQString(text.substr(0, count)).size();
}

// Uses its own cursor on the document, so the edit's visible cursor and selection stay as they
// were; setCharFormat sets the format on the range rather than merging it.
void FormatRange(QTextEdit* edit, int start, int end, const QTextCharFormat& format)
{
    QTextCursor cursor(edit->document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.setCharFormat(format);
}

// Runs insert without adding to the document's undo history when canUndo is
// false.
template <typename Insert>
void WithUndo(QTextEdit* edit, bool canUndo, Insert insert)
{
    QTextDocument* document = edit->document();
    // Undo is re-enabled only if it was on before, so a document that already had undo off keeps
    // it off.
    const bool undoEnabled = document->isUndoRedoEnabled();
    if (!canUndo && undoEnabled)
        document->setUndoRedoEnabled(false);
    insert();
    if (!canUndo && undoEnabled)
        document->setUndoRedoEnabled(true);
}

void ScrollToEndLater(QTextEdit* edit)
{
    // Posted, so the view scrolls once the new lines are laid out.
    QTimer::singleShot(0, edit, [edit] {
        // The timer's context is edit, so the call is dropped if the edit is destroyed before the
        // event loop runs it.
        edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
    });
}

}  // namespace

void AppendRichText(QTextEdit* edit, uint32_t color, const std::wstring& text, bool bold, bool italic,
                    bool underline, bool parseLinks)
{
    if (!edit)
        return;
    // "\r\n" is replaced first, so a Windows break becomes one "\n" rather than two.
    const std::wstring normalized = ReplaceEvery(ReplaceEvery(text, L"\r\n", L"\n"), L"\r", L"\n");
    const std::vector<std::wstring> lines = SplitLines(normalized);
    for (size_t i = 0; i < lines.size(); ++i) {
        // A break goes before every piece but the first. A text ending in "\n" therefore ends with
        // an empty piece that only adds the break, so the next call starts a new paragraph.
        if (i > 0) {
            // -1 clamps to the text length, which moves the selection to the end before the break
            // is inserted.
            RichEditSetSel(edit, -1, -1);
            RichEditReplaceSel(edit, false, L"\n");
        }
        if (lines[i].empty())
            continue;
        LinkedLine line;
        if (parseLinks)
            line = RemoveLinkMarkers(lines[i]);
        else
            line.text = lines[i];
        // A line made only of markers, such as "[url][/url]", is empty once they are removed and
        // adds nothing.
        if (line.text.empty())
            continue;
        RichEditInsertText(edit, static_cast<int>(RichEditGetTextLength(edit, GTL_DEFAULT, CP_UTF16)), false,
                           line.text);

        const int end = static_cast<int>(RichEditGetTextLength(edit, GTL_DEFAULT, CP_UTF16));
        // The inserted run is found by working back from the new end. Example: a length of 10
        // before inserting "ab" gives end 12 and begin 10.
        const int begin = end - Utf16Length(line.text, line.text.size());
        // A fresh format per line, so colour and the three styles never carry over from earlier
        // text.
        QTextCharFormat style;
        style.setForeground(ColorFromVcl(color));
        style.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        style.setFontItalic(italic);
        style.setFontUnderline(underline);
        FormatRange(edit, begin, end, style);

        // The link keeps the line's weight and italic but takes the palette's link colour and an
        // underline. Its href is the shown text itself.
        if (line.hasLink) {
            const std::wstring linkText = line.text.substr(line.linkStart, line.linkEnd - line.linkStart);
            QTextCharFormat link = style;
            link.setAnchor(true);
            link.setAnchorHref(ToQString(linkText));
            link.setFontUnderline(true);
            link.setForeground(edit->palette().link());
            // The link range is offset from begin by the UTF-16 lengths of the prefixes. For "see
            // x.y!" inserted at 10, the link covers 14..17.
            FormatRange(edit, begin + Utf16Length(line.text, line.linkStart),
                        begin + Utf16Length(line.text, line.linkEnd), link);
        }
    }
    // Leaves the edit's cursor collapsed at the end of the text.
    RichEditSetSel(edit, -1, -1);
    ScrollToEndLater(edit);
}

LRESULT RichEditSetSel(QTextEdit* edit, int start, int end)
{
    if (!edit)
        return E_FAIL;
    const int length = static_cast<int>(RichEditGetTextLength(edit, GTL_DEFAULT, CP_UTF16));
    // Any negative position, or one past the text, becomes the length. With length 5, (2, -1)
    // selects 2..5; start may exceed end, and the anchor stays at start.
    const auto clamp = [length](int position) { return position < 0 || position > length ? length : position; };
    QTextCursor cursor(edit->document());
    cursor.setPosition(clamp(start));
    cursor.setPosition(clamp(end), QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    return 0;
}

LRESULT RichEditReplaceSel(QTextEdit* edit, bool canUndo, const std::wstring& text)
{
    if (!edit)
        return E_FAIL;
    WithUndo(edit, canUndo, [&] {
        // Starting from the edit's cursor makes the insertion replace its current selection.
        // Writing the cursor back leaves the caret after the inserted text.
        QTextCursor cursor = edit->textCursor();
        // The text keeps no style of the text before it: each caller formats
        // what it inserted.
        cursor.insertText(ToQString(text), QTextCharFormat());
        edit->setTextCursor(cursor);
    });
    return 0;
}

LRESULT RichEditInsertText(QTextEdit* edit, int position, bool canUndo, const std::wstring& text)
{
    // The replacement runs only when the selection succeeded, so a null edit returns E_FAIL and
    // changes nothing.
    const LRESULT selected = RichEditSetSel(edit, position, position);
    if (selected == 0)
        RichEditReplaceSel(edit, canUndo, text);
    return selected;
}

// An empty document gives 0, and each paragraph break counts as one.
LRESULT RichEditGetTextLength(QTextEdit* edit, DWORD flags, UINT codePage)
{
    if (!edit)
        return E_FAIL;
    // The document counts one closing paragraph separator past the text.
    return edit->document()->characterCount() - 1;
}
