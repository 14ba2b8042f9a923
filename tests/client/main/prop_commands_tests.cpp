// The prop and card-analysis commands: a redeal and a card swap applied to
// the table and the deal record, the prop counts with their chat summary,
// and the analysis text handed to the table.

#include "client/main/CPropCommands.h"
#include "tests/client/main/GameFixture.h"

namespace {

// The table, noting the analysis text the client data holds when the table
// is asked to apply it.
class CAnalysisTable : public CRecordingTableServices {
public:
    explicit CAnalysisTable(const CClientData& data) : m_Data(data) {}
    // The base records the call first, then the analysis text is copied as it stands at that
    // moment. This is how the last test sees the "!" text handed over, although m_PaiAnalysis is
    // empty once the command has finished.
    void ApplyPaiAnalysis() override
    {
        CRecordingTableServices::ApplyPaiAnalysis();
        m_AnalysisSeen.push_back(m_Data.m_PaiAnalysis);
    }

    // This is a const reference, so the data passed in must outlive the table; the fixture passes
    // its own m_Data.
    const CClientData& m_Data;
    // Holds one entry per ApplyPaiAnalysis call, in call order.
    std::vector<std::string> m_AnalysisSeen;
};

class PropCommands : public GameFixture {
protected:
    // Each code is the card that the letter in its comment names in a swap command's data and
    // newdata. The swap test sends "A" and "B" and finds CardA replaced by CardB.
    static constexpr uint8_t CardA = 1;   // "A"
    static constexpr uint8_t CardB = 2;   // "B"
    static constexpr uint8_t CardZ = 26;  // "Z"

    // m_AnalysisTable is declared before m_Commands, so it is built first and the commands get a
    // constructed table. Registering in the body is what lets Send reach the prop commands.
    PropCommands() : m_AnalysisTable(m_Data), m_Commands(m_Data, m_Players, m_AnalysisTable, m_Lobby)
    {
        m_Commands.RegisterWith(m_Dispatcher);
    }

