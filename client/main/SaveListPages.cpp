/*
 * Builds the saved-game list's day pages from either the binary save list or the JSON save list,
 * and deletes stale recordings from the save folder. Both builders walk their entries from last to
 * first, turn each into a CSaveListNode with display texts and a file name, and hand it to
 * CSaveListPages::Append. Append groups the nodes by the date part of the time text. ViewOfPage
 * and NodeOfRow read a page back in reverse append order, so row 0 of the view and row 0 of
 * NodeOfRow name the same node.
 */
#include "client/main/SaveListPages.h"

#include "client/main/ResultText.h"
#include "qnp/json_helpers.h"
#include "util/format.h"
#include "util/numbers.h"
#include "util/strings.h"
#include "util/textconv.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr size_t PageKeyLength = 10;
constexpr int64_t PruneAgeSeconds = 6048001;

// Little-endian: bytes 01 02 00 00 at offset give 0x201 (513).
uint32_t ReadU32(const qnp::CGameKavrelSaveList::Entry& entry, size_t offset)
{
    return static_cast<uint32_t>(entry[offset]) | static_cast<uint32_t>(entry[offset + 1]) << 8 |
           static_cast<uint32_t>(entry[offset + 2]) << 16 | static_cast<uint32_t>(entry[offset + 3]) << 24;
}

std::wstring TimeText(const TimeFormatter& formatTime, int64_t time)
{
    return Utf8ToWide(formatTime ? formatTime(time) : FormatTime(time));
}

int64_t ElementInt64(const Json::Value& array, Json::ArrayIndex index)
{
    // A missing or short array, or a non-integer element, reads as 0, so the parallel arrays may
    // differ in length; only "saveid" sets the count.
    if (!array.isArray() || !array.isValidIndex(index))
        return 0;
    const Json::Value& element = array[index];
    return qnp::JsonIsInteger(element) ? element.asInt64() : 0;
}

}  // namespace

const std::vector<CSaveListNode>* CSaveListPages::GetPage(int index) const
{
    if (index < 0 || index >= GetPageCount())
        return nullptr;
    // at cannot throw here: Append adds a key to m_PageKeys only when it creates that page in
    // m_Pages.
    return &m_Pages.at(m_PageKeys[static_cast<size_t>(index)]);
}

void CSaveListPages::Append(CSaveListNode node)
{
    // A time text shorter than ten characters makes a shorter key; nodes whose first ten
    // characters match share a page whatever the rest says.
    const std::wstring key = node.m_TimeText.substr(0, PageKeyLength);
    auto [page, made] = m_Pages.try_emplace(key);
    if (made)
        m_PageKeys.push_back(key);
    page->second.push_back(std::move(node));
}

void BuildPagesFromList(const qnp::CGameKavrelSaveList& list, CSaveListPages& pages, const TimeFormatter& formatTime)
{
    // Capped at MAX_COUNT; the loop then runs i from count - 1 down to 0 and does nothing when
    // count is 0.
    const size_t count = std::min<size_t>(list.count, qnp::CGameKavrelSaveList::MAX_COUNT);
    for (size_t i = count; i-- > 0;) {
        const qnp::CGameKavrelSaveList::Entry& entry = list.entries[i];
        const uint32_t number = ReadU32(entry, 0);
        const uint32_t time = ReadU32(entry, 4);
        const uint8_t finishOrder = entry[8];
        CSaveListNode node;
        node.m_RecordingNumber = number;
        node.m_TimeText = TimeText(formatTime, time);
        node.m_ResultText = ResultText(finishOrder, 0);
        node.m_KindText = ResultTypeText(finishOrder);
        node.m_FileName = FormatStringW(L"%lld-%lld-%d.qns", static_cast<int64_t>(number), static_cast<int64_t>(time),
                                        static_cast<int>(finishOrder));
        pages.Append(std::move(node));
    }
}

std::wstring JsonResultText(int64_t result, int seat, int64_t recordType)
{
    std::wstring text;
    if (result == 0)
        text = L"和";
    else if ((result > 0) == (seat % 2 == 0))
        text = L"胜";
    else
        text = L"负";
    if (recordType < 10)
        text += L"AI";
    return text;
}

std::wstring JsonResultTypeText(int64_t result)
{
    if (result == 1 || result == -1)
        return L"单扣";
    if (result == 2 || result == -2)
        return L"za";
    return L"平扣";
}

