// The table's page, market and prop commands: the market page from the shop,
// the market's results, the referrer conversions, the two props, the forum
// address and the help page; with scripted pages and boxes and a recording
// game connection.

#include "table_account_fixture.h"

#include "client/main/CGameData.h"
#include "rules/card_text.h"
#include "client/table/EnergyMarketPage.h"
#include "client/table/WebAccountUrl.h"
#include "platform/core/messagebox_style.h"
#include "qnp/messages_game.h"
#include "qnp/streams.h"
#include "util/settings.h"

#include <gtest/gtest.h>

#include <json/reader.h>

#include <deque>
#include <functional>
#include <sstream>

namespace {

// Parses the text with jsoncpp. A parse error becomes a non-fatal test failure that carries the
// reader's messages, and the test goes on with whatever value the reader produced.
Json::Value ParseJson(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors;
    return value;
}

// A letter in front of each marker and a '|' between them make the expected page show which text
// replaced which marker. The market page and the fixture's convenergy.html both use this template.
constexpr const char* Template =
    "S<!-- SUBTITLE -->|T<!-- TITLE -->|H<!-- TABLEHEADER -->|C<!-- TABLECONTENTS -->|E<!-- EXPLAIN -->|"
    "F<!-- WEBFONTSIZE -->";

// Two items with the same link (the first one counts), an item that is no
// object, texts that need escaping.
constexpr const char* Shop = R"({"proto":"energymarket","title":"道具<店>","explain":"<b>说明</b>","list":[
  {"name":"重发&牌","comment":"\"好\"","energy":500,"expiry":"7天","link":"qnclose:buy_redeal_5"},
  3,
  {"name":"换牌","comment":"c","energy":1800,"expiry":"30天","link":"qnclose:x'y"},
  {"name":"二号","comment":"d","energy":1,"expiry":"1天","link":"qnclose:buy_redeal_5"}
]})";

// The title and the item texts are HTML-escaped (& < > " and ' as &#39;), while the explanation is
// inserted raw. Rows are numbered by their position in the list, so the non-object entry is
// skipped but still uses number 2. The duplicate link appears in both of its rows, and the font
// marker becomes 14 at the default scale.
TEST(EnergyMarketPage, ReplacesEveryMarkerWithEscapedShopTexts)
{
    EnergyMarketValues values;
    values.energyWord = L"内力";
    values.energy = 1234;
    values.placementLinks = false;
    const std::wstring page = BuildEnergyMarketPage(Utf8ToWide(Template), ParseJson(Shop), values);
    const std::wstring expected =
        L"S<center><span style='font-size:24px;'>您当前的内力: <b style='color:#00F'>1234</b></span></center><br>"
        L"|T道具&lt;店&gt;"
        L"|H<tr><th>序号</th><th>道具名</th><th>简介</th><th>需要内力</th><th>可使用</th><th> </th></tr>\n"
        L"|C<tr><td>1.</td><td>重发&amp;牌</td><td>&quot;好&quot;</td><td>500</td><td>7天</td>"
        L"<td><a href=\"qnclose:buy_redeal_5\">购买</a></td></tr>"
        L"<tr><td>3.</td><td>换牌</td><td>c</td><td>1800</td><td>30天</td>"
        L"<td><a href=\"qnclose:x&#39;y\">购买</a></td></tr>"
        L"<tr><td>4.</td><td>二号</td><td>d</td><td>1</td><td>1天</td>"
        L"<td><a href=\"qnclose:buy_redeal_5\">购买</a></td></tr>"
        L"|E<b>说明</b>|F14";
    EXPECT_EQ(page, expected);
}