    CAnalysisTable m_AnalysisTable;
    CPropCommands m_Commands;
};

TEST_F(PropCommands, ARedealEndsTheGameAndPressesOnlyAUsableStartButton)
{
    struct Case {
        const char* name;
        bool visible;
        bool enabled;
        std::vector<std::string> calls;
    };
    // The start button is pressed only when it is both visible and enabled. EndGame is called in
    // every case, and always before any click.
    const Case cases[] = {
        {"hidden", false, true, {"EndGame()"}},
        {"disabled", true, false, {"EndGame()"}},
        {"usable", true, true, {"EndGame()", "ClickButton(button start)"}},
    };
    for (const Case& c : cases) {
        // Each case starts with no recorded calls and empty button sets, so a button left visible
        // or enabled by the case before cannot change this one.
        m_AnalysisTable.ClearCalls();
        m_AnalysisTable.m_Visible.clear();
        m_AnalysisTable.m_Enabled.clear();
        if (c.visible)
            m_AnalysisTable.m_Visible.insert(L"button start");
        if (c.enabled)
            m_AnalysisTable.m_Enabled.insert(L"button start");
        Send(R"({"proto":"daoju_result","flag":"ok","func":"redeal"})");
        EXPECT_EQ(m_AnalysisTable.m_Calls, c.calls) << c.name;
    }
}

TEST_F(PropCommands, AResultThatIsNotOkOrOfAnotherKindDoesNothing)
{
    m_AnalysisTable.m_Visible.insert(L"button start");
    m_AnalysisTable.m_Enabled.insert(L"button start");
    // Filling the record with CardA gives a swap of "A" something to change, so the comparison
    // with before catches any write.
    m_Data.m_StartPai.cards.fill(CardA);
    const auto before = m_Data.m_StartPai.cards;
    // Each of these must leave the table uncalled and the record unchanged: a failing or missing
    // flag, an unknown func, a swap with empty data or no newdata, and a swap whose letter is no
    // card ("?" or "#").
    for (const char* command : {
             R"({"proto":"daoju_result","flag":"fail","func":"redeal"})",
             R"({"proto":"daoju_result","func":"redeal"})",
             R"({"proto":"daoju_result","flag":"ok","func":"other"})",
             R"({"proto":"daoju_result","flag":"ok","func":"swappai","data":"","newdata":"B"})",
             R"({"proto":"daoju_result","flag":"ok","func":"swappai","data":"A"})",
             R"({"proto":"daoju_result","flag":"ok","func":"swappai","data":"A","newdata":"?"})",
             R"({"proto":"daoju_result","flag":"ok","func":"swappai","data":"#","newdata":"B"})",
         }) {
        Send(command);
        EXPECT_TRUE(m_AnalysisTable.m_Calls.empty()) << command;
        EXPECT_EQ(m_Data.m_StartPai.cards, before) << command;
    }
}

TEST_F(PropCommands, ASwappedCardReplacesTheFirstOfSeatZerosDealtCardsAndIsSelected)
{
    // Seat 1 holds "A" first (position 1); seat 0 holds it at positions 8 and 12.
    m_Data.m_StartPai.cards.fill(CardZ);
    m_Data.m_StartPai.cards[1] = CardA;
    m_Data.m_StartPai.cards[8] = CardA;
    m_Data.m_StartPai.cards[12] = CardA;
    // The table deals the own hand again from the record; here it holds "B"
    // in slots 4 and 9.
    m_Data.m_Hands[0][4] = CardB;
    m_Data.m_Hands[0][9] = CardB;

    // Only the first letter of data and newdata takes part. "Axx" to "By" turns position 8, seat
    // 0's first A, into CardB. It leaves position 1 (seat 1's) and position 12 (seat 0's second A)
    // alone.
    Send(R"({"proto":"daoju_result","flag":"ok","func":"swappai","data":"Axx","newdata":"By"})");
    EXPECT_EQ(m_Data.m_StartPai.cards[1], CardA);
    EXPECT_EQ(m_Data.m_StartPai.cards[8], CardB);
    EXPECT_EQ(m_Data.m_StartPai.cards[12], CardA);
    // The swap ends by starting a new round and dealing the own hand again, in this order.
    EXPECT_EQ(m_AnalysisTable.m_Calls,
              (std::vector<std::string>{"NewRound()", "StartDeal(0)", "UpdateButtons()"}));
    // Of the hand's two B slots, only slot 4, the first, is selected.
    CClientData::CardRow selected{};
    selected[4] = 1;
    EXPECT_EQ(m_Data.m_Selected[0], selected);
}

TEST_F(PropCommands, ASwapWhoseOldCardSeatZeroWasNotDealtStillDealsAgain)
{
    m_Data.m_StartPai.cards.fill(CardZ);
    m_Data.m_StartPai.cards[5] = CardA;  // seat 1's
    // Seat 0 holds no A, so the record does not change, yet the round is still restarted and
    // dealt.
    const auto before = m_Data.m_StartPai.cards;
    Send(R"({"proto":"daoju_result","flag":"ok","func":"swappai","data":"A","newdata":"B"})");
    EXPECT_EQ(m_Data.m_StartPai.cards, before);
    EXPECT_EQ(m_AnalysisTable.m_Calls,
              (std::vector<std::string>{"NewRound()", "StartDeal(0)", "UpdateButtons()"}));
    EXPECT_EQ(m_Data.m_Selected[0], CClientData::CardRow{}) << "the own hand holds no B";
}

TEST_F(PropCommands, PropCountsAreSummedUpInTheChatBoxOnShow)
{
    // The header is the first call of every summary, also when no count is above 0.
    const std::string header = "AppendRichText(reChatLobby,32512,\n道具剩余次数\n,0,0,0,0)";
    // Each prop shown adds four appends: its name, the separator, its total (with different values
    // in the colour and flag positions), and a line break.
    const auto line = [](const std::string& name, const std::string& total) {
        return std::vector<std::string>{"AppendRichText(reChatLobby,32512," + name + ",0,0,0,0)",
                                        "AppendRichText(reChatLobby,32512,: ,0,0,0,0)",
                                        "AppendRichText(reChatLobby,8323072," + total + ",1,0,0,0)",
                                        "AppendRichText(reChatLobby,0,\n,0,0,0,0)"};
    };
    struct Case {
        const char* name;
        std::string counts;
        std::vector<std::string> calls;
    };
    // The expected calls are built from line(). Redeal comes before swap, and each appears only
    // when its total is above 0.
    std::vector<std::string> redealOnly{header};
    for (const std::string& call : line("重发", "2"))
        redealOnly.push_back(call);
    std::vector<std::string> both{header};
    for (const std::string& call : line("重发", "3 (赠送1次)"))
        both.push_back(call);
    for (const std::string& call : line("换牌", "4"))
        both.push_back(call);
    // The cases run in order and the counts persist between them. In case three, redeal_gift 1
    // adds to the redeal_buy 2 from case two, giving the total 3 with the gift's 1 in the
    // bracketed note, plus swappai_buy 4. In case four, a text and a null change nothing, so the
    // output repeats.
    const Case cases[] = {
        {"nothing above 0", R"("redeal_gift":0,"swappai_buy":0)", {header}},
        {"only redeal_buy 2", R"("redeal_buy":2)", redealOnly},
        {"a gift and counts kept from before", R"("redeal_gift":1,"swappai_buy":4)", both},
        {"a text and a null keep the counts", R"("redeal_gift":"9","swappai_buy":null)", both},
    };
    for (const Case& c : cases) {
        m_Lobby.ClearCalls();
        Send(R"({"proto":"daoju_count",)" + c.counts + "}");
        EXPECT_EQ(m_Lobby.m_Calls, c.calls) << c.name;
    }
    // Each count holds the last numeric value sent for it. swappai_gift was never sent and reads
    // 0.
    EXPECT_EQ(m_Players.m_PropCounts["redeal_gift"], 1);
    EXPECT_EQ(m_Players.m_PropCounts["redeal_buy"], 2);
    EXPECT_EQ(m_Players.m_PropCounts["swappai_gift"], 0);
    EXPECT_EQ(m_Players.m_PropCounts["swappai_buy"], 4);

    // At a table with the lobby chat hidden, the table chat is on show.
    m_AnalysisTable.m_ActiveChatBox = RichEdit::reChatTable;
    m_Lobby.ClearCalls();
    // A message with no counts at all still writes the header. rfind at 0 only checks that the
    // first call starts with the table chat's name.
    Send(R"({"proto":"daoju_count"})");
    ASSERT_FALSE(m_Lobby.m_Calls.empty());
    EXPECT_EQ(m_Lobby.m_Calls.front().rfind("AppendRichText(reChatTable,", 0), 0u);
}

TEST_F(PropCommands, AnAnalysisIsShownAndAppliedAndTheErrorMarkerIsNotKept)
{
    // Each text is echoed in the lobby chat inside analyse = [...] and handed to the table, in
    // arrival order.
    Send(R"({"proto":"resp_pai_analyse","data":"Btn = [1,3]"})");
    Send(R"({"proto":"resp_pai_analyse","data":"!"})");
    EXPECT_EQ(m_Lobby.m_Calls, (std::vector<std::string>{"AppendRichText(reChatLobby,0,analyse = [Btn = [1,3]]\n,0,0,0,0)",
                                                         "AppendRichText(reChatLobby,0,analyse = [!]\n,0,0,0,0)"}));
    EXPECT_EQ(m_AnalysisTable.m_AnalysisSeen, (std::vector<std::string>{"Btn = [1,3]", "!"}));
    // Only the end state is checked: after "!" the held text is empty, though the table saw "!"
    // while applying it.
    EXPECT_EQ(m_Data.m_PaiAnalysis, "");
}

}  // namespace
