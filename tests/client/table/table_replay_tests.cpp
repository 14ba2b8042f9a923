// The replay controls over records written by the client's two writers and
// loaded from their files: the restart state, stepping forward, back and to
// the end, the replay computer players' memory, the sounds, the result text,
// the keys, and the empty record of a file that did not load.

#include "table_play_fixture.h"

#include "client/table/CardAnalysisText.h"
#include "tests/client/main/ReplayRecords.h"
#include "tests/client/main/TempFolder.h"
#include "util/textconv.h"

#include <gtest/gtest.h>

namespace {

using replayrecords::Game;

// Windows virtual-key codes of the keys the replay answers.
constexpr WPARAM KeyEnd = 0x23, KeyHome = 0x24, KeyLeft = 0x25, KeyRight = 0x27;

struct TableState {
    CClientData::SeatRows hands, played, previous, selected;
    int turn;
    int state;
    int64_t position;
    std::wstring message;
    bool operator==(const TableState&) const = default;
};

struct ReplayFixture : PlayFixture {
    // The sample game written as kind ("qns" or "sjs"), loaded as the main
    // window loads the file it was started on, and laid out.
    void Start(const std::string& kind, const Game& game = replayrecords::SampleGame())
    {
        ASSERT_TRUE(Build());
        const replayrecords::WrittenFiles files = replayrecords::WriteBoth(game, clientData, players);
        const SavedGameFile& file = kind == "qns" ? files.qns : files.sjs;
        TempFolder::Write(folder.File(file.name), file.bytes);
        StartOn(Utf8ToWide(folder.File(file.name)));
    }
    void StartOn(const std::wstring& path)
    {
        clientData.m_ReplayFile = path;
        clientData.m_Replay.Load(path);
        table.ReplayRestart();
        table.ClearCalls();
    }
    TableState State() const
    {
        return {clientData.m_Hands,   clientData.m_Played,    clientData.m_PrevPlayed,
                clientData.m_Selected, clientData.m_TurnSeat, clientData.m_GameState,
                clientData.m_Replay.m_ReplayPosition, hgeData.m_TableMessage.m_Text};
    }
    int64_t Position() const { return clientData.m_Replay.m_ReplayPosition; }
    int64_t Plays() const { return static_cast<int64_t>(clientData.m_Replay.m_Plays.size()); }
    std::vector<bool> ReplayButtonsEnabled() const
    {
        std::vector<bool> enabled;
        for (CHgeData::ButtonIndex index : {CHgeData::ButtonReplayFirst, CHgeData::ButtonReplayPrevious,
                                            CHgeData::ButtonReplayNext, CHgeData::ButtonReplayLast})
            enabled.push_back(Button(index)->IsVisible() && Button(index)->IsEnabled());
        return enabled;
    }
    // The plays each replay computer player has recorded.
    std::vector<int> RecordedPlays() const
    {
        std::vector<int> counts;
        for (const CCardAI& player : clientData.m_ReplayAI)
            counts.push_back(player.GetRecord()->cardNum);
        return counts;
    }

