/*
 * Builds the energy market page from a template and the shop JSON. Every read goes through
 * ShopText or ShopItemEnergy, which return empty or 0 for missing or mistyped members.
 * BuildEnergyMarketPage fills the markers in a fixed order, and FindShopItem gives other code the
 * item behind a clicked link.
 */
#include "client/table/EnergyMarketPage.h"

#include "client/table/ChallengePage.h"
#include "util/format.h"
#include "util/strings.h"
#include "util/textconv.h"

namespace {

constexpr int SubtitleFontSize = 24;
constexpr int LinkFontSize = 32;
constexpr int WebFontSize = 14;

// Widened from UTF-8 and then HTML-escaped, so a shop text cannot add markup to the page.
std::wstring EscapedText(const Json::Value& value, const char* key)
{
    return EscapeHtml(Utf8ToWide(ShopText(value, key)));
}

std::wstring HeaderRow(const std::wstring& energyWord)
{
    return FormatStringW(L"<tr><th>序号</th><th>道具名</th><th>简介</th><th>需要%s</th><th>可使用</th><th> </th></tr>\n",
                         energyWord);
}

std::wstring ItemRows(const Json::Value& shop)
{
    std::wstring rows;
    // A shop that is not an object, or that has no array "list", gives no rows at all.
    if (!shop.isObject() || !shop["list"].isArray())
        return rows;
    const Json::Value& list = shop["list"];
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& item = list[i];
        if (!item.isObject())
            continue;
        // The number shown is the item's index in "list" plus 1, not a running count. Example: if
        // item 2 is not an object, the rows read 1 and 3.
        rows += FormatStringW(
            L"<tr><td>%d.</td><td>%s</td><td>%s</td><td>%I64d</td><td>%s</td><td><a href=\"%s\">购买</a></td></tr>",
            static_cast<int>(i + 1), EscapedText(item, "name"), EscapedText(item, "comment"), ShopItemEnergy(item),
            EscapedText(item, "expiry"), EscapedText(item, "link"));
    }
    return rows;
}

std::wstring Subtitle(const EnergyMarketValues& values)
{
    // The sizes are scaled from 24 for the energy line and from 32 for the links, and %I64d prints
    // the 64-bit energy.
    std::wstring subtitle = FormatStringW(
        L"<center><span style='font-size:%dpx;'>您当前的%s: <b style='color:#00F'>%I64d</b></span></center><br>",
        values.scale.Scale(SubtitleFontSize), values.energyWord, values.energy);
    // Both links use the qnclose scheme, and the energy word is repeated in the second link's
    // text.
    if (values.placementLinks) {
        const int size = values.scale.Scale(LinkFontSize);
        subtitle += FormatStringW(L"<center><a style=\"font-size:%dpx;\" href=\"qnclose:dingjisai\">参加定级赛</a> "
                                  L"&nbsp; &nbsp; &nbsp; <a style=\"font-size:%dpx;\" "
                                  L"href=\"qnclose:energy2jf\">%s换积分</a></center><br>",
                                  size, size, values.energyWord);
    }
    return subtitle;
}

}  // namespace

std::string ShopText(const Json::Value& value, const char* key)
{
    if (!value.isObject())
        return {};
    // On a const object, a missing key reads as a null value, so it falls to the empty result.
    const Json::Value& member = value[key];
    return member.isString() ? member.asString() : std::string();
}

const Json::Value* FindShopItem(const Json::Value& shop, const std::string& link)
{
    if (!shop.isObject() || !shop["list"].isArray())
        return nullptr;
    // Returns the first match by exact string comparison; the pointer points into shop and is good
    // only while shop is alive and unchanged.
    for (const Json::Value& item : shop["list"]) {
        if (item.isObject() && item["link"].isString() && item["link"].asString() == link)
            return &item;
    }
    return nullptr;
}

int64_t ShopItemEnergy(const Json::Value& item)
{
    if (!item.isObject())
        return 0;
    const Json::Value& energy = item["energy"];
    return energy.isInt64() ? energy.asInt64() : 0;
}

std::wstring BuildEnergyMarketPage(std::wstring page, const Json::Value& shop, const EnergyMarketValues& values)
{
    ReplaceAllInPlaceW(page, L"<!-- SUBTITLE -->", Subtitle(values));
    // The title is escaped; "explain" further down is only widened, so it goes into the page as
    // markup.
    ReplaceAllInPlaceW(page, L"<!-- TITLE -->", EscapedText(shop, "title"));
    ReplaceAllInPlaceW(page, L"<!-- TABLEHEADER -->", HeaderRow(values.energyWord));
    ReplaceAllInPlaceW(page, L"<!-- TABLECONTENTS -->", ItemRows(shop));
    ReplaceAllInPlaceW(page, L"<!-- EXPLAIN -->", Utf8ToWide(ShopText(shop, "explain")));
    // The base size 14 goes through the same screen scale as the subtitle sizes.
    ReplaceAllInPlaceW(page, L"<!-- WEBFONTSIZE -->", std::to_wstring(values.scale.Scale(WebFontSize)));
    return page;
}
