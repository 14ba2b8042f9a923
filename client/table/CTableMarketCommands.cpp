/*
 * Each command returns at once while a page dialog is open, bumps its usage counter, runs a page
 * through the lobby and turns the string the page closed with into an action. Market results go
 * through OnMarketResult to the placement match, the energy exchange or BuyItem, which looks the
 * link up in the shop JSON; referrer results are matched against a fixed table. Requests leave as
 * JSON text on the game socket through SendJson, except the placement start, which goes as a game
 * message through the table's SendGameMsg. Energy and points come from the own player's item array
 * through OwnItem.
 */
#include "client/table/CTableMarketCommands.h"

#include "client/main/CClientData.h"
#include "client/main/CGameData.h"
#include "client/main/CPlayerList.h"
#include "client/main/CUsageRecord.h"
#include "rules/card_text.h"
#include "client/main/ClientStateHelpers.h"
#include "client/main/ILobbyServices.h"
#include "client/main/JsonToString.h"
#include "client/main/ScreenScale.h"
#include "client/table/CTableServices.h"
#include "client/table/EnergyMarketPage.h"
#include "client/table/WebAccountUrl.h"
#include "platform/core/messagebox_style.h"
#include "platform/net/IClientSocket.h"
#include "qnp/log.h"
#include "qnp/messages_game.h"
#include "util/format.h"
#include "util/settings.h"
#include "util/textconv.h"
#include "util/textfile.h"

#include <json/value.h>

#include <array>
#include <string_view>

namespace {

// Indices into the usage counters; the static_asserts below stop the build if UsageCounterNames
// holds another name at any of these indices.
constexpr int HelpCounter = 14;
constexpr int MarketCounter = 15;
constexpr int ReferrerCounter = 25;
static_assert(std::string_view(UsageCounterNames[HelpCounter]) == "dlg_help");
static_assert(std::string_view(UsageCounterNames[MarketCounter]) == "dlg_conv_energy");
static_assert(std::string_view(UsageCounterNames[ReferrerCounter]) == "btn_referrer_conv");

// Page sizes in unscaled pixels, scaled by the screen DPI before use; the web account page takes
// only its width from here and its height from the main window less the scaled margin.
constexpr int HelpWidth = 900;
constexpr int HelpHeight = 550;
constexpr int MarketWidth = 900;
constexpr int MarketHeight = 650;
constexpr int PlacementWidth = 750;
constexpr int PlacementHeight = 700;
constexpr int ReferrerWidth = 900;
constexpr int ReferrerHeight = 660;
constexpr int WebAccountWidth = 1020;
constexpr int WebAccountHeightMargin = 40;

constexpr const char* ForumAddressKey = "ForumAddress";
constexpr const char* ReferrerAddressKey = "ReferrerAddress";

// One offer of the referrer page: the text the page closes with, the referrer points it costs, and
// the yes/no question asked before the request is sent.
struct ReferrerConversion {
    const wchar_t* result;
    int64_t points;
    const wchar_t* question;
};

// Searched in order against the referrer page's result; the matching result text itself is sent as
// convidx.
constexpr std::array<ReferrerConversion, 4> ReferrerConversions = {{
    {L"Y100", 100000, L"兑换100元充值卡需要从您的总推荐分中扣除100000分，是否继续？"},
    {L"Y1000", 1000000, L"兑换价值1000元手机需要从您的总推荐分中扣除1000000分，是否继续？"},
    {L"Y5000", 5000000, L"兑换价值5000元手机需要从您的总推荐分中扣除5000000分，是否继续？"},
    {L"ENERGY10W", 10000, L"兑换100000内力需要从您的总推荐分中扣除10000分，是否继续？"},
}};

// An unset setting reads as empty text, which its caller takes as the command being switched off.
std::string SettingText(const char* key)
{
    return ReadSetting(key).value_or(std::string());
}

}  // namespace

CTableMarketCommands::CTableMarketCommands(CTableContext& context, CTableServices& table)
    : m_Context(context), m_Table(table)
{
}

// When url is false, content is handed to the dialog as HTML text. The returned string is what the
// page closed with; OnMarketResult takes an empty one as closed without a choice.
std::wstring CTableMarketCommands::RunPage(bool url, const std::wstring& content, int width, int height)
{
    const CScreenScale scale(m_Context.lobby.GetScreenDpi());
    return m_Context.lobby.RunWebDialog(url ? ILobbyServices::WebContent::Url : ILobbyServices::WebContent::Html,
                                        content, scale.Scale(width), scale.Scale(height));
}

bool CTableMarketCommands::Ask(const std::wstring& caption, const std::wstring& text)
{
    return m_Context.lobby.ShowMessageBox(MB_YESNO | MB_ICONQUESTION, 0, caption, text) == IDYES;
}

// Without a game socket nothing is sent and the caller is not told.
void CTableMarketCommands::SendJson(const Json::Value& message)
{
    if (IClientSocket* game = m_Context.clientData.m_GameSocket)
        game->SendJSON(0, JsonToString(message));
}