    TempFolder folder;
};

// The deal's cards of a seat, sorted as the table sorts a hand.
CClientData::CardRow DealtHand(const Game& game, int seat)
{
    CClientData::CardRow row{};
    for (int slot = 0; slot < CClientData::SEAT_CARDS; ++slot)
        row[slot] = game.deal[4 * slot + seat];
    SortCards(row.data(), CClientData::SEAT_CARDS, true);
    return row;
}

TEST(TableReplay, RestartLaysOutTheDealSortedWithTheTurnAtTheFirstSeat)
{
    for (const char* kind : {"qns", "sjs"}) {
        SCOPED_TRACE(kind);
        ReplayFixture f;
        f.Start(kind);
        const Game game = replayrecords::SampleGame();
        for (int seat = 0; seat < 4; ++seat)
            EXPECT_EQ(f.clientData.m_Hands[seat], DealtHand(game, seat)) << seat;
        EXPECT_EQ(f.clientData.m_Played, CClientData::SeatRows{});
        EXPECT_EQ(f.clientData.m_PrevPlayed, CClientData::SeatRows{});
        EXPECT_EQ(f.clientData.m_Selected, CClientData::SeatRows{});
        EXPECT_EQ(f.clientData.m_TurnSeat, 1);
        EXPECT_EQ(f.clientData.m_GameState, 2);
        EXPECT_EQ(f.Position(), 0);
        EXPECT_EQ(f.Plays(), 9);
        EXPECT_EQ(f.hgeData.m_TableMessage.m_Text, L"");
        EXPECT_EQ(f.ReplayButtonsEnabled(), (std::vector<bool>{false, false, true, true}));
        EXPECT_EQ(f.RecordedPlays(), (std::vector<int>{0, 0, 0, 0}));
        // Each seat's computer player gets the seat's level, kept to 1..5: the
        // binary record carries levels 3, 9, 2 and 6, the JSON record none.
        const std::array<int, 4> levels =
            std::string(kind) == "qns" ? std::array<int, 4>{3, 5, 2, 5} : std::array<int, 4>{1, 1, 1, 1};
        for (int seat = 0; seat < 4; ++seat)
            EXPECT_EQ(f.clientData.m_ReplayAI[seat].GetLevel(), levels[seat]) << seat;
    }
}

TEST(TableReplay, StepBackAndEndPositions)
{
    for (const char* kind : {"qns", "sjs"}) {
        SCOPED_TRACE(kind);
        ReplayFixture f;
        f.Start(kind);
        const TableState restart = f.State();

        f.table.ReplayStepBack();  // at 0: nothing
        EXPECT_EQ(f.State(), restart);

        f.table.ReplayStep();
        EXPECT_EQ(f.Position(), 1);
        EXPECT_EQ(f.clientData.m_Played[1][0], 2);  // seat 1's single
        EXPECT_EQ(f.clientData.m_TurnSeat, 2);
        EXPECT_EQ(f.ReplayButtonsEnabled(), (std::vector<bool>{true, true, true, true}));
        f.table.ReplayStepBack();  // from 1: exactly the restart state
        EXPECT_EQ(f.State(), restart);

        for (int i = 0; i < 5; ++i)
            f.table.ReplayStep();
        const TableState atFive = f.State();
        f.table.ReplayStep();
        f.table.ReplayStepBack();
        EXPECT_EQ(f.State(), atFive);

        f.table.ReplayToEnd();
        EXPECT_EQ(f.Position(), 9);
        EXPECT_EQ(f.ReplayButtonsEnabled(), (std::vector<bool>{true, true, false, false}));
        const TableState atEnd = f.State();
        f.table.ReplayStep();  // at the end: nothing
        f.table.ReplayToEnd();
        EXPECT_EQ(f.State(), atEnd);

        // Step by step reaches the same end.
        ReplayFixture stepped;
        stepped.Start(kind);
        for (int i = 0; i < 9; ++i)
            stepped.table.ReplayStep();
        EXPECT_EQ(stepped.State(), atEnd);

        // Restart after the end: the full deal again.
        f.table.ReplayRestart();
        EXPECT_EQ(f.State(), restart);
    }
}

TEST(TableReplay, PassesAreNotGivenToTheComputerPlayers)
{
    ReplayFixture f;
    f.Start("qns");
    f.table.ReplayStep();  // seat 1 plays
    f.table.ReplayStep();  // seat 2 passes
    EXPECT_EQ(f.RecordedPlays(), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(f.clientData.m_TurnSeat, 3);  // the pass moved the turn on
    f.table.ReplayToEnd();
    EXPECT_EQ(f.RecordedPlays(), (std::vector<int>{4, 4, 4, 4}));  // the four plays with cards
    f.table.ReplayStepBack();
    EXPECT_EQ(f.RecordedPlays(), (std::vector<int>{4, 4, 4, 4}));  // the last play was a pass
    f.table.ReplayStepBack();
    EXPECT_EQ(f.RecordedPlays(), (std::vector<int>{3, 3, 3, 3}));
}

TEST(TableReplay, OnlyASingleStepSounds)
{
    ReplayFixture f;
    f.Start("sjs");
    f.table.ReplayStep();
    f.table.ReplayStep();
    EXPECT_EQ(f.Sounds(), (std::vector<std::string>{"PlayEffect(pai\\out.wav,0)", "PlayEffect(pai\\pass.wav,0)"}));
    f.table.ClearCalls();
    f.table.ReplayToEnd();
    f.table.ReplayStepBack();
    f.table.ReplayStepBack();
    EXPECT_TRUE(f.Sounds().empty());
    EXPECT_FALSE(f.clientData.m_ReplaySeeking);
}

TEST(TableReplay, TheResultTextAtTheEndAndNotBefore)
{
    struct Case {
        const char* kind;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"qns", L"单扣 胜"},  // "strtype", a blank, "strresult"
        {"sjs", L"za"},       // "strtype" alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ReplayFixture f;
        f.Start(c.kind);
        for (int i = 0; i < 8; ++i)
            f.table.ReplayStep();
        EXPECT_EQ(f.hgeData.m_TableMessage.m_Text, L"");
        f.table.ReplayStep();
        EXPECT_EQ(f.hgeData.m_TableMessage.m_Text, c.text);
        EXPECT_EQ(static_cast<uint32_t>(f.hgeData.m_TableMessage.m_Color), 0x80FFFFFFu);
        EXPECT_EQ(f.hgeData.m_TableMessage.m_Size, 0);
        f.table.ReplayStepBack();
        EXPECT_EQ(f.hgeData.m_TableMessage.m_Text, L"");
        f.table.ReplayToEnd();
        EXPECT_EQ(f.hgeData.m_TableMessage.m_Text, c.text);
    }
}

TEST(TableReplay, ResultTextsThatAreNoTextReadAsEmpty)
{
    ReplayFixture f;
    ASSERT_TRUE(f.Build());
    Json::Value document = replayrecords::SjsDocument(replayrecords::SampleGame());
    document["strtype"] = Json::Value(Json::arrayValue);
    // The writer sets "strtype"; the file is changed after it.
    SavedGameFile file = BuildSjsFile(document, 12345, f.players, f.clientData);
    Json::Value written;
    ASSERT_TRUE(qnp::ParseJson(file.bytes.substr(3), written));
    written["strtype"] = 5;
    TempFolder::Write(f.folder.File("odd.sjs"), "\xEF\xBB\xBF" + qnp::WriteJson(written));
    f.StartOn(Utf8ToWide(f.folder.File("odd.sjs")));
    f.table.ReplayToEnd();
    EXPECT_EQ(f.Position(), 9);
    EXPECT_EQ(f.hgeData.m_TableMessage.m_Text, L"");
}

TEST(TableReplay, TheArrowHomeAndEndKeysPressTheReplayButtons)
{
    ReplayFixture f;
    f.Start("qns");
    // A button press arrives as the engine window's posted click.
    const auto press = [&f](WPARAM key) {
        f.table.OnSceneKeyDown(key, 0);
        QApplication::processEvents();
    };
    press(KeyRight);
    press(KeyRight);
    EXPECT_EQ(f.Position(), 2);
    press(KeyLeft);
    EXPECT_EQ(f.Position(), 1);
    press(KeyEnd);
    EXPECT_EQ(f.Position(), 9);
    press(KeyHome);
    EXPECT_EQ(f.Position(), 0);
    EXPECT_EQ(f.clientData.m_TurnSeat, 1);
}

TEST(TableReplay, AFileThatDidNotLoadShowsNoGame)
{
    for (const char* name : {"missing.qns", "missing.sjs"}) {
        SCOPED_TRACE(name);
        ReplayFixture f;
        ASSERT_TRUE(f.Build());
        f.StartOn(Utf8ToWide(f.folder.File(name)));
        EXPECT_EQ(f.clientData.m_Hands, CClientData::SeatRows{});
        EXPECT_EQ(f.clientData.m_GameState, 0);
        EXPECT_EQ(f.clientData.m_TurnSeat, -1);
        EXPECT_EQ(f.ReplayButtonsEnabled(), (std::vector<bool>{false, false, false, false}));
        f.table.ReplayStep();
        f.table.ReplayToEnd();
        f.table.ReplayStepBack();
        EXPECT_EQ(f.Position(), 0);
        EXPECT_EQ(f.hgeData.m_TableMessage.m_Text, L"");
    }
}

TEST(TableReplay, TheCardRecordDumpOfTheTurnSeat)
{
    ReplayFixture f;
    f.Start("qns");
    f.table.ReplayStep();  // seat 1's single; seat 2 has it to beat
    f.table.ShowCardRecordDump();
    const std::vector<std::string> boxes = f.lobby.CallsOf("ShowMessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    const std::string expected = CardRecordDumpText(*f.clientData.m_ReplayAI[2].GetRecord(), 1, 2, 2);
    EXPECT_EQ(boxes[0], "ShowMessageBox(0,0,FP," + expected + ")");
    EXPECT_NE(expected.find("cr.cardNum = 1;\n"), std::string::npos);

    // No turn seat: nothing.
    f.lobby.ClearCalls();
    f.clientData.m_TurnSeat = -1;
    f.table.ShowCardRecordDump();
    EXPECT_TRUE(f.lobby.CallsOf("ShowMessageBox").empty());
}

}  // namespace