// With a scale of 120, 24px becomes 30 and the page font becomes 17 instead of 14. These sizes fit
// scaling by 120/96, with 17.5 cut down to 17. The two placement links appear only when
// placementLinks is set.
TEST(EnergyMarketPage, PlacementLinksOnlyForPlayTypeOneScaledWithTheScreen)
{
    EnergyMarketValues values;
    values.energyWord = L"真气";
    values.energy = 5;
    values.placementLinks = true;
    values.scale = CScreenScale(120);
    const std::wstring page =
        BuildEnergyMarketPage(L"<!-- SUBTITLE -->#<!-- WEBFONTSIZE -->", Json::Value(Json::objectValue), values);
    EXPECT_EQ(page,
              L"<center><span style='font-size:30px;'>您当前的真气: <b style='color:#00F'>5</b></span></center><br>"
              L"<center><a style=\"font-size:40px;\" href=\"qnclose:dingjisai\">参加定级赛</a> &nbsp; &nbsp; "
              L"&nbsp; <a style=\"font-size:40px;\" href=\"qnclose:energy2jf\">真气换积分</a></center><br>#17");

    // No list, a list of the wrong kind, no template: empty parts.
    values.placementLinks = false;
    // A "list" that is an object rather than an array produces no rows. An empty template produces
    // an empty page, even with a full shop.
    EXPECT_EQ(BuildEnergyMarketPage(L"[<!-- TABLECONTENTS -->]", ParseJson(R"({"list":{"a":1}})"), values), L"[]");
    EXPECT_EQ(BuildEnergyMarketPage(L"", ParseJson(Shop), values), L"");
}

// Codes 1..26 map to 'A'..'Z', 27..52 to 'a'..'z', and 53..55 to '1'..'3'; every other code gives
// '0'. The loop checks that CardFromChar undoes the mapping for each valid code.
TEST(CardToChar, IsTheInverseOfTheCardText)
{
    const std::pair<int, char> cases[] = {{1, 'A'}, {26, 'Z'}, {27, 'a'}, {52, 'z'}, {53, '1'},
                                          {54, '2'}, {55, '3'}, {0, '0'}, {56, '0'}, {255, '0'}};
    for (const auto& [code, character] : cases)
        EXPECT_EQ(CardToChar(static_cast<uint8_t>(code)), character) << code;
    for (int code = 1; code <= 55; ++code)
        EXPECT_EQ(CardFromChar(CardToChar(static_cast<uint8_t>(code))), code);
}

// The count is the sum of the "<name>_gift" and "<name>_buy" entries, and the bare "<name>" key is
// ignored. INT_MAX plus 5 still gives INT_MAX, so the sum is clamped instead of wrapping.
TEST(PropCount, AddsGiftAndBoughtCounts)
{
    CPlayerList players;
    players.m_PropCounts = {{"redeal_gift", 2}, {"redeal_buy", 3}, {"swappai_buy", 1}, {"redeal", 100}};
    EXPECT_EQ(players.GetPropCount("redeal"), 5);
    EXPECT_EQ(players.GetPropCount("swappai"), 1);
    EXPECT_EQ(players.GetPropCount("other"), 0);
    players.m_PropCounts = {{"redeal_gift", 2147483647}, {"redeal_buy", 5}};
    EXPECT_EQ(players.GetPropCount("redeal"), 2147483647);
}

// The login path is appended with a slash only when the address lacks one. The scheme test ignores
// case. Addresses are refused when the scheme is not https, the host is empty or starts with a
// slash, or the host contains a space.
TEST(WebAccountUrl, EncodesTheCredentialsAndNeedsHttps)
{
    EXPECT_EQ(BuildWebAccountUrl("https://forum.example:3080/", 77, "a&b#c d?"),
              std::optional<std::wstring>(L"https://forum.example:3080/user-login.htm?un=77&pw=a%26b%23c%20d%3F&ac=auto"));
    EXPECT_EQ(BuildWebAccountUrl("HTTPS://forum.example", 5, "密"),
              std::optional<std::wstring>(L"HTTPS://forum.example/user-login.htm?un=5&pw=%E5%AF%86&ac=auto"));
    for (const char* refused : {"http://forum.example:3080", "https://", "https:///path", "ftp://forum.example",
                                "forum.example", "https://a b"})
        EXPECT_FALSE(BuildWebAccountUrl(refused, 77, "x").has_value()) << refused;
    // Only letters, digits and - . _ ~ stay as they are. '+', '/' and '%' are encoded as well.
    EXPECT_EQ(PercentEncode("Az09-._~+/%"), "Az09-._~%2B%2F%25");
}

