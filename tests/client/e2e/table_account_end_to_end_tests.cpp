// The table's account, market and prop commands end to end: the real main
// window (offscreen) logged in to tessoran-server. A redeal prop bought in
// the market page and used before the first play of a single game (a new
// deal; the energy lower in the server's store); the prop buttons offered
// again to a restarted program back in its hand; leaving a table; the game
// settings sent and kept for the next login; a relogin through the real
// login dialog as another account. Page dialogs are the lobby's real ones,
// closed by the link the test chooses, other dialogs are closed; boxes
// answer yes. The settings dialog is not built yet: that test's window runs
// on the scripted lobby.

#include "BoxLog.h"
#include "ServerProcess.h"
#include "client/kavrel/TFormMainFrame.h"
#include "client/lobby/CLobbyServices.h"
#include "client/lobby/TFormLoginDlg.h"
#include "client/lobby/TFormRoomDlg.h"
#include "client/lobby/TFormWebDlg.h"
#include "client/main/CClientData.h"
#include "client/main/CGameData.h"
#include "client/main/CKeyValueDB.h"
#include "client/main/CPlayerList.h"
#include "client/main/ITableServices.h"
#include "client/table/CTableServices.h"
#include "platform/core/messagebox.h"
#include "platform/core/messagebox_style.h"
#include "qnp/messages_game.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"
#include "server/account_store.h"
#include "tests/client/kavrel/main_window_fixture.h"
#include "tests/client/support/CRecordingLobbyServices.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int64_t StartEnergy = 2000;

class TableAccountEndToEnd : public ::testing::Test {
protected:
    TableAccountEndToEnd() : m_Server((EnsureApplication(), m_Home.root())) {}