// item is one of the CGameData item indices; m_Self is dereferenced, so the own player must exist
// when a command reads its items.
int64_t CTableMarketCommands::OwnItem(int item) const
{
    return m_Context.players.m_Self->m_GameData.m_Items[item];
}

// The server's name for energy, or the default word when the client data holds none; EnergyUnit
// below does the same for the unit.
std::wstring CTableMarketCommands::EnergyWord() const
{
    const std::wstring& word = m_Context.clientData.m_EnergyWord;
    return word.empty() ? L"内力" : word;
}

std::wstring CTableMarketCommands::EnergyUnit() const
{
    const std::wstring& unit = m_Context.clientData.m_EnergyUnit;
    return unit.empty() ? L"点" : unit;
}

void CTableMarketCommands::ShowHelp()
{
    if (m_Context.lobby.IsWebDialogOpen())
        return;
    CClientData& data = m_Context.clientData;
    ++data.m_Usage.m_Counters[HelpCounter];
    // A page that closes with "about_dw" leads on to the lobby's level list.
    if (RunPage(true, data.m_ProgramFolder + L"help.html", HelpWidth, HelpHeight) == L"about_dw")
        m_Context.lobby.ShowLevelList();
}

void CTableMarketCommands::ShowCmdWnd()
{
    m_Context.lobby.ShowCmdWnd();
}

void CTableMarketCommands::ShowWebAccount()
{
    const CPlayerList& players = m_Context.players;
    // Needs a forum uid and a forum address.
    if (players.m_ForumUid == 0 || m_Context.lobby.IsWebDialogOpen())
        return;
    const std::string address = SettingText(ForumAddressKey);
    if (address.empty())
        return;
    // The uid and password are built into the address; no value comes back when the address is not
    // https.
    const std::optional<std::wstring> url = BuildWebAccountUrl(address, players.m_ForumUid, players.m_ForumPassword);
    if (!url) {
        // The password travels in the address: never over plain http.
        Log(4, "The forum address is not an https address; the forum page is not opened");
        return;
    }
    const CScreenScale scale(m_Context.lobby.GetScreenDpi());
    // Unlike RunPage, the height comes from the main window so the page fits its current size.
    m_Context.lobby.RunWebDialog(ILobbyServices::WebContent::Url, *url, scale.Scale(WebAccountWidth),
                                 m_Context.lobby.GetMainWindowHeight() - scale.Scale(WebAccountHeightMargin));
}

void CTableMarketCommands::ShowEnergyMarket()
{
    if (m_Context.lobby.IsWebDialogOpen())
        return;
    CClientData& data = m_Context.clientData;
    // The page is built from the template file, the shop JSON and these values; placement links
    // appear only in play type 1.
    EnergyMarketValues values;
    values.energyWord = EnergyWord();
    values.energy = OwnItem(CGameData::Energy);
    values.placementLinks = data.m_PlayType == 1;
    values.scale = CScreenScale(m_Context.lobby.GetScreenDpi());
    const std::wstring page = BuildEnergyMarketPage(
        ReadTextFile(data.m_TemplateFolder + L"convenergy.html", kTextDetect), data.m_EnergyMarket, values);
    ++data.m_Usage.m_Counters[MarketCounter];
    OnMarketResult(RunPage(false, page, MarketWidth, MarketHeight));
}

void CTableMarketCommands::OnMarketResult(const std::wstring& result)
{
    // Closed without a link: nothing chosen.
    if (result.empty())
        return;
    // Outside play type 1 this text is not a placement request and falls through to BuyItem as a
    // shop link.
    if (result == L"dingjisai" && m_Context.clientData.m_PlayType == 1) {
        JoinPlacementMatch();
        return;
    }
    if (result == L"energy2jf") {
        m_Context.lobby.ExchangeEnergy();
        return;
    }
    BuyItem(result);
}

void CTableMarketCommands::JoinPlacementMatch()
{
    const CClientData& data = m_Context.clientData;
    // An entry cost below 1 means there is no placement match to join.
    if (data.m_Placement.m_PlacementEnergy < 1)
        return;
    if (data.m_GameState != 0) {
        m_Context.lobby.ShowMessageBox(MB_ICONEXCLAMATION, 0, L"定级赛",
                                       L"当前正在对局中，不能参加定级赛，请在对局结束后再试。");
        return;
    }
    const std::wstring answer =
        RunPage(true, data.m_TemplateFolder + L"dingjisai.html", PlacementWidth, PlacementHeight);
    if (answer != L"join")
        return;
    // The page's loop ran packets: a game may have begun, the offer may be
    // gone.
    if (data.m_GameState != 0 || data.m_PlayType != 1 || data.m_Placement.m_PlacementEnergy < 1)
        return;
    // Example: with an entry cost of 300, energy 250 gets the refusal box; 300 or more sends the
    // start message with the low byte of m_StatusId as its option.
    if (OwnItem(CGameData::Energy) >= data.m_Placement.m_PlacementEnergy) {
        qnp::CGameClientStart start;
        start.uid = m_Context.players.m_Self->m_Uid;
        start.option = static_cast<uint8_t>(data.m_Placement.m_StatusId & 0xFF);
        m_Table.SendGameMsg(&start);
    } else {
        m_Context.lobby.ShowMessageBox(MB_ICONEXCLAMATION, 0, L"定级赛", L"您没有足够的内力参加定级赛");
    }
}

