#pragma once
// Appending coloured lines with optional links to a read-only rich edit
// (the chat boxes, the command window's log), and the four rich-edit
// primitives it is built on. Text is always inserted as plain text: nothing
// in it is read as markup. A link is only shown, never opened.
//
// Positions and lengths count UTF-16 units of the edit's document, where a
// paragraph break is one unit.
//
// Thread affinity: UI thread.

#include "platform/core/win32.h"

#include <cstdint>
#include <string>

class QTextEdit;

// What the primitives return for a null edit.
constexpr LRESULT E_FAIL = static_cast<int32_t>(0x80004005);
// RichEditGetTextLength's flags and code page as the callers pass them.
constexpr DWORD GTL_DEFAULT = 0;
constexpr UINT CP_UTF16 = 1200;

// Appends text at the end of edit in color (a Windows colour value,
// 0x00BBGGRR) and the three styles; nothing for a null edit.
//   - "\r\n", then every other "\r", become "\n"; each "\n" starts a new
//     paragraph, so successive calls continue the same line until a text
//     ends with "\n".
//   - With parseLinks, every "[url]" and "[/url]" of a line is removed; when
//     both were found and the first "[url]" comes before the first "[/url]"
//     (as positions in the line with the "[url]"s removed), the text between
//     them is shown as a link.
// The edit then scrolls to its end.
void AppendRichText(QTextEdit* edit, uint32_t color, const std::wstring& text, bool bold, bool italic,
                    bool underline, bool parseLinks);

// Selects start..end (an end of -1, or past the text, means the end of the
// text). 0, or E_FAIL for a null edit.
LRESULT RichEditSetSel(QTextEdit* edit, int start, int end);
// Replaces the selection with text; the insertion cannot be undone unless
// canUndo. 0, or E_FAIL for a null edit.
LRESULT RichEditReplaceSel(QTextEdit* edit, bool canUndo, const std::wstring& text);
// RichEditSetSel(position, position), then RichEditReplaceSel; the result of
// the selection.
LRESULT RichEditInsertText(QTextEdit* edit, int position, bool canUndo, const std::wstring& text);
// The text's length; E_FAIL for a null edit.
LRESULT RichEditGetTextLength(QTextEdit* edit, DWORD flags, UINT codePage);
