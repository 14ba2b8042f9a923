/*
 * Produces the player-details HTML page from a details JSON answer. BuildUserDetailsPage derives
 * the displayed numbers (game count, win ratio, level and ranking) from the parsed game-data items
 * and formats each into a placeholder map. FillPlaceholders then substitutes them into the fixed
 * template from UserDetailsTemplate in a single left-to-right scan. Level titles come from the
 * player list's level records, and the sizes come from the context's screen scale.
 */
#include "client/main/UserDetailsPage.h"

#include "client/main/CGameData.h"
#include "client/main/CPlayerList.h"
#include "client/main/PageText.h"
#include "qnp/json_helpers.h"
#include "util/format.h"
#include "util/textconv.h"

#include <map>

namespace {

constexpr int TitleFontSize = 32;
constexpr int ContentFontSize = 20;
constexpr int CellSpacing = 16;

std::wstring LevelTitle(const CPlayerList& players, int64_t level)
{
    // Only the low eight bits select the record: level 0x105 looks up 5, while the fallback prints
    // the full value, "[DW:261]".
    const auto found = players.m_Levels.find(static_cast<int>(level & 0xFF));
    if (found != players.m_Levels.end())
        return EscapeHtml(Utf8ToWide(found->second.title));
    return FormatStringW(L"[DW:%I64d]", level);
}

// Every "$WORD$" of page whose word has a value becomes that value; the
// values are not scanned again.
std::wstring FillPlaceholders(const std::wstring& page, const std::map<std::wstring, std::wstring>& values)
{
    std::wstring filled;
    filled.reserve(page.size() * 2);
    size_t position = 0;
    while (position < page.size()) {
        // Example with a value for "$A$": in "x$y$A$z", "$y$" has no value, so "x$y" is copied and
        // the scan restarts at the second "$". There "$A$" matches, and the result is "x$y", then
        // the value, then "z".
        const size_t start = page.find(L'$', position);
        if (start == std::wstring::npos)
            break;
        const size_t end = page.find(L'$', start + 1);
        // An unpaired "$" stops the scan, and the final append copies the rest as it is.
        if (end == std::wstring::npos)
            break;
        const auto found = values.find(page.substr(start, end - start + 1));
        if (found == values.end()) {
            // Not a placeholder: keep the first '$' and look again from the
            // second one, which may open the next placeholder.
            filled.append(page, position, end - position);
            position = end;
            continue;
        }
        filled.append(page, position, start - position);
        filled += found->second;
        position = end + 1;
    }
    // min keeps the start within the page; position equals size when a placeholder ends the page.
    filled.append(page, std::min(position, page.size()), std::wstring::npos);
    return filled;
}

}  // namespace

const std::wstring& UserDetailsTemplate()
{
    // A function-local static, built once on the first call and returned by reference. Every
    // "$NAME$" in it gets a value in BuildUserDetailsPage.
    static const std::wstring Template =
        L"<!DOCTYPE html>"
        L"<html style='overflow-x:hidden;overflow-y:hidden;'>"
        L"<head><meta charset='UTF-8'><title>$TITLE$</title>"
        L"<script>window.onload=function(){var b=document.body;"
        L"b.oncontextmenu=function(){return false;};b.ondragstart=function(){return false;};"
        L"b.onselectstart=function(){return false;};b.onbeforecopy=function(){return false;};"
        L"b.onselect=function(){document.selection.empty();};b.oncopy=function(){document.selection.empty();};};"
        L"</script></head>"
        L"<body>"
        L"<table border='0' cellspacing='$CELLSPACING$' width='100%' style='font-size:$CONTENTFONTSIZE$px;'>"
        L"<tr style='background-color:#EEEEEE;font-size:$TITLEFONTSIZE$px;'>"
        L"<td colspan='3' align='center'><b>$USERNAME$</b></td></tr>"
        L"<tr>"
        L"<td width='34%'><span style='color:#$ITEMCOLOR$;'>积分：</span><b>$DWJF$</b></td>"
        L"<td width='32%'><span style='color:#$ITEMCOLOR$;'>排名：</span><b>$RANKING$</b></td>"
        L"<td width='34%'><span style='color:#$ITEMCOLOR$;'>月积分：</span><b>$JFMONTH$</b></td></tr>"
        L"<tr>"
        L"<td><span style='color:#$ITEMCOLOR$;'>$ENERGYNAME$：</span><b>$ENERGY$</b></td>"
        L"<td><span style='color:#$ITEMCOLOR$;'>经验：</span><b>$EXP$</b></td>"
        L"<td><span style='color:#$ITEMCOLOR$;' title='出每手牌的平均耗时'>玩速：</span><b>$PLAYSPEED$</b></td></tr>"
        L"<tr>"
        L"<td><span style='color:#$ITEMCOLOR$;'>胜：\u3000</span><b>$WIN$</b></td>"
        L"<td><span style='color:#$ITEMCOLOR$;'>负：\u3000</span><b>$LOSE$</b></td>"
        L"<td><span style='color:#$ITEMCOLOR$;'>和：\u3000</span><b>$DRAW$</b></td></tr>"
        L"<tr>"
        L"<td><span style='color:#$ITEMCOLOR$;'>胜率：</span><b>$WINRATIO$</b></td>"
        L"<td><span style='color:#$ITEMCOLOR$;'>总计：</span><b>$PLAYCOUNT$</b></td>"
        L"<td><span style='color:#$ITEMCOLOR$;'>纪录：</span><b>$BESTDWJF$</b></td></tr>"
        L"<tr>"
        L"<td><span style='color:#$ITEMCOLOR$;'>月修炼：</span><b>$ACTIVEMONTH$</b></td>"
        L"<td><span style='color:#$ITEMCOLOR$;'>总修炼：</span><b>$ACTIVE$</b></td>"
        L"<td><span style='color:#$ITEMCOLOR$;'>$TPCNAME$</span><b>$TPC$</b></td></tr>"
        L"</table></body></html>";
    return Template;
}

