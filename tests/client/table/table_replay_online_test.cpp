// A hand played online against tessoran-server, saved both ways and
// replayed: the real main window logs in, asks the server's analysis on an
// own turn (the chat box gets the comparison and the proposed cards are
// selected), plays the hand by clicks, then asks for the saved game as the
// "saverecord" document; a second server run answers with the binary record
// (14022). Each file lands in the data folder's kavrelL/save/, and a main
// window started on it (as kavrel starts itself on a file) replays it to the
// end: every stored play applied, the seats run out of cards in the stored
// finish order, and the result is shown on the table.

#include "table_hand_clicker.h"

#include "client/main/CPlayerList.h"
#include "client/main/CSavedGames.h"
#include "rules/card_text.h"
#include "client/main/IProgramLauncher.h"
#include "client/main/ResultText.h"
#include "client/lobby/CRightPanel.h"
#include "platform/core/messagebox.h"
#include "platform/net/IClientSocket.h"
#include "qnp/json_helpers.h"
#include "server/account_store.h"
#include "server/saved_game_store.h"
#include "tests/client/e2e/ServerProcess.h"
#include "tests/client/kavrel/main_window_fixture.h"

#include <QImage>
#include <QPixmap>
#include <QTextEdit>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The second copy the client starts on a saved game is only noted.
class CNotingLauncher final : public IProgramLauncher {
public:
    bool StartProgram(const std::wstring&, const std::vector<std::wstring>&) override { return true; }
};

// What the two chat boxes hold.
struct ChatMark {
    std::string lobby, table;
};
ChatMark ChatNow(TFormMainFrame& form)
{
    return {form.panelRight->reChatLobby->toPlainText().toStdString(),
            form.panelRight->reChatTable->toPlainText().toStdString()};
}
// What the chat boxes got since the mark.
std::string ChatSince(TFormMainFrame& form, const ChatMark& mark)
{
    const ChatMark now = ChatNow(form);
    return now.lobby.substr(std::min(mark.lobby.size(), now.lobby.size())) +
           now.table.substr(std::min(mark.table.size(), now.table.size()));
}

// The saved files of the data folder with that extension.
std::vector<std::string> SavedFiles(const std::string& home, const std::string& extension)
{
    std::vector<std::string> files;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(home + "/data/quenlo/kavrelL/save", ignored)) {
        if (entry.path().extension() == extension)
            files.push_back(entry.path().string());
    }
    return files;
}

std::unique_ptr<TFormMainFrame> OpenWindow(const std::string& argument)
{
    TFormMainFrameOptions options = LoginOptions(argument);
    options.makeLauncher = [] { return std::make_unique<CNotingLauncher>(); };
    auto form = std::make_unique<TFormMainFrame>(std::move(options));
    form->setWindowState(Qt::WindowNoState);
    form->resize(1280, 800);
    form->show();
    return form;
}

void Close(TFormMainFrame& form)
{
    form.close();
    ProcessUntil([&] { return form.IsTornDown(); }, 10000);
}

// The rank indexes of cards, sorted.
std::vector<int> Ranks(const std::vector<uint8_t>& cards)
{
    std::vector<int> ranks;
    for (uint8_t card : cards)
        ranks.push_back(CardToRankIndex(card));
    std::sort(ranks.begin(), ranks.end());
    return ranks;
}

class ReplayOnline : public ::testing::Test {
protected:
    ReplayOnline() : m_Server((EnsureApplication(), m_Home.root())) {}
    ~ReplayOnline() override { SetMessageBoxAutoAnswer({}); }

    void SetUp() override
    {
        SetMessageBoxAutoAnswer([](const MessageBoxRequest&) { return 1; });
        // An account with one hand won: no placement match is offered.
        std::filesystem::create_directories(m_Home.root() + "/server");
        CAccountStore accounts;
        std::string error;
        ASSERT_TRUE(accounts.Open(m_Home.root() + "/server/accounts.sqlite", error)) << error;
        uint32_t uid = 0;
        ASSERT_EQ(accounts.AddAccount("ann", "pw-ann", 1000, &uid), AccountChange::Done);
        ASSERT_TRUE(accounts.SetGameData(uid, "wi", 1));
        m_LoginFile = m_Home.root() + "/ann.json";
        std::ofstream(m_LoginFile) << R"({"username":"ann","password":"pw-ann","gamearea":"测试区"})";
    }
    void StartServer(std::vector<std::string> extra)
    {
        for (const char* argument : {"--computer-delay", "0", "--computer-deal-delay", "0", "--table-tick", "5",
                                     "--deal-seed", "20261213"})
            extra.push_back(argument);
        ASSERT_TRUE(m_Server.Start(extra)) << m_Server.Output();
        m_Server.WriteGameAreas(m_Server.Ports().game);
    }
    std::unique_ptr<TFormMainFrame> LogIn()
    {
        std::unique_ptr<TFormMainFrame> form = OpenWindow(m_LoginFile);
        EXPECT_TRUE(ProcessUntil([&] { return IsLoggedIn(*form); }, 20000)) << m_Server.ReadOutput();
        return form;
    }