// Every test starts from a written convenergy.html template, the shop JSON above and the energy
// words. Play type 1 is set, so the placement links are on unless a test changes it.
struct MarketCommands : AccountFixture, ::testing::Test {
    MarketCommands()
    {
        WriteTemplate("convenergy.html", Template);
        clientData.m_EnergyMarket = ParseJson(Shop);
        clientData.m_EnergyWord = L"内力";
        clientData.m_EnergyUnit = L"点";
        clientData.m_PlayType = 1;
        table.m_RunMarket = true;
    }
    // Both helpers return the lobby's recorded calls as strings with their arguments, so tests
    // compare whole dialog and box calls.
    std::vector<std::string> Pages() const { return lobby.CallsOf("RunWebDialog"); }
    std::vector<std::string> Boxes() const { return lobby.CallsOf("ShowMessageBox"); }
    // The sent start messages' options.
    std::vector<int> SentStarts() const
    {
        std::vector<int> options;
        for (const std::vector<uint8_t>& bytes : game.m_SentPackages) {
            // A sent package starts with a two-byte little-endian packet id. Only start packages
            // are decoded, and each must carry the own uid.
            if (bytes.size() < 2 || (bytes[0] | bytes[1] << 8) != qnp::PID_GAME_CLIENT_START)
                continue;
            qnp::bistream in(bytes.data() + 2, bytes.size() - 2);
            qnp::CGameClientStart start;
            start.read(in);
            EXPECT_EQ(start.uid, OwnUid);
            options.push_back(start.option);
        }
        return options;
    }
};

// The first RunWebDialog argument is 0 here, with the built page text inline; the file and address
// pages below pass 1 and a path. The page size is 900×650, and the counter goes up once per shown
// page.
TEST_F(MarketCommands, MarketPageIsShownAndCounted)
{
    Own(CGameData::Energy) = 1234;
    table.ShowEnergyMarket();
    ASSERT_EQ(Pages().size(), 1u);
    EXPECT_EQ(Pages()[0].rfind("RunWebDialog(0,S<center>", 0), 0u);
    EXPECT_NE(Pages()[0].find("qnclose:energy2jf"), std::string::npos);
    EXPECT_NE(Pages()[0].find("|F14,900,650)"), std::string::npos);
    EXPECT_EQ(Counter("dlg_conv_energy"), 1);

    // No second page dialog.
    lobby.m_WebDialogOpen = true;
    table.ShowEnergyMarket();
    EXPECT_EQ(Pages().size(), 1u);
}