    void SetUp() override
    {
        SetMessageBoxAutoAnswer([this](const MessageBoxRequest& request) {
            m_Boxes.push_back(request.m_Text);
            return IDYES;
        });
        // A page dialog closes through the link the test chose (the market's
        // item), else as cancelled.
        m_DialogWatch.setInterval(20);
        QObject::connect(&m_DialogWatch, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* dialog = dynamic_cast<TFormWebDlg*>(modal);
            if (!dialog) {
                // Other dialogs (the room dialog after a room listing) close;
                // the login dialog is the relogin test's own.
                auto* other = dynamic_cast<QDialog*>(modal);
                if (!other || dynamic_cast<TFormLoginDlg*>(modal))
                    return;
                if (!m_OtherDialog || !m_OtherDialog(*other))
                    other->reject();
                return;
            }
            m_Pages.push_back(dialog->Html.empty() ? dialog->Url : dialog->Html);
            if (!m_PageLink.empty() && dialog->Html.find(m_PageLink) != std::wstring::npos) {
                bool cancel = false;
                dialog->cwbMainBeforeNavigate2(m_PageLink, cancel);
                return;
            }
            dialog->reject();
        });
        m_DialogWatch.start();
    }

    void TearDown() override
    {
        m_DialogWatch.stop();
        CloseWindow();
        m_Server.Stop();
        SetMessageBoxAutoAnswer({});
    }

    void StartServer()
    {
        for (const char* name : {"ann", "bob"})
            ASSERT_TRUE(m_Server.AddAccount(name, std::string("pw-") + name));
        {
            CAccountStore accounts;
            std::string error;
            ASSERT_TRUE(accounts.Open(StorePath(), error)) << error;
            const std::optional<AccountRecord> ann = accounts.FindAccount("ann");
            ASSERT_TRUE(ann.has_value());
            m_AnnUid = ann->uid;
            ASSERT_TRUE(accounts.SetGameData(m_AnnUid, "en", StartEnergy));
        }
        ASSERT_TRUE(m_Server.Start({"--pages-folder", std::string(TESSORAN_SOURCE_DIR) + "/assets/server-pages",
                                    "--computer-delay", "0", "--computer-deal-delay", "0", "--table-tick", "2"}))
            << m_Server.Output();
        m_Server.WriteGameAreas(m_Server.Ports().game);
    }
    std::string StorePath() const { return m_Home.root() + "/server/accounts.sqlite"; }
    std::string AnnLoginFile() { return m_Server.WriteLoginFile("ann", "pw-ann"); }
    void OpenAnn(TFormMainFrameOptions options)
    {
        m_Form = std::make_unique<TFormMainFrame>(std::move(options));
        m_Form->resize(1100, 720);
        m_Form->show();
        ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*m_Form); })) << m_Server.ReadOutput();
    }
    void CloseWindow()
    {
        if (!m_Form)
            return;
        m_Form->close();
        ProcessUntil([&] { return m_Form->IsTornDown(); }, 10000);
        m_Form.reset();
    }
    ITableServices& Table() { return *m_Form->GetTable(); }
    CClientData& Data() { return *m_Form->GetClientData(); }
    CPlayerList& Players() { return *m_Form->GetPlayerList(); }
    int64_t OwnEnergy() { return Players().m_Self->m_GameData.m_Items[CGameData::Energy]; }
    void SendStart()
    {
        qnp::CGameClientStart start;
        start.uid = Players().m_Self->m_Uid;
        ASSERT_TRUE(m_Form->SendGameMsg(&start));
    }
    void SendJson(const std::string& text) { ASSERT_TRUE(m_Form->GetGameSocket()->SendJSON(0, text + "\n")); }
    bool BoxShowed(const std::wstring& part) const { return AnyTextHolds(m_Boxes, part); }
    int64_t StoredEnergy(uint32_t uid)
    {
        CAccountStore accounts;
        std::string error;
        EXPECT_TRUE(accounts.Open(StorePath(), error)) << error;
        CGameData stored;
        stored.ParseText(accounts.GameDataText(uid));
        return stored.m_Items[CGameData::Energy];
    }

    TempHome m_Home;
    CServerProcess m_Server;
    std::unique_ptr<TFormMainFrame> m_Form;
    uint32_t m_AnnUid = 0;
    QTimer m_DialogWatch;
    std::wstring m_PageLink;
    // A dialog other than a page or the login dialog: true when the test
    // acted on it (it stays open), else it is closed.
    std::function<bool(QDialog&)> m_OtherDialog;
    std::vector<std::wstring> m_Pages;
    std::vector<std::wstring> m_Boxes;
};

}  // namespace