    // Plays a single game to its result by clicks; on the first own turn
    // whose analysis proposes cards, the analysis is checked.
    void PlayHandWithAnalysis(TFormMainFrame& form)
    {
        CClientData& data = *form.GetClientData();
        CHgeData& hge = *form.GetHgeData();
        auto* table = dynamic_cast<CTableServices*>(form.GetTable());
        ASSERT_NE(table, nullptr);
        CTableClicker clicker(hge, data, *table);
        table->UpdateButtons();
        ASSERT_TRUE(hge.m_Buttons[CHgeData::ButtonStart]->IsVisible());
        clicker.ClickWindow(hge.m_Buttons[CHgeData::ButtonStart]);
        ASSERT_TRUE(ProcessUntil([&] { return data.m_GameState == 2; }, 20000)) << m_Server.ReadOutput();

        bool analysed = false;
        const auto handOver = [&] { return data.m_GameState != 2 && data.m_GameState != 1; };
        while (!handOver()) {
            ASSERT_TRUE(ProcessUntil([&] { return handOver() || clicker.OwnTurn(); }, 60000))
                << "state " << data.m_GameState << ", turn " << data.m_TurnSeat << "\n" << m_Server.ReadOutput();
            if (handOver())
                break;
            if (!analysed)
                analysed = Analyse(form, *table);
            table->ClearSelection(0);
            const std::vector<int> cardSlots = clicker.ProposedSlots();
            if (cardSlots.empty()) {
                clicker.ClickWindow(hge.m_Buttons[CHgeData::ButtonCancel]);
            } else {
                for (int slot : cardSlots)
                    clicker.ClickHandCard(slot);
                ASSERT_TRUE(hge.m_Buttons[CHgeData::ButtonOut]->IsEnabled());
                clicker.ClickWindow(hge.m_Buttons[CHgeData::ButtonOut]);
            }
            ASSERT_TRUE(ProcessUntil([&] { return handOver() || !clicker.OwnTurn(); }, 20000));
        }
        EXPECT_TRUE(analysed) << "no own turn got a proposed play";
        ASSERT_TRUE(ProcessUntil([&] { return hge.m_ResultBox->IsVisible() && data.m_GameState == 0; }, 20000))
            << m_Server.ReadOutput();
    }

    // The analysis of this own turn: the server's answer goes to the chat
    // box ("analyse = [..]"); a proposed play is compared ("Btn = [..] [..]")
    // and selected. True when the server proposed cards.
    bool Analyse(TFormMainFrame& form, CTableServices& table)
    {
        CClientData& data = *form.GetClientData();
        const ChatMark before = ChatNow(form);
        table.ClearSelection(0);
        table.AnalyseCards();
        EXPECT_TRUE(ProcessUntil([&] { return ChatSince(form, before).find("analyse = [") != std::string::npos; },
                                 10000))
            << m_Server.ReadOutput();
        const std::string chat = ChatSince(form, before);
        const size_t open = chat.find("analyse = [");
        if (open == std::string::npos)
            return false;
        const std::string answer = chat.substr(open + 11, chat.find(']', open) - open - 11);
        EXPECT_NE(answer, "!");
        if (answer == "-" || answer == "!")
            return false;
        std::string sorted = answer;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_NE(chat.find("Btn = [] [" + sorted + "]\nSelect\n"), std::string::npos) << chat;
        std::vector<uint8_t> proposed(answer.size());
        DecodeCards(answer, proposed);
        std::vector<uint8_t> selected;
        for (int slot = 0; slot < CClientData::SEAT_CARDS; ++slot) {
            if (data.m_Selected[0][slot])
                selected.push_back(data.m_Hands[0][slot]);
        }
        EXPECT_EQ(Ranks(selected), Ranks(proposed)) << answer;
        // A second press sends nothing and applies the kept answer again.
        const ChatMark again = ChatNow(form);
        table.AnalyseCards();
        EXPECT_NE(ChatSince(form, again).find("Btn = ["), std::string::npos);
        EXPECT_EQ(ChatSince(form, again).find("analyse = ["), std::string::npos);
        return true;
    }