// Style 36 is a yes/no question box and 48 an exclamation box. The question is built from the shop
// title, the item name, the energy with its unit and word, and the expiry.
TEST_F(MarketCommands, PurchaseAsksWithEnoughEnergyAndRefusesWithLess)
{
    struct Case {
        const char* name;
        int64_t energy;
        std::wstring result;
        int answer;
        std::vector<std::string> boxes;
        std::vector<std::string> sent;
    };
    const std::string question =
        "ShowMessageBox(36,0,道具<店>,购买重发&牌, 需要500点内力, 可使用7天, 是否要购买?)";
    const std::string buy = "{\"link\":\"qnclose:buy_redeal_5\",\"proto\":\"energy_buy\"}\n";
    // An energy of exactly the price is enough, and 499 against 500 is refused. The price of 500
    // comes from the first item with this link, not the later item costing 1. A link that matches
    // no item, or a dialog closed with no result, shows nothing and sends nothing.
    const Case cases[] = {
        {"equal energy, yes: the first of two equal links", 500, L"buy_redeal_5", IDYES, {question}, {buy}},
        {"equal energy, no", 500, L"buy_redeal_5", IDNO, {question}, {}},
        {"one less: refused", 499, L"buy_redeal_5", IDYES, {"ShowMessageBox(48,5000,道具<店>,内力不足，无法购买。)"}, {}},
        {"a link of no item", 100000, L"buy_nothing", IDYES, {}, {}},
        {"closed without a link", 100000, L"", IDYES, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lobby.m_Calls.clear();
        game.m_SentJson.clear();
        Own(CGameData::Energy) = c.energy;
        lobby.m_WebDialogResult = c.result;
        lobby.m_MessageBoxAnswers = {c.answer};
        table.ShowEnergyMarket();
        EXPECT_EQ(Boxes(), c.boxes);
        EXPECT_EQ(game.m_SentJson, c.sent);
    }
}

// The exchange link is handled by the lobby's ExchangeEnergy and is not treated as an item
// purchase.
TEST_F(MarketCommands, ExchangeLinkOpensTheEnergyExchange)
{
    lobby.m_WebDialogResult = L"energy2jf";
    table.ShowEnergyMarket();
    EXPECT_EQ(lobby.CallsOf("ExchangeEnergy").size(), 1u);
    EXPECT_TRUE(game.m_SentJson.empty());
}

TEST_F(MarketCommands, PlacementEntryFromTheMarket)
{
    WriteTemplate("dingjisai.html", "<a href='qnclose:join'>join</a>");
    clientData.m_Placement.m_StatusId = 0x114;  // the low byte is sent
    const std::string placementPage = "RunWebDialog(1," + WideToUtf8(clientData.m_TemplateFolder) +
                                      "dingjisai.html,750,700)";
    struct Case {
        const char* name;
        int cost;
        int gameState;
        int64_t energy;
        std::vector<std::wstring> results;
        size_t pages;
        std::vector<std::string> boxes;
        std::vector<int> starts;
    };
    const std::string busy = "ShowMessageBox(48,0,定级赛,当前正在对局中，不能参加定级赛，请在对局结束后再试。)";
    const std::string poor = "ShowMessageBox(48,0,定级赛,您没有足够的内力参加定级赛)";
    // The game state is checked before the placement page opens, so a running game leaves one page
    // and a box. A cost of 0 opens no placement page at all. The energy check comes after the page
    // returns "join", and only then is a start sent. Any other result from that page does nothing.
    const Case cases[] = {
        {"enough energy", 5, 0, 5, {L"dingjisai", L"join"}, 2, {}, {0x14}},
        {"one less energy", 5, 0, 4, {L"dingjisai", L"join"}, 2, {poor}, {}},
        {"during a game", 5, 2, 5, {L"dingjisai", L"join"}, 1, {busy}, {}},
        {"cost 0: nothing", 0, 0, 5, {L"dingjisai", L"join"}, 1, {}, {}},
        {"page closed otherwise", 5, 0, 5, {L"dingjisai", L"close"}, 2, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lobby.m_Calls.clear();
        game.m_SentPackages.clear();
        clientData.m_Placement.m_PlacementEnergy = c.cost;
        clientData.m_GameState = c.gameState;
        Own(CGameData::Energy) = c.energy;
        lobby.m_WebDialogResults = std::deque<std::wstring>(c.results.begin(), c.results.end());
        table.ShowEnergyMarket();
        ASSERT_EQ(Pages().size(), c.pages);
        if (c.pages == 2) {
            EXPECT_EQ(Pages()[1], placementPage);
        }
        EXPECT_EQ(Boxes(), c.boxes);
        EXPECT_EQ(SentStarts(), c.starts);
    }
}

// The first modal (the market page) installs a second hook that starts a game during the placement
// page. "join" is then re-checked against the state and ends silently, with no start and no box.
TEST_F(MarketCommands, PlacementJoinIsCheckedAgainAfterItsPage)
{
    clientData.m_Placement.m_PlacementEnergy = 5;
    Own(CGameData::Energy) = 5;
    lobby.m_WebDialogResults = {L"dingjisai", L"join"};
    // A game begins while the placement page (the second page) is open.
    lobby.m_DuringModal = [this] { lobby.m_DuringModal = [this] { clientData.m_GameState = 1; }; };
    table.ShowEnergyMarket();
    EXPECT_EQ(Pages().size(), 2u);
    EXPECT_TRUE(SentStarts().empty());
    EXPECT_TRUE(Boxes().empty());
}

// "参加定级赛" is the own player's: a watched player's match, at a price the
// own energy would pay, neither opens its page nor starts it.
TEST_F(MarketCommands, PlacementEntryReadsTheOwnMatchNotAWatchedOne)
{
    clientData.m_WatchedPlacement.m_PlacementEnergy = 5;
    clientData.m_WatchedPlacement.m_StatusId = 0x14;
    clientData.m_WatchedPlacementUid = 4242;
    players.m_MasterUid = 4242;
    Own(CGameData::Energy) = 5;
    lobby.m_WebDialogResults = {L"dingjisai", L"join"};
    table.ShowEnergyMarket();
    EXPECT_EQ(Pages().size(), 1u);
    EXPECT_TRUE(SentStarts().empty());
    EXPECT_TRUE(Boxes().empty());
}

// Play type 0 leaves the placement links off the page, so a "dingjisai" result is looked up as an
// item link, and none matches.
TEST_F(MarketCommands, OtherPlayTypesTakeThePlacementLinkAsAnItemLink)
{
    clientData.m_PlayType = 0;
    clientData.m_Placement.m_PlacementEnergy = 5;
    Own(CGameData::Energy) = 5;
    lobby.m_WebDialogResults = {L"dingjisai", L"join"};
    table.ShowEnergyMarket();
    EXPECT_EQ(Pages().size(), 1u);
    EXPECT_EQ(Pages()[0].find("qnclose:dingjisai"), std::string::npos);
    EXPECT_TRUE(SentStarts().empty());
    EXPECT_TRUE(Boxes().empty());
}

// Without a ReferrerAddress setting, neither the page nor the counter is touched.
TEST_F(MarketCommands, ReferrerConversionThresholds)
{
    // No address: nothing.
    table.ConvertReferrerScore();
    EXPECT_TRUE(lobby.m_Calls.empty());
    EXPECT_EQ(Counter("btn_referrer_conv"), 0);

    ASSERT_TRUE(WriteSetting("ReferrerAddress", "https://ref.example/"));
    struct Case {
        const char* name;
        int64_t points;
        std::wstring result;
        int answer;
        std::vector<std::string> boxes;
        bool sent;
    };
    const std::string refused = "ShowMessageBox(48,5000,推荐分兑换,您没有足够的推荐分。)";
    // The prices traced here are ENERGY10W 10000, Y100 100000, Y1000 more than 999999, and Y5000
    // 5000000; having exactly the price is enough. An unknown choice still shows the page and
    // counts it, but asks and sends nothing. That is why all six cases add to the counter.
    const Case cases[] = {
        {"exactly 10000", 10000, L"ENERGY10W", IDYES,
         {"ShowMessageBox(36,0,推荐分兑换,兑换100000内力需要从您的总推荐分中扣除10000分，是否继续？)"}, true},
        {"one less", 9999, L"ENERGY10W", IDYES, {refused}, false},
        {"answered no", 100000, L"Y100", IDNO,
         {"ShowMessageBox(36,0,推荐分兑换,兑换100元充值卡需要从您的总推荐分中扣除100000分，是否继续？)"}, false},
        {"Y1000 short", 999999, L"Y1000", IDYES, {refused}, false},
        {"Y5000", 5000000, L"Y5000", IDYES,
         {"ShowMessageBox(36,0,推荐分兑换,兑换价值5000元手机需要从您的总推荐分中扣除5000000分，是否继续？)"}, true},
        {"unknown", 99999999, L"Y7", IDYES, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lobby.m_Calls.clear();
        game.m_SentJson.clear();
        Own(CGameData::Referrer) = c.points;
        lobby.m_WebDialogResult = c.result;
        lobby.m_MessageBoxAnswers = {c.answer};
        table.ConvertReferrerScore();
        // The page address is the setting followed by referrer/referrerconv.html.
        EXPECT_EQ(Pages(), std::vector<std::string>{"RunWebDialog(1,https://ref.example/referrer/referrerconv.html,900,660)"});
        EXPECT_EQ(Boxes(), c.boxes);
        const std::vector<std::string> sent =
            c.sent ? std::vector<std::string>{"{\"convidx\":\"" + WideToUtf8(c.result) +
                                              "\",\"proto\":\"req_use_referrer_score\"}\n"}
                   : std::vector<std::string>{};
        EXPECT_EQ(game.m_SentJson, sent);
    }
    EXPECT_EQ(Counter("btn_referrer_conv"), 6);
}

// With no props, the answer to the offer decides: no does nothing and yes opens the market. With
// one bought prop, the box asks for confirmation instead, and only the yes sends the redeal
// message. The single table call is still the one market opening from the first part.
TEST_F(MarketCommands, RedealPropOffersTheMarketWithoutProps)
{
    const std::string offer = "ShowMessageBox(36,0,重新发牌,您没有重新发牌道具，是否进入道具市场购买？)";
    lobby.m_MessageBoxAnswers = {IDNO, IDYES};
    table.UseRedealProp();
    EXPECT_TRUE(table.m_Calls.empty());
    table.UseRedealProp();
    EXPECT_EQ(table.m_Calls, std::vector<std::string>{"ShowEnergyMarket()"});
    EXPECT_EQ(Boxes(), (std::vector<std::string>{offer, offer}));
    EXPECT_TRUE(game.m_SentJson.empty());

    lobby.m_Calls.clear();
    players.m_PropCounts = {{"redeal_gift", 0}, {"redeal_buy", 1}};
    lobby.m_MessageBoxAnswers = {IDNO, IDYES};
    table.UseRedealProp();
    table.UseRedealProp();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"ShowMessageBox(36,0,重新发牌,是否确定要使用重新发牌道具？)",
                                                 "ShowMessageBox(36,0,重新发牌,是否确定要使用重新发牌道具？)"}));
    EXPECT_EQ(game.m_SentJson, std::vector<std::string>{"{\"func\":\"redeal\",\"proto\":\"daoju\"}\n"});
    EXPECT_EQ(table.m_Calls.size(), 1u);
}

