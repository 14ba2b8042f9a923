// The hint button and the side mouse buttons over a card-hint library that
// answers what the test sets, the card analysis request, the analysis
// applied to the own hand, and the card-record dump's text.

#include "table_play_fixture.h"

#include "client/table/CardAnalysisText.h"
#include "qnp/json_helpers.h"
#include "rules/card_ai.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// Turns the compile-time folder HINT_LIBRARY_STANDIN_DIR into the wide string the table fixture
// takes; it is the default folder for HintFixture.
std::wstring StandinFolder()
{
    return QString::fromUtf8(HINT_LIBRARY_STANDIN_DIR).toStdWString();
}

// The table at the own turn of the fixture's mid-hand (the right seat's pair
// of nines to beat, the own jacks selected), online, with the stand-in
// card-hint library loaded from its own folder and the assets from the
// program folder.
struct HintFixture : TableFixtureOf<CPlayTable> {
    // The folder goes to the base fixture, which loads the card-hint library from it; a folder
    // without the library, as "/nonexistent/" below, leaves m_CardTip unloaded.
    explicit HintFixture(std::wstring libraryFolder = StandinFolder())
        : TableFixtureOf<CPlayTable>(937, 760, std::move(libraryFolder))
    {
        clientData.m_ProgramFolder = BuiltProgramFolder();
        // The asset folders hang off the program folder with backslash separators, so the images,
        // sounds and templates come from the built program while the library comes from its own
        // folder.
        clientData.m_ImageFolder = clientData.m_ProgramFolder + L"images\\";
        clientData.m_SoundFolder = clientData.m_ProgramFolder + L"sounds\\";
        clientData.m_TemplateFolder = clientData.m_ProgramFolder + L"templates\\";
        // The recording socket stands as the game connection, so SentPlays and m_SentJson can read
        // back what the table sent; the offline analysis case sets it to null.
        clientData.m_GameSocket = &socket;
        // The own player is uid 7001; a case that sets m_MasterUid to another uid (99) makes the
        // table treat the hand as another player's.
        players.m_Self = players.GetOrCreatePlayer(7001);
        // RTLD_NOLOAD only returns a handle when the base fixture has already loaded this library,
        // so no second copy is loaded and the handle stays null without it; the handle lets the
        // test reach the library's own exports.
        library = dlopen(HINT_LIBRARY_STANDIN_DIR "CardTipKavrel.so", RTLD_NOW | RTLD_NOLOAD);
    }
    ~HintFixture()
    {
        // dlopen with RTLD_NOLOAD still adds a reference, so this dlclose balances it.
        if (library)
            dlclose(library);
    }

    // Build first, then online and the mid-hand, then the own turn and UpdateButtons so the
    // buttons reflect that turn; the call records are cleared last so each test sees only its own
    // calls.
    void SetOwnTurn()
    {
        ASSERT_TRUE(Build());
        clientData.m_Online = true;
        SetMidHand(clientData);
        table.SetTurn(0);
        table.UpdateButtons();
        table.ClearCalls();
        lobby.ClearCalls();
    }
    // The library's answer: these suggestions of rank indexes.
    void SetAnswer(const std::vector<std::vector<uint8_t>>& suggestions)
    {
        // Without a handle the symbol lookups below cannot work, so the test stops here.
        ASSERT_NE(library, nullptr);
        uint8_t block[256] = {};
        // Layout: byte 0 holds the number of suggestions, then each suggestion's rank indexes
        // followed by a 0. Example: {{7, 7}, {9}} gives 2, 7, 7, 0, 9, 0.
        block[0] = static_cast<uint8_t>(suggestions.size());
        size_t at = 1;
        for (const std::vector<uint8_t>& ranks : suggestions) {
            for (uint8_t rank : ranks)
                block[at++] = rank;
            block[at++] = 0;
        }
        // The library's exported setter takes the block; the table then reads this answer from the
        // library on its next request.
        reinterpret_cast<void (*)(const uint8_t*)>(dlsym(library, "standin_set_answer"))(block);
    }
    // The library counts its own requests, so a test can tell whether the table asked again or
    // reused the answer it kept.
    int LibraryCalls() const { return reinterpret_cast<int (*)()>(dlsym(library, "standin_calls"))(); }