    // Replays a saved file in a window of its own, as kavrel does when it is
    // started on one; checks it against the stored game.
    void ExpectReplayReproduces(const std::string& path, const SavedGame& stored, const std::wstring& resultText,
                                const char* picture)
    {
        SCOPED_TRACE(path);
        std::unique_ptr<TFormMainFrame> form = OpenWindow(path);
        CClientData& data = *form->GetClientData();
        CHgeData& hge = *form->GetHgeData();
        ASSERT_TRUE(data.IsReplayMode());
        ASSERT_TRUE(ProcessUntil([&] { return data.m_GameState == 2 && data.m_TurnSeat >= 0; }, 20000));
        auto* table = dynamic_cast<CTableServices*>(form->GetTable());
        ASSERT_NE(table, nullptr);
        const std::vector<SavedGamePlay> plays = ReadSavedGamePlays(stored.record);
        ASSERT_EQ(data.m_Replay.m_Plays.size(), plays.size());

        // Step by step: each play as stored, and the order the seats run out
        // of cards.
        std::vector<int> finished;
        size_t cardsPlayed = 0;
        for (size_t i = 0; i < plays.size(); ++i) {
            const qnp::CPaiOutPai& recorded = data.m_Replay.m_Plays[i];
            EXPECT_EQ(recorded.seat, plays[i].seat) << i;
            EXPECT_EQ(std::vector<uint8_t>(recorded.cards.begin(), recorded.cards.begin() + recorded.count),
                      plays[i].cards)
                << i;
            cardsPlayed += recorded.count;
            table->ReplayStep();
            for (int seat = 0; seat < 4; ++seat) {
                if (CountCards(data.m_Hands[seat].data(), 27) == 0 &&
                    std::find(finished.begin(), finished.end(), seat) == finished.end())
                    finished.push_back(seat);
            }
        }
        size_t cardsHeld = 0;
        for (int seat = 0; seat < 4; ++seat)
            cardsHeld += static_cast<size_t>(CountCards(data.m_Hands[seat].data(), 27));
        EXPECT_EQ(cardsHeld + cardsPlayed, 108u);
        ASSERT_FALSE(finished.empty());
        for (size_t i = 0; i < finished.size(); ++i)
            EXPECT_EQ(finished[i], (stored.hand.finishOrder >> (6 - 2 * i)) & 3) << "finisher " << i;
        EXPECT_EQ(hge.m_TableMessage.m_Text, resultText);

        // Back to the start and straight to the end: the same table.
        const CClientData::SeatRows hands = data.m_Hands;
        table->ReplayRestart();
        EXPECT_EQ(data.m_Replay.m_ReplayPosition, 0);
        EXPECT_EQ(hge.m_TableMessage.m_Text, L"");
        table->ReplayToEnd();
        EXPECT_EQ(data.m_Hands, hands);
        EXPECT_EQ(hge.m_TableMessage.m_Text, resultText);
        EXPECT_FALSE(hge.m_Buttons[CHgeData::ButtonReplayNext]->IsEnabled());
        EXPECT_TRUE(hge.m_Buttons[CHgeData::ButtonReplayPrevious]->IsEnabled());

        for (int frame = 0; frame < 20; ++frame) {
            QThread::msleep(20);
            hge.m_Engine->System_Start();
            QApplication::processEvents();
        }
        EXPECT_TRUE(form->grab().toImage().save(QString::fromUtf8(TESSORAN_TEST_OUTPUT_DIR "/") + picture));
        Close(*form);
    }

    TempHome m_Home;
    CServerProcess m_Server;
    std::string m_LoginFile;
};

}  // namespace

TEST_F(ReplayOnline, AHandSavedBothWaysReplaysFromEachFile)
{
    StartServer({});
    {
        std::unique_ptr<TFormMainFrame> form = LogIn();
        ASSERT_TRUE(IsLoggedIn(*form));
        PlayHandWithAnalysis(*form);
        if (HasFatalFailure())
            return;
        AskForSavedGame(*form->GetClientData(), 1);
        ASSERT_TRUE(ProcessUntil([&] { return SavedFiles(m_Home.root(), ".sjs").size() == 1; }, 10000))
            << m_Server.ReadOutput();
        Close(*form);
    }
    m_Server.Stop();

    StartServer({"--save-replies", "binary"});
    {
        std::unique_ptr<TFormMainFrame> form = LogIn();
        ASSERT_TRUE(IsLoggedIn(*form));
        AskForSavedGame(*form->GetClientData(), 1);
        ASSERT_TRUE(ProcessUntil([&] { return SavedFiles(m_Home.root(), ".qns").size() == 1; }, 10000))
            << m_Server.ReadOutput();
        Close(*form);
    }
    m_Server.Stop();

    CSavedGameStore store;
    std::string error;
    ASSERT_TRUE(store.Open(m_Home.root() + "/server/accounts.sqlite", error)) << error;
    const std::optional<SavedGame> stored = store.Find(1);
    ASSERT_TRUE(stored.has_value());

    const std::wstring type = ResultTypeText(stored->hand.finishOrder);
    ExpectReplayReproduces(SavedFiles(m_Home.root(), ".qns").front(), *stored,
                           type + L" " + ResultText(stored->hand.finishOrder, 0), "replay-qns-end.png");
    ExpectReplayReproduces(SavedFiles(m_Home.root(), ".sjs").front(), *stored, type, "replay-sjs-end.png");
}