// Seat 0 holds codes 54, 53, 40 and 1, which give '2', '1', 'n' and 'A'; 40 is 27+13, the
// fourteenth lowercase letter. The turn belongs to seat 0, game state is 2, and one gift swap prop
// is available.
struct SwapProp : MarketCommands {
    SwapProp()
    {
        clientData.m_GameState = 2;
        clientData.m_TurnSeat = 0;
        const uint8_t hand[] = {54, 53, 40, 1};
        std::copy(std::begin(hand), std::end(hand), clientData.m_Hands[0].begin());
        players.m_PropCounts = {{"swappai_gift", 1}};
    }
    // The selection flags of seat 0 are cleared first, so each call sets exactly the listed slots.
    void Select(std::initializer_list<int> chosen)
    {
        clientData.m_Selected[0].fill(0);
        for (int slot : chosen)
            clientData.m_Selected[0][slot] = 1;
    }
};

TEST_F(SwapProp, SendsTheOneSelectedCardAsItsCharacter)
{
    // Each slot sends its own card's character, so the order of the sent messages follows the
    // order of the cases.
    const std::pair<int, std::string> cases[] = {{0, "2"}, {1, "1"}, {3, "A"}, {2, "n"}};
    for (const auto& [slot, character] : cases) {
        Select({slot});
        lobby.m_MessageBoxAnswers = {IDYES};
        table.UseSwapCardProp();
    }
    EXPECT_EQ(game.m_SentJson, (std::vector<std::string>{
                                   "{\"data\":\"2\",\"func\":\"swappai\",\"proto\":\"daoju\"}\n",
                                   "{\"data\":\"1\",\"func\":\"swappai\",\"proto\":\"daoju\"}\n",
                                   "{\"data\":\"A\",\"func\":\"swappai\",\"proto\":\"daoju\"}\n",
                                   "{\"data\":\"n\",\"func\":\"swappai\",\"proto\":\"daoju\"}\n"}));
    EXPECT_EQ(Boxes().front(), "ShowMessageBox(36,0,换牌,是否确定要使用换牌道具换掉当前选中的牌？)");
}