    // The selected own cards.
    std::vector<uint8_t> Selected() const
    {
        std::vector<uint8_t> cards;
        // Walks the slots in order, so the result lists the cards by slot, not by value.
        for (int slot = 0; slot < CClientData::SEAT_CARDS; ++slot) {
            if (clientData.m_Selected[0][slot])
                cards.push_back(clientData.m_Hands[0][slot]);
        }
        return cards;
    }
    std::vector<std::string> ChatLines() const { return lobby.CallsOf("AppendRichText"); }
    // The plays the game connection sent, read back.
    std::vector<qnp::CPaiOutPai> SentPlays() const
    {
        // Each recorded package starts with a two-byte little-endian packet id. Only play packets
        // are parsed, from the bytes after the id.
        std::vector<qnp::CPaiOutPai> plays;
        for (const std::vector<uint8_t>& package : socket.m_SentPackages) {
            if ((package[0] | package[1] << 8) != qnp::PID_PAI_OUTPAI)
                continue;
            qnp::bistream in(package.data() + 2, package.size() - 2);
            plays.emplace_back().read(in);
        }
        return plays;
    }

    CRecordingClientSocket socket;
    void* library = nullptr;
};

// The own hand's cards used below (suit, rank 0 ace .. 12 king).
const uint8_t BigJoker = kBigJoker;
// Card(suit, rank), with the ranks from ace 0 to king 12, as the comment above gives.
const uint8_t NineA = Card(1, 8), NineB = Card(2, 8), NineC = Card(3, 8);
const uint8_t JackA = Card(2, 10), JackB = Card(3, 10);
const uint8_t KingA = Card(3, 12), KingB = Card(0, 12);
const uint8_t SevenA = Card(1, 6), SevenB = Card(2, 6);  // SevenB lies in the higher slot
const uint8_t Eight = Card(0, 7);

// Rank indexes: three 1 .. king 11, ace 12, two 13, jokers 14 and 15.
constexpr uint8_t RankSeven = 5, RankNine = 7, RankJack = 9, RankKing = 11, RankSmallJoker = 14,
                  RankBigJoker = 15;

// Rebuilds the text the lobby records for one AppendRichText call: the lobby chat, the colour in
// decimal, the text, then four zeros.
std::string ChatLine(uint32_t colour, const std::string& text)
{
    return "AppendRichText(reChatLobby," + std::to_string(colour) + "," + text + ",0,0,0,0)";
}

