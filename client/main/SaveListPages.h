#pragma once
// The pages of the saved-game list dialog: the games of a player by
// calendar day, from the binary list (CGameKavrelSaveList) or the "savelist"
// JSON text, and the pruning of the save folder.
//
// Binary entry (9 bytes): recording number (u32 LE), time (u32 LE seconds),
// finish-order byte; the row's result is seen from seat 0 (ResultText), its
// kind ResultTypeText; file "<number>-<time>-<byte>.qns".
// JSON: "saveid", "time", "result", "recordtype" arrays and "sit" (one digit
// per game; a missing or non-digit seat reads 0). Result r: 0 "和"; r > 0
// "胜" for an even seat, "负" for an odd one; r < 0 the other way round;
// "AI" appended when "recordtype" is below 10. Kind by |r|: 1 "单扣", 2
// "za", else "平扣". File "sr<number>-<time>-<seat>-<r>-<own uid>.sjs".
//
// Entries are taken from the last to the first; the page key is the date
// part (10 characters) of the time text, pages in order of first sight.
// A page shows its nodes last-appended first, numbered from the count down.
//
// Pruning: every "*.sjs" and "*.qns" file of the save folder whose name has
// fewer than three "-" separated parts, or whose second part (seconds) is
// 6048001 or more before now, is deleted.
//
// Pure functions apart from the pruning's file system.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qnp/messages_game.h"

struct CSaveListNode {
    int64_t m_RecordingNumber = 0;
    std::wstring m_TimeText;
    std::wstring m_ResultText;
    std::wstring m_KindText;
    std::wstring m_FileName;  // without folder
};

struct CSaveListPages {
    std::map<std::wstring, std::vector<CSaveListNode>> m_Pages;
    std::vector<std::wstring> m_PageKeys;  // in the order the pages were made

    int GetPageCount() const { return static_cast<int>(m_PageKeys.size()); }
    // Null for an index out of range.
    const std::vector<CSaveListNode>* GetPage(int index) const;
    void Append(CSaveListNode node);
};

// "YYYY-MM-DD hh:mm:ss" of a time; the local time (FormatTime) by default.
using TimeFormatter = std::function<std::string(int64_t)>;

void BuildPagesFromList(const qnp::CGameKavrelSaveList& list, CSaveListPages& pages,
                        const TimeFormatter& formatTime);
// The number of games the JSON text lists ("saveid"); 0 when it does not
// parse.
int BuildPagesFromJson(const std::string& json, uint32_t ownUid, CSaveListPages& pages,
                       const TimeFormatter& formatTime);

// The kind and result texts of a JSON game.
std::wstring JsonResultText(int64_t result, int seat, int64_t recordType);
std::wstring JsonResultTypeText(int64_t result);

// One row of the list view as shown.
struct SaveListRow {
    std::wstring m_Number;  // "%d."
    std::wstring m_TimeText;
    std::wstring m_ResultText;
    std::wstring m_KindText;
};

// What the dialog shows for the page at index: rows top to bottom, the label
// "<key>  <index + 1>/<pages>" and the paging buttons' states.
struct SaveListView {
    std::vector<SaveListRow> m_Rows;
    std::wstring m_Label;
    bool m_CanGoBack = false;     // sbFirst, sbPrev
    bool m_CanGoForward = false;  // sbNext, sbLast
};
SaveListView ViewOfPage(const CSaveListPages& pages, int index);
// The node behind the row (top = 0) of the page; null when out of range.
const CSaveListNode* NodeOfRow(const CSaveListPages& pages, int pageIndex, int row);

// Deletes what the pruning rule says in folder (ending in '/'); the names
// deleted.
std::vector<std::wstring> PruneSaveFolder(const std::wstring& folder, int64_t now);
