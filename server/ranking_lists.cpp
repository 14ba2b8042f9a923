/*
 * Builds the JSON text of the points ranking page. It holds one list object whose header, widths
 * and alignments describe seven cells, and one comma-joined row per RankingRow under the keys d0,
 * d1 and on. The time the list was built and the dialog's fixed size sit beside the list.
 */
#include "server/ranking_lists.h"

#include "qnp/json_helpers.h"

namespace {

constexpr unsigned DIALOG_WIDTH = 720;
constexpr unsigned DIALOG_HEIGHT = 560;

// Works byte by byte, so the bytes of multi-byte UTF-8 characters, all at or above 0x80, pass
// through unchanged. Only ASCII commas and the five HTML-special characters are replaced.
std::string CellText(const std::string& name)
{
    std::string cell;
    for (char c : name) {
        switch (c) {
        case ',': cell += "\xEF\xBC\x8C"; break;  // U+FF0C
        case '&': cell += "&amp;"; break;
        case '<': cell += "&lt;"; break;
        case '>': cell += "&gt;"; break;
        case '"': cell += "&quot;"; break;
        case '\'': cell += "&#39;"; break;
        default: cell += c;
        }
    }
    return cell;
}

std::string TimeText(std::time_t time)
{
    std::tm local{};
    // Uses the server's local time zone. The 32-byte buffer holds the 19 characters this format
    // produces.
    localtime_r(&time, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

std::string BuildRankingListJson(const std::vector<RankingRow>& rows, std::time_t generated)
{
    Json::Value list(Json::objectValue);
    list["title"] = "积分";
    list["header"] = "$UID,$USERNAME,$DW,$JF,$WIN,$LOSE,$DRAW";
    list["width"] = ",,80,80,60,60,60";
    list["align"] = ",left,center,right,right,right,right";
    list["count"] = static_cast<Json::UInt64>(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const RankingRow& row = rows[i];
        list["d" + std::to_string(i)] = std::to_string(row.uid) + "," + CellText(row.name) + "," +
                                        std::to_string(row.level) + "," + std::to_string(row.points) + "," +
                                        std::to_string(row.wins) + "," + std::to_string(row.losses) + "," +
                                        std::to_string(row.draws);
    }
    Json::Value document(Json::objectValue);
    document["list"].append(list);
    document["time"] = TimeText(generated);
    document["width"] = DIALOG_WIDTH;
    document["height"] = DIALOG_HEIGHT;
    return qnp::WriteJson(document);
}