// Three suggestions: the first three presses select them in turn, the fourth selects nothing and
// the fifth starts over at the first.
TEST(TableHint, ThreeSuggestionsCycleAndTheLibraryIsAskedOnce)
{
    HintFixture f;
    f.SetOwnTurn();
    ASSERT_TRUE(f.clientData.m_CardTip.IsLoaded());
    ASSERT_TRUE(f.Button(CHgeData::ButtonTips)->IsEnabled());
    f.SetAnswer({{RankNine, RankNine}, {RankJack, RankJack}, {RankKing, RankKing}});

    // The nines are the two in the higher slots, by the rule the highest-unselected-slot test
    // checks. Only the jacks and kings beat the right seat's nines, hence presses 2 and 3 alone
    // enable the play button.
    const std::vector<std::vector<uint8_t>> expected = {
        {NineB, NineC}, {JackA, JackB}, {KingA, KingB}, {}, {NineB, NineC}};
    for (size_t press = 0; press < expected.size(); ++press) {
        f.table.ShowHint();
        std::vector<uint8_t> selected = f.Selected();
        std::vector<uint8_t> want = expected[press];
        std::sort(selected.begin(), selected.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(selected, want) << "press " << press + 1;
        // The play button follows the selection: the jacks beat the nines.
        EXPECT_EQ(f.Button(CHgeData::ButtonOut)->IsEnabled(), press == 1 || press == 2) << "press " << press + 1;
    }
    // The answer is kept after the first request, so the five presses ask the library once while
    // the tips counter counts every press.
    EXPECT_EQ(f.LibraryCalls(), 1);
    EXPECT_EQ(f.Counter("btn_tips"), 5);

    // A play applied by any seat empties the kept answer: the next turn asks
    // again.
    f.table.ApplyPlay(PlayFixture::Play(1, {NineA}, 2), true);
    // ApplyPlay empties the kept result and resets the index, so the next ShowHint has to ask the
    // library again.
    EXPECT_EQ(f.clientData.m_HintResult[0], 0);
    EXPECT_EQ(f.clientData.m_HintIndex, 0);
    f.table.SetTurn(0);
    f.table.ShowHint();
    EXPECT_EQ(f.LibraryCalls(), 2);
}

TEST(TableHint, TheSideButtonsStepBackFromNothingToTheLastSuggestion)
{
    HintFixture f;
    f.SetOwnTurn();
    f.SetAnswer({{RankNine}, {RankJack}, {RankKing}});
    // The side button is named in the high word of wParam, as in the Windows XBUTTON messages.
    // XBUTTON2 steps back and XBUTTON1 steps forward.
    const WPARAM back = static_cast<WPARAM>(XBUTTON2) << 16;
    const WPARAM forward = static_cast<WPARAM>(XBUTTON1) << 16;

    // Stepping back from index 0 wraps to 3, the last suggestion. The next step back reaches 2,
    // the jack in the higher slot (JackB). Two steps forward go to 3 and then wrap to 0, which
    // selects nothing.
    f.table.OnSceneXButtonDown(back);
    EXPECT_EQ(f.clientData.m_HintIndex, 3);
    EXPECT_EQ(f.Selected(), std::vector<uint8_t>{KingA});
    f.table.OnSceneXButtonDown(back);
    EXPECT_EQ(f.Selected(), std::vector<uint8_t>{JackB});
    f.table.OnSceneXButtonDown(forward);
    f.table.OnSceneXButtonDown(forward);
    EXPECT_EQ(f.clientData.m_HintIndex, 0);
    EXPECT_TRUE(f.Selected().empty());
    EXPECT_EQ(f.LibraryCalls(), 1);
}

TEST(TableHint, EachRankSelectsTheHighestUnselectedSlotOfThatRank)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> ranks;
        std::vector<uint8_t> selected;
    };
    // The three-sevens case selects only the two sevens held. In the joker case the hand has no
    // small joker, so only the big joker is selected. 0x7F and 16 lie outside the rank indexes and
    // select nothing.
    const Case cases[] = {
        {"two sevens: both the hand holds", {RankSeven, RankSeven}, {SevenA, SevenB}},
        {"one seven: the one in the higher slot", {RankSeven}, {SevenB}},
        {"three sevens: only the two held", {RankSeven, RankSeven, RankSeven}, {SevenA, SevenB}},
        {"a rank the hand lacks selects nothing for it", {RankSmallJoker, RankBigJoker}, {BigJoker}},
        {"ranks outside 1..15 select nothing", {0x7F, 16}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HintFixture f;
        f.SetOwnTurn();
        f.SetAnswer({c.ranks});
        f.table.ShowHint();
        std::vector<uint8_t> selected = f.Selected();
        std::vector<uint8_t> want = c.selected;
        std::sort(selected.begin(), selected.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(selected, want);
    }
}

// An empty answer sends one pass, which is a play of count 0, and the kept result is emptied, so a
// later press asks again.
TEST(TableHint, NoSuggestionPassesWhenPassingIsAllowed)
{
    HintFixture f;
    f.SetOwnTurn();
    f.SetAnswer({});
    f.table.ShowHint();
    const std::vector<qnp::CPaiOutPai> sent = f.SentPlays();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].count, 0);
    EXPECT_EQ(f.clientData.m_HintResult[0], 0);

    // Leading (nothing to beat, the pass button disabled): no pass, and the
    // next press asks the library again.
    HintFixture lead;
    lead.SetOwnTurn();
    // With nothing played there is nothing to beat. Passing is then not allowed, so an empty
    // answer sends nothing and leaves the mid-hand's selected jacks as they were.
    lead.clientData.m_Played = {};
    lead.table.UpdateButtons();
    ASSERT_FALSE(lead.Button(CHgeData::ButtonCancel)->IsEnabled());
    lead.SetAnswer({});
    lead.table.ShowHint();
    lead.table.ShowHint();
    EXPECT_TRUE(lead.SentPlays().empty());
    // No answer is kept after an empty one, so each of the two presses asks the library.
    EXPECT_EQ(lead.LibraryCalls(), 2);
    EXPECT_EQ(lead.Selected(), (std::vector<uint8_t>{JackA, JackB}));
}