TEST_F(TableAccountEndToEnd, ARedealBoughtInTheMarketIsUsedBeforeTheFirstPlay)
{
    StartServer();
    OpenAnn(LoginOptions(AnnLoginFile()));
    CClientData& data = Data();
    CPlayerList& players = Players();
    ASSERT_TRUE(ProcessUntil([&] { return data.m_EnergyMarket.isObject() && OwnEnergy() == StartEnergy; }))
        << m_Server.ReadOutput();

    // The market page: the item's link closes it, the question is answered
    // yes, the server sells.
    m_PageLink = L"qnclose:buy_redeal_5";
    Table().ShowEnergyMarket();
    ASSERT_FALSE(m_Pages.empty());
    EXPECT_NE(m_Pages[0].find(L"qnclose:buy_redeal_5"), std::wstring::npos);
    EXPECT_TRUE(BoxShowed(L"是否要购买?"));
    ASSERT_TRUE(ProcessUntil([&] { return players.GetPropCount("redeal") > 0 && OwnEnergy() < StartEnergy; }))
        << m_Server.ReadOutput();
    const int64_t energyAfterPurchase = OwnEnergy();
    const int bought = players.GetPropCount("redeal");

    // A single game; before the own first play the prop is used.
    SendStart();
    ASSERT_TRUE(ProcessUntil([&] { return data.m_GameState != 0 && data.m_StartPai.cards[0] != 0; }))
        << m_Server.ReadOutput();
    const qnp::CGameKavrelStartPai firstDeal = data.m_StartPai;
    m_Boxes.clear();
    Table().UseRedealProp();
    EXPECT_TRUE(BoxShowed(L"是否确定要使用重新发牌道具？"));
    ASSERT_TRUE(ProcessUntil([&] { return players.GetPropCount("redeal") == bought - 1; })) << m_Server.ReadOutput();

    // The dropped hand is followed by a new deal. The window presses its
    // start button after the server's answer; a new account's start first
    // offers the placement page (closed here), and then the player's next
    // start brings the deal.
    const auto newDeal = [&] { return !(data.m_StartPai.cards == firstDeal.cards); };
    const auto placementOffered = [&] {
        for (const std::wstring& page : m_Pages) {
            if (page.find(L"newbiedingjisai.html") != std::wstring::npos)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(ProcessUntil([&] { return newDeal() || placementOffered(); })) << m_Server.ReadOutput();
    if (!newDeal())
        SendStart();
    EXPECT_TRUE(ProcessUntil(newDeal)) << m_Server.ReadOutput();

    CloseWindow();
    m_Server.Stop();
    EXPECT_EQ(StoredEnergy(m_AnnUid), energyAfterPurchase);
    EXPECT_LT(StoredEnergy(m_AnnUid), StartEnergy);
}

TEST_F(TableAccountEndToEnd, ARestartedWindowGetsThePropButtonsBackBeforeTheFirstPlay)
{
    StartServer();
    {
        // One hand won already: the start deals at once (no placement offer).
        CAccountStore accounts;
        std::string error;
        ASSERT_TRUE(accounts.Open(StorePath(), error)) << error;
        ASSERT_TRUE(accounts.SetGameData(m_AnnUid, "wi", 1));
    }
    OpenAnn(LoginOptions(AnnLoginFile()));
    const auto offered = [&] {
        const CHgeData& hge = *m_Form->GetHgeData();
        return Data().m_GameState == 2 && Data().m_TurnSeat == 0 && hge.m_ShowRedealButton &&
               hge.m_ShowSwapCardButton && hge.m_Buttons[CHgeData::ButtonRedeal]->IsVisible() &&
               hge.m_Buttons[CHgeData::ButtonSwapCards]->IsVisible();
    };
    // A single game: the computers play up to the own first turn, which waits.
    SendStart();
    ASSERT_TRUE(ProcessUntil(offered)) << m_Server.ReadOutput();

    // The program is killed: its connection goes without a word. A new one
    // logs in and is back in the hand before its first play.
    m_Form->GetGameSocket()->Close(false);
    Data().m_QuitConfirmed = true;
    CloseWindow();
    OpenAnn(LoginOptions(AnnLoginFile()));
    EXPECT_TRUE(ProcessUntil(offered)) << m_Server.ReadOutput();
}

TEST_F(TableAccountEndToEnd, LeavingATable)
{
    StartServer();
    OpenAnn(LoginOptions(AnnLoginFile()));
    CClientData& data = Data();
    CPlayerList& players = Players();
    auto* table = dynamic_cast<CTableServices*>(m_Form->GetTable());
    ASSERT_NE(table, nullptr);
    // The room's listing opens the room dialog; its first table is taken at
    // seat 1, and joining the table closes the dialog.
    bool sat = false;
    m_OtherDialog = [&](QDialog& dialog) {
        auto* room = dynamic_cast<TFormRoomDlg*>(&dialog);
        if (!room || room->m_Tables.empty())
            return false;
        if (!sat) {
            sat = true;
            SendJson(R"({"proto":"sitclk","id":)" + std::to_string(room->m_Tables.front().m_Id) + R"(,"sit":1})");
        }
        return true;
    };
    SendJson(R"({"proto":"roomopt","opt":"open"})");
    const bool seated = ProcessUntil([&] { return players.InTable(); });
    m_OtherDialog = nullptr;
    ASSERT_TRUE(seated) << m_Server.ReadOutput();

    table->LeaveTable();
    ASSERT_TRUE(ProcessUntil([&] { return !players.InTable(); })) << m_Server.ReadOutput();
    EXPECT_TRUE(m_Boxes.empty());

    // Neither seated nor looking on: refused, nothing sent.
    table->LeaveTable();
    EXPECT_EQ(m_Boxes, std::vector<std::wstring>{L"Leave fail."});
    EXPECT_TRUE(IsLoggedIn(*m_Form));
}

TEST_F(TableAccountEndToEnd, SettingsAreSentAndKeptForTheNextLogin)
{
    StartServer();
    CRecordingLobbyServices* lobby = nullptr;
    const auto scriptedLobby = [&lobby](TFormMainFrame&) {
        auto made = std::make_unique<CRecordingLobbyServices>();
        lobby = made.get();
        return made;
    };
    TFormMainFrameOptions options = LoginOptions(AnnLoginFile());
    options.makeLobby = scriptedLobby;
    OpenAnn(std::move(options));
    ASSERT_NE(lobby, nullptr);
    CClientData& data = Data();
    // The pushes after the login ("alts" among them, the shop after it) have
    // arrived.
    ASSERT_TRUE(ProcessUntil([&] { return data.m_EnergyMarket.isObject(); })) << m_Server.ReadOutput();

    lobby->m_UserSettingsAnswer = {true, {2, 0, 2, false}};
    Table().ShowUserSettings();
    EXPECT_EQ(lobby->CallsOf("RunUserSettingsDialog").size(), 1u);
    ASSERT_TRUE(ProcessUntil([&] {
        return data.m_AdversaryLevel == 2 && data.m_LobbyLook == 0 && data.m_TableLook == 2;
    })) << m_Server.ReadOutput();
    EXPECT_FALSE(data.m_SoundOn);
    CloseWindow();

    // A new login: the server's values and the stored sound flag.
    options = LoginOptions(AnnLoginFile());
    options.makeLobby = scriptedLobby;
    OpenAnn(std::move(options));
    CClientData& again = Data();
    EXPECT_TRUE(ProcessUntil([&] {
        return again.m_AdversaryLevel == 2 && again.m_LobbyLook == 0 && again.m_TableLook == 2;
    })) << m_Server.ReadOutput();
    EXPECT_FALSE(again.m_SoundOn);
    EXPECT_FALSE(m_Form->GetKeyValueDB()->GetBool(CKeyValueDB::KEY_PLAY_SOUND, true));
}

TEST_F(TableAccountEndToEnd, ReloginThroughTheLoginDialogAsAnotherAccount)
{
    StartServer();
    OpenAnn(LoginOptions(AnnLoginFile()));
    ASSERT_EQ(Players().m_Self->ShowName(), L"ann");

    // The login dialog opened again is typed into and its login pressed.
    int answered = 0;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* lobby = dynamic_cast<CLobbyServices*>(m_Form->GetLobby());
        TFormLoginDlg* dialog = lobby ? lobby->GetLoginDlg() : nullptr;
        if (!dialog || !dialog->isVisible())
            return;
        driver.stop();
        ++answered;
        EXPECT_EQ(dialog->ButtonCancel->text(), QStringLiteral("取消(&C)"));
        dialog->ComboBoxUsername->setEditText(QStringLiteral("bob"));
        dialog->EditPassword->setText(QStringLiteral("pw-bob"));
        dialog->ButtonLogin->click();
    });
    driver.start();
    EXPECT_TRUE(Table().Relogin(true));
    EXPECT_EQ(answered, 1);
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*m_Form) && Players().m_Self->ShowName() == L"bob"; }))
        << m_Server.ReadOutput();
    EXPECT_EQ(Data().m_UserName, L"bob");
}