int BuildPagesFromJson(const std::string& json, uint32_t ownUid, CSaveListPages& pages,
                       const TimeFormatter& formatTime)
{
    Json::Value document;
    if (!qnp::ParseJson(json, document))
        return 0;
    const std::string sit = qnp::JsonString(document, "sit");
    const Json::Value& saveIds = qnp::JsonArray(document, "saveid");
    const Json::Value& times = qnp::JsonArray(document, "time");
    const Json::Value& results = qnp::JsonArray(document, "result");
    const Json::Value& recordTypes = qnp::JsonArray(document, "recordtype");
    const Json::ArrayIndex count = saveIds.size();
    for (Json::ArrayIndex k = count; k-- > 0;) {
        const int64_t number = ElementInt64(saveIds, k);
        const int64_t time = ElementInt64(times, k);
        const int64_t result = ElementInt64(results, k);
        // One digit per game; a short "sit" leaves the seat at 0.
        const int seat = k < sit.size() && sit[k] >= '0' && sit[k] <= '9' ? sit[k] - '0' : 0;
        CSaveListNode node;
        node.m_RecordingNumber = number;
        node.m_TimeText = TimeText(formatTime, time);
        node.m_ResultText = JsonResultText(result, seat, ElementInt64(recordTypes, k));
        node.m_KindText = JsonResultTypeText(result);
        node.m_FileName = FormatStringW(L"sr%lld-%lld-%d-%d-%lld.sjs", number, time, seat,
                                        static_cast<int32_t>(result), static_cast<int64_t>(ownUid));
        pages.Append(std::move(node));
    }
    // The count of "saveid" entries, including entries whose other fields read as 0.
    return static_cast<int>(count);
}

SaveListView ViewOfPage(const CSaveListPages& pages, int index)
{
    SaveListView view;
    const std::vector<CSaveListNode>* page = pages.GetPage(index);
    if (!page)
        return view;
    // Example: a page of three nodes shows the last appended on top as "3.", then "2.", then "1.".
    const int m = static_cast<int>(page->size());
    for (int i = 0; i < m; ++i) {
        const CSaveListNode& node = (*page)[static_cast<size_t>(m - 1 - i)];
        view.m_Rows.push_back({FormatStringW(L"%d.", m - i), node.m_TimeText, node.m_ResultText, node.m_KindText});
    }
    view.m_Label = FormatStringW(L"%s  %d/%d", pages.m_PageKeys[static_cast<size_t>(index)], index + 1,
                                 pages.GetPageCount());
    view.m_CanGoBack = index > 0;
    // With a single page both flags are false; an out-of-range index returns the default view with
    // no rows and an empty label.
    view.m_CanGoForward = index < pages.GetPageCount() - 1;
    return view;
}

const CSaveListNode* NodeOfRow(const CSaveListPages& pages, int pageIndex, int row)
{
    const std::vector<CSaveListNode>* page = pages.GetPage(pageIndex);
    if (!page || row < 0 || row >= static_cast<int>(page->size()))
        return nullptr;
    // Mirrors ViewOfPage: row r is node size - 1 - r, so with three nodes row 0 is node 2.
    return &(*page)[page->size() - 1 - static_cast<size_t>(row)];
}

std::vector<std::wstring> PruneSaveFolder(const std::wstring& folder, int64_t now)
{
    namespace fs = std::filesystem;
    std::vector<std::wstring> deleted;
    std::error_code error;
    // The wide folder name is converted to UTF-8 for the path; a folder that cannot be opened
    // deletes nothing.
    fs::directory_iterator entries(fs::path(WideToUtf8(folder)), error);
    if (error)
        return deleted;
    std::vector<fs::path> files;
    // Files are collected first and removed in a second loop, so the directory is not changed
    // while it is being iterated.
    for (const fs::directory_entry& entry : entries) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_directory(error) && (extension == ".sjs" || extension == ".qns"))
            files.push_back(entry.path());
    }
    std::vector<std::string> parts;
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        SplitString(name, "-", parts);
        // parts[1] is the time field of both name forms, "<number>-<time>-..." and
        // "sr<number>-<time>-...", so the age counts from the game's time. A file whose remove
        // fails is left out of the result.
        const bool old = parts.size() >= 3 && now - ParseLeadingInt64(parts[1]) >= PruneAgeSeconds;
        if ((parts.size() < 3 || old) && fs::remove(file, error))
            deleted.push_back(Utf8ToWide(name));
    }
    return deleted;
}