TEST(TableHint, NothingHappensOffTheOwnTurnOrWithoutTheLibrary)
{
    struct Case {
        const char* name;
        std::function<void(HintFixture&)> set;
    };
    // Each case breaks one condition of the own turn. The library is not asked and the selection
    // stays, yet the press is still counted.
    const Case cases[] = {
        {"another seat's turn", [](HintFixture& f) { f.clientData.m_TurnSeat = 1; }},
        {"another player's hand is viewed", [](HintFixture& f) { f.players.m_MasterUid = 99; }},
        {"no hand is being played", [](HintFixture& f) { f.clientData.m_GameState = 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HintFixture f;
        f.SetOwnTurn();
        f.SetAnswer({{RankKing}});
        c.set(f);
        f.table.ShowHint();
        EXPECT_EQ(f.LibraryCalls(), 0);
        EXPECT_EQ(f.Selected(), (std::vector<uint8_t>{JackA, JackB}));
        EXPECT_EQ(f.Counter("btn_tips"), 1);
    }
    // With no library loaded, ShowHint neither changes the selection nor passes.
    HintFixture without(L"/nonexistent/");
    without.SetOwnTurn();
    ASSERT_FALSE(without.clientData.m_CardTip.IsLoaded());
    without.table.ShowHint();
    EXPECT_EQ(without.Selected(), (std::vector<uint8_t>{JackA, JackB}));
    EXPECT_TRUE(without.SentPlays().empty());
}

TEST(TableAnalysis, TheRequestGoesOutOnceThenTheKeptAnswerIsApplied)
{
    HintFixture f;
    f.SetOwnTurn();
    f.table.AnalyseCards();
    ASSERT_EQ(f.socket.m_SentJson.size(), 1u);
    Json::Value request;
    ASSERT_TRUE(qnp::ParseJson(f.socket.m_SentJson[0], request));
    // The request has exactly the two members ai and proto; the ai value 11 is what the table
    // sends.
    EXPECT_EQ(request.getMemberNames(), (std::vector<std::string>{"ai", "proto"}));
    EXPECT_EQ(request["proto"], "req_pai_analyse");
    EXPECT_TRUE(request["ai"].isInt());
    EXPECT_EQ(request["ai"], 11);

    // Once an answer is held, AnalyseCards sends no new request and applies the answer instead.
    // Both the selection and the answer appear in ascending character order, so "xk" shows as [kx]
    // and "zM" as [Mz].
    f.clientData.m_PaiAnalysis = "zM";  // the two kings
    f.table.AnalyseCards();
    EXPECT_EQ(f.socket.m_SentJson.size(), 1u);
    EXPECT_EQ(f.ChatLines(), (std::vector<std::string>{ChatLine(0, "Btn = [kx] [Mz]\n"), ChatLine(0, "Select\n")}));
    EXPECT_EQ(f.Selected(), (std::vector<uint8_t>{KingB, KingA}));  // in slot order

    // Without a game connection nothing goes out.
    HintFixture offline;
    offline.SetOwnTurn();
    offline.clientData.m_GameSocket = nullptr;
    offline.table.AnalyseCards();
    EXPECT_TRUE(offline.socket.m_SentJson.empty());
}

TEST(TableAnalysis, TheAnswerAppliedToTheOwnHand)
{
    struct Case {
        const char* name;
        std::string answer;
        std::vector<std::string> chat;
        std::vector<uint8_t> selected;  // own cards selected after
    };
    // This is the mid-hand's selection. It is the expected result whenever the answer selects
    // nothing.
    const std::vector<uint8_t> jacks = {JackA, JackB};
    // If the answer names the cards already selected, "Same" is said and the selection is cleared.
    // Other answers replace it with their cards, and characters that name no card are skipped, as
    // "0!G" selecting only the seven shows.
    const Case cases[] = {
        {"no answer", "", {}, jacks},
        {"no play", "-", {}, jacks},
        {"the server's error", "!", {ChatLine(0x00007F, "分析功能服务器提示出错！\n")}, jacks},
        {"the selection in another order", "xk", {ChatLine(0, "Btn = [kx] [kx]\n"), ChatLine(0, "Same\n")}, {}},
        {"one seven: the one in the higher slot", "G", {ChatLine(0, "Btn = [kx] [G]\n"), ChatLine(0, "Select\n")},
         {SevenB}},
        {"an eight of another suit matches by rank", "U", {ChatLine(0, "Btn = [kx] [U]\n"), ChatLine(0, "Select\n")},
         {Eight}},
        {"three kings: only the two held", "MMM", {ChatLine(0, "Btn = [kx] [MMM]\n"), ChatLine(0, "Select\n")},
         {KingB, KingA}},
        {"characters that are no card select nothing", "0!G", {ChatLine(0, "Btn = [kx] [!0G]\n"), ChatLine(0, "Select\n")},
         {SevenB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HintFixture f;
        f.SetOwnTurn();
        f.clientData.m_PaiAnalysis = c.answer;
        f.table.ApplyPaiAnalysis();
        EXPECT_EQ(f.ChatLines(), c.chat);
        std::vector<uint8_t> selected = f.Selected();
        std::vector<uint8_t> want = c.selected;
        std::sort(selected.begin(), selected.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(selected, want);
        // Applying the answer leaves m_PaiAnalysis as it was, so a later AnalyseCards can apply it
        // again without a request.
        EXPECT_EQ(f.clientData.m_PaiAnalysis, c.answer);
    }

    // Only the first 27 characters are read (small jokers, which the hand
    // lacks, then a seven).
    HintFixture longAnswer;
    longAnswer.SetOwnTurn();
    longAnswer.clientData.m_PaiAnalysis = std::string(27, '1') + "G";
    longAnswer.table.ApplyPaiAnalysis();
    EXPECT_TRUE(longAnswer.Selected().empty());

    // Off the own turn the answer is kept and nothing is selected or said.
    HintFixture other;
    other.SetOwnTurn();
    // Moving the turn to seat 1 is enough to leave the own turn.
    other.clientData.m_TurnSeat = 1;
    other.clientData.m_PaiAnalysis = "zM";
    other.table.ApplyPaiAnalysis();
    EXPECT_TRUE(other.ChatLines().empty());
    EXPECT_EQ(other.Selected(), jacks);
    EXPECT_EQ(other.clientData.m_PaiAnalysis, "zM");
}

TEST(CardAnalysisText, CardTextAndHexadecimal)
{
    // CardsToText maps 1..26 to 'A'..'Z', 27..52 to 'a'..'z' and 53..55 to '1'..'3', so 1, 26, 27,
    // 52 and 53..55 give "AZaz123". The codes 0, 56 and 255 each give '0'. A null array gives an
    // empty string.
    const uint8_t cards[] = {1, 26, 27, 52, 53, 54, 55, 0, 56, 255};
    EXPECT_EQ(CardsToText(cards, 10), "AZaz1230" "00");
    EXPECT_EQ(CardsToText(nullptr, 3), "");
    const uint8_t bytes[] = {0x00, 0x0A, 0xF0, 0xFF, 0x5C};
    // Each byte is written as two upper-case hex digits.
    EXPECT_EQ(HexOfBytes(bytes, 5), "000AF0FF5C");
    EXPECT_EQ(HexOfBytes(nullptr, 5), "");
}

TEST(CardAnalysisText, TheDumpOfAKnownRecord)
{
    CardRecord record;
    record.cardNum = 2;
    record.locCard[0] = 0x0A;
    record.locCard[14] = 0xFF;
    record.cardPlayer[0] = 1;
    record.cardPlayer[1] = 3;
    record.cardOutLen[0] = 1;
    record.cardOutLen[1] = 2;
    record.cardOut[0] = 5;
    record.cardOut[1] = 12;
    record.cardOut[2] = 12;
    // cardOut has 107 bytes; three are set (05 0C 0C), which leaves 104 zero bytes, or 208 zero
    // characters.
    const std::string zeros104 = std::string(2 * 104, '0');
    const std::string expected = "cr.isFirst = 1;\n"
                                 "cr.cardNum = 2;\n"
                                 "cr.sNum = 3;\n"
                                 "s2h(\"0A" + std::string(2 * 13, '0') + "FF\", (char*)cr.locCard, 15);\n"
                                 "s2h(\"0103" + std::string(2 * 105, '0') + "\", (char*)cr.cardPlayer, 107);\n"
                                 "s2h(\"0102" + std::string(2 * 105, '0') + "\", (char*)cr.cardOutLen, 107);\n"
                                 "s2h(\"050C0C" + zeros104 + "\", (char*)cr.cardOut, 107);\n"
                                 "int ai_level = 4;\n";
    // isFirst, sNum and ai_level come from the three trailing arguments (1, 3, 4); cardNum comes
    // from the record. locCard is written as 15 bytes, 0A then 13 zero bytes then FF, and each
    // other array as 107 bytes.
    EXPECT_EQ(CardRecordDumpText(record, 1, 3, 4), expected);
}

}  // namespace