// Two selected cards, no selected card, another seat's turn and no turn (-1) each stop the command
// before any box or message.
TEST_F(SwapProp, DoesNothingWithoutExactlyOneSelectedCardOnTheOwnTurn)
{
    Select({0, 1});
    table.UseSwapCardProp();
    Select({});
    table.UseSwapCardProp();
    Select({0});
    clientData.m_TurnSeat = 1;
    table.UseSwapCardProp();
    clientData.m_TurnSeat = -1;
    table.UseSwapCardProp();
    EXPECT_TRUE(lobby.m_Calls.empty());
    EXPECT_TRUE(game.m_SentJson.empty());
}

// The question is shown each time, and each change made while it is open is caught when the answer
// comes back. The changes are another card, two cards, a moved turn and a changed game state, and
// none of them sends anything.
TEST_F(SwapProp, SendsNothingWhenTheSelectionOrTurnChangedDuringTheQuestion)
{
    const std::function<void()> changes[] = {
        [this] { Select({1}); },
        [this] { Select({0, 1}); },
        [this] { clientData.m_TurnSeat = 2; },
        [this] { clientData.m_GameState = 3; },
    };
    for (const auto& change : changes) {
        Select({0});
        clientData.m_TurnSeat = 0;
        clientData.m_GameState = 2;
        lobby.m_MessageBoxAnswers = {IDYES};
        lobby.m_DuringModal = change;
        table.UseSwapCardProp();
    }
    EXPECT_EQ(Boxes().size(), 4u);
    EXPECT_TRUE(game.m_SentJson.empty());
}