void CTableMarketCommands::BuyItem(const std::wstring& result)
{
    // The shop as it is now: a new one may have arrived while the page was
    // open.
    const Json::Value& shop = m_Context.clientData.m_EnergyMarket;
    // Shop links carry the "qnclose:" prefix, so the page result is prefixed before the lookup; a
    // link not in the shop does nothing.
    const std::string link = "qnclose:" + WideToUtf8(result);
    const Json::Value* item = FindShopItem(shop, link);
    if (!item)
        return;
    const std::wstring caption = Utf8ToWide(ShopText(shop, "title"));
    const int64_t price = ShopItemEnergy(*item);
    // Example: price 500 and energy 499 give the refusal box, which closes itself after
    // RefusalBoxTimeoutMs; 500 goes on to the question.
    if (OwnItem(CGameData::Energy) < price) {
        m_Context.lobby.ShowMessageBox(MB_ICONEXCLAMATION, RefusalBoxTimeoutMs, caption,
                                       FormatStringW(L"%s不足，无法购买。", EnergyWord()));
        return;
    }
    const std::wstring question =
        FormatStringW(L"购买%s, 需要%I64d%s%s, 可使用%s, 是否要购买?", Utf8ToWide(ShopText(*item, "name")), price,
                      EnergyUnit(), EnergyWord(), Utf8ToWide(ShopText(*item, "expiry")));
    if (!Ask(caption, question))
        return;
    Json::Value request(Json::objectValue);
    request["proto"] = "energy_buy";
    request["link"] = link;
    SendJson(request);
}

void CTableMarketCommands::ConvertReferrerScore()
{
    if (m_Context.lobby.IsWebDialogOpen())
        return;
    std::string address = SettingText(ReferrerAddressKey);
    // Trailing slashes are dropped so the fixed path joins with exactly one slash: "a//" becomes
    // "a" + "/referrer/…". An address made only of slashes ends up empty and the command stops.
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    if (address.empty())
        return;
    ++m_Context.clientData.m_Usage.m_Counters[ReferrerCounter];
    const std::wstring result =
        RunPage(true, Utf8ToWide(address) + L"/referrer/referrerconv.html", ReferrerWidth, ReferrerHeight);
    // A result that matches no offer, empty included, does nothing. Example: "Y1000" with 999999
    // points is refused; with 1000000 or more the question is asked and "Y1000" is sent.
    for (const ReferrerConversion& conversion : ReferrerConversions) {
        if (result != conversion.result)
            continue;
        if (OwnItem(CGameData::Referrer) < conversion.points) {
            m_Context.lobby.ShowMessageBox(MB_ICONEXCLAMATION, RefusalBoxTimeoutMs, L"推荐分兑换",
                                           L"您没有足够的推荐分。");
            return;
        }
        if (!Ask(L"推荐分兑换", conversion.question))
            return;
        Json::Value request(Json::objectValue);
        request["proto"] = "req_use_referrer_score";
        request["convidx"] = WideToUtf8(result);
        SendJson(request);
        return;
    }
}

void CTableMarketCommands::UseRedealProp()
{
    // Without the prop the player is offered the market, opened through the table so the same
    // open-page check applies.
    if (m_Context.players.GetPropCount("redeal") < 1) {
        if (Ask(L"重新发牌", L"您没有重新发牌道具，是否进入道具市场购买？"))
            m_Table.ShowEnergyMarket();
        return;
    }
    if (!Ask(L"重新发牌", L"是否确定要使用重新发牌道具？"))
        return;
    Json::Value request(Json::objectValue);
    request["proto"] = "daoju";
    request["func"] = "redeal";
    SendJson(request);
}

void CTableMarketCommands::UseSwapCardProp()
{
    const CClientData& data = m_Context.clientData;
    uint8_t cards[CClientData::SEAT_CARDS] = {};
    // Needs the player's turn and exactly one selected card.
    if (!IsMyTurn(data, m_Context.players) || m_Table.GetSelectedCards(cards) != 1)
        return;
    // The card is taken now: the box's loop may move the turn on.
    const uint8_t card = cards[0];
    if (m_Context.players.GetPropCount("swappai") < 1) {
        if (Ask(L"换牌", L"您没有换牌道具，是否进入道具市场购买？"))
            m_Table.ShowEnergyMarket();
        return;
    }
    if (!Ask(L"换牌", L"是否确定要使用换牌道具换掉当前选中的牌？"))
        return;
    // After the box the turn and selection are read again and must still hold the same single
    // card, so the request never names a card other than the one the player was asked about.
    if (!IsMyTurn(data, m_Context.players) || m_Table.GetSelectedCards(cards) != 1 || cards[0] != card)
        return;
    Json::Value request(Json::objectValue);
    request["proto"] = "daoju";
    request["func"] = "swappai";
    // The card goes out as the single character CardToChar gives it.
    request["data"] = std::string(1, CardToChar(card));
    SendJson(request);
}