std::wstring BuildUserDetailsPage(const Json::Value& details, const UserDetailsContext& context)
{
    const int64_t uid = qnp::JsonInt64(details, "uid");
    int64_t ranking = qnp::JsonInt64(details, "ranking");
    const int64_t bestDw = qnp::JsonInt64(details, "bestdw");
    const int64_t bestJf = qnp::JsonInt64(details, "bestjf");
    CGameData game;
    // The items below are read by CGameData's index constants from the text parsed here.
    game.ParseText(qnp::JsonString(details, "gamedata"));
    const auto& item = game.m_Items;
    const int64_t win = item[CGameData::Win];
    const int64_t lose = item[CGameData::Lose];
    const int64_t draw = item[CGameData::Draw];

    // Games are counted in 32 bits, as the server's counters are.
    const auto games = static_cast<int32_t>(static_cast<uint32_t>(win) + static_cast<uint32_t>(lose) +
                                            static_cast<uint32_t>(draw));
    // Wrapping (not overflowing) on absurd counters.
    const auto scaledWins = static_cast<int64_t>((static_cast<uint64_t>(win) + static_cast<uint64_t>(draw / 2)) * 1000u);
    // Example: 7 wins, 2 losses and 2 draws give 11 games and scaledWins (7 + 1) x 1000 = 8000, so
    // the ratio is 727, shown as "72.7%". With no games the ratio is 0.
    const int64_t ratio = games >= 1 ? scaledWins / games : 0;
    // No rank at level 0 or below; a negative level reads as level 0.
    int64_t dw = item[CGameData::Dw];
    if (dw <= 0) {
        dw = 0;
        ranking = 0;
    }

    std::map<std::wstring, std::wstring> values;
    // Only admins see the uid in the title.
    values[L"$TITLE$"] = context.admin ? FormatStringW(L"用户详情 - uid:%I64d", uid) : L"用户详情";
    values[L"$USERNAME$"] = EscapeHtml(Utf8ToWide(qnp::JsonString(details, "username")));
    values[L"$ENERGYNAME$"] = EscapeHtml(context.energyWord);
    // The escaped level title is followed directly by the points and 分: a title T with 1200 points
    // gives "T1200分".
    values[L"$DWJF$"] = FormatStringW(L"%s%I64d分", LevelTitle(context.players, dw), item[CGameData::Jf]);
    // A level clamped to 0 above forces "无排名" even when the answer had a ranking.
    values[L"$RANKING$"] = ranking == 0 ? L"无排名" : FormatStringW(L"%I64d", ranking);
    values[L"$BESTDWJF$"] = FormatStringW(L"%s%I64d分", LevelTitle(context.players, bestDw), bestJf);
    values[L"$ENERGY$"] = FormatStringW(L"%I64d", item[CGameData::Energy]);
    // Integer division: 119 gives 1 and 120 gives 2.
    values[L"$EXP$"] = FormatStringW(L"%I64d", item[CGameData::Exp] / 60);
    // playspeed is in milliseconds: 1234 shows as "1.234s".
    values[L"$PLAYSPEED$"] = FormatStringW(L"%.3fs", qnp::JsonDouble(details, "playspeed") * 0.001);
    values[L"$WIN$"] = FormatStringW(L"%I64d", win);
    values[L"$LOSE$"] = FormatStringW(L"%I64d", lose);
    values[L"$DRAW$"] = FormatStringW(L"%I64d", draw);
    values[L"$WINRATIO$"] = FormatStringW(L"%.1f%%", static_cast<double>(ratio) / 10.0);
    values[L"$ESCAPE$"] = FormatStringW(L"%I64d", item[CGameData::Escape]);
    values[L"$PLAYCOUNT$"] = FormatStringW(L"%I64d", static_cast<int64_t>(games));
    values[L"$ACTIVEMONTH$"] = FormatStringW(L"%I64d", item[CGameData::ActiveMonth]);
    values[L"$ACTIVE$"] = FormatStringW(L"%I64d", item[CGameData::Active]);
    values[L"$JFMONTH$"] = FormatStringW(L"%I64d", item[CGameData::JfMonth]);
    // Without an integer "tpc", both the label and the value are empty, which leaves the last cell
    // blank.
    const bool hasTpc = qnp::JsonIsInteger(qnp::JsonMember(details, "tpc"));
    values[L"$TPCNAME$"] = hasTpc ? L"今日对局：" : L"";
    values[L"$TPC$"] = hasTpc ? FormatStringW(L"%I64d", qnp::JsonInt64(details, "tpc")) : L"";
    // Example: at 144 DPI (scale 1.5), the title font is 48, the content font 30 and the spacing
    // 24.
    values[L"$TITLEFONTSIZE$"] = std::to_wstring(context.scale.Scale(TitleFontSize));
    values[L"$CONTENTFONTSIZE$"] = std::to_wstring(context.scale.Scale(ContentFontSize));
    values[L"$CELLSPACING$"] = std::to_wstring(context.scale.Scale(CellSpacing));
    values[L"$ITEMCOLOR$"] = L"333333";
    return FillPlaceholders(UserDetailsTemplate(), values);
}

std::wstring UserDetailsPath(const std::wstring& dataFolder, uint32_t ownUid)
{
    // No separator is inserted, so dataFolder must end in '/'; uid 42 gives
    // "<dataFolder>kavrelL/userdetails_u42".
    return dataFolder + FormatStringW(L"kavrelL/userdetails_u%u", ownUid);
}