// Without swap props the offer box replaces the confirmation, and yes opens the market, whatever
// card is selected.
TEST_F(SwapProp, WithoutPropsOffersTheMarket)
{
    players.m_PropCounts.clear();
    Select({0});
    lobby.m_MessageBoxAnswers = {IDYES};
    table.UseSwapCardProp();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"ShowMessageBox(36,0,换牌,您没有换牌道具，是否进入道具市场购买？)"});
    EXPECT_EQ(table.m_Calls, std::vector<std::string>{"ShowEnergyMarket()"});
    EXPECT_TRUE(game.m_SentJson.empty());
}

// With no forum uid, a plain http address or an empty address, no page opens and no box is shown.
// The 1275×718 size follows the screen DPI of 120 set just before the call.
TEST_F(MarketCommands, ForumPageOpensOnlyWithAnAccountAndAnHttpsAddress)
{
    players.m_ForumPassword = "a&b#c d?";
    // No forum account.
    ASSERT_TRUE(WriteSetting("ForumAddress", "https://forum.example:3080"));
    table.ShowWebAccount();
    players.m_ForumUid = 77;
    // Plain http: refused.
    ASSERT_TRUE(WriteSetting("ForumAddress", "http://forum.example:3080"));
    table.ShowWebAccount();
    // No address.
    ASSERT_TRUE(WriteSetting("ForumAddress", ""));
    table.ShowWebAccount();
    EXPECT_TRUE(lobby.m_Calls.empty());

    ASSERT_TRUE(WriteSetting("ForumAddress", "https://forum.example:3080"));
    lobby.m_ScreenDpi = 120;
    table.ShowWebAccount();
    EXPECT_EQ(Pages(), std::vector<std::string>{"RunWebDialog(1,https://forum.example:3080/user-login.htm?un=77&pw="
                                                "a%26b%23c%20d%3F&ac=auto,1275,718)"});
}

// help.html is opened from the program folder each time and counted each time. Only the "about_dw"
// result goes on to the lobby's level list.
TEST_F(MarketCommands, HelpPageLeadsToTheLevelList)
{
    lobby.m_WebDialogResult = L"about_dw";
    table.ShowHelp();
    lobby.m_WebDialogResult = L"other";
    table.ShowHelp();
    const std::string page = "RunWebDialog(1," + WideToUtf8(ProgramFolder()) + "help.html,900,550)";
    EXPECT_EQ(Pages(), (std::vector<std::string>{page, page}));
    EXPECT_EQ(lobby.CallsOf("ShowLevelList").size(), 1u);
    EXPECT_EQ(Counter("dlg_help"), 2);

    // The command window call is passed straight to the lobby's own ShowCmdWnd.
    table.ShowCmdWnd();
    EXPECT_EQ(lobby.CallsOf("ShowCmdWnd").size(), 1u);
}

}  // namespace
