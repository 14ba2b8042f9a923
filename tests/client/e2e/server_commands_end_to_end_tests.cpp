// The remaining server commands end to end: the real main window (offscreen)
// logged in to tessoran-server as ann, an administrator and a normal account
// as lobby peers. The administrator's command lines and script reach ann's
// window (a pushed command, a page, a QR-code dialog, a record change, the
// kick); the normal account's attempts change nothing. A redeal prop at a
// single game drops the hand unscored and deals anew; a placement match runs
// its hands to the level box and the task panel. Page dialogs are the
// lobby's real ones, closed as soon as they show; the card table is a script
// that plays its own turns.

#include "ScriptTable.h"
#include "BoxLog.h"
#include "Administrator.h"
#include "ServerProcess.h"
#include "client/kavrel/TFormMainFrame.h"
#include "client/lobby/CLobbyServices.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/TFormSInfo.h"
#include "client/lobby/TFormWebDlg.h"
#include "client/main/CClientData.h"
#include "client/main/CGameData.h"
#include "client/main/CMatchInfoPanel.h"
#include "client/main/CPlayerList.h"
#include "command_peer.h"
#include "lobby_peer.h"
#include "platform/core/messagebox.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_control.h"
#include "qnp/messages_lobby.h"
#include "server/account_store.h"
#include "tests/client/kavrel/main_window_fixture.h"
#include "util/textconv.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <type_traits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The script table with a usable start button: pressing it from code sends
// the start, as the table's own start does. While holding, the own turn is
// kept and not played.
class CPropTable : public CScriptTable {
public:
    void AttachForm(TFormMainFrame& form)
    {
        Attach(form);
        m_Window = &form;
    }
    bool IsVisible(const std::wstring& window) const override
    {
        return window == StartButton || CScriptTable::IsVisible(window);
    }
    bool IsEnabled(const std::wstring& window) const override
    {
        return window == StartButton || CScriptTable::IsEnabled(window);
    }
    void SetTurn(int viewSeat) override
    {
        if (m_Holding && viewSeat == 0) {
            CRecordingTableServices::SetTurn(viewSeat);
            m_Window->GetClientData()->m_TurnSeat = viewSeat;
            return;
        }
        CScriptTable::SetTurn(viewSeat);
    }
    void ClickButton(const std::wstring& button) override
    {
        CScriptTable::ClickButton(button);
        if (button != StartButton)
            return;
        m_Holding = false;
        qnp::CGameClientStart start;
        start.uid = m_Window->GetPlayerList()->m_Self->m_Uid;
        m_Window->SendGameMsg(&start);
    }

    bool m_Holding = true;

private:
    static constexpr const wchar_t* StartButton = L"button start";
    TFormMainFrame* m_Window = nullptr;
};

// What a page dialog was asked to show.
struct ShownDialog {
    std::wstring html;
    std::wstring url;
};

class ServerCommandsEndToEnd : public ::testing::Test {
protected:
    ServerCommandsEndToEnd() : m_Server((EnsureApplication(), m_Home.root())) {}

    void SetUp() override
    {
        SetMessageBoxAutoAnswer([this](const MessageBoxRequest& request) {
            m_Boxes.push_back(request.m_Text);
            return 1;
        });
        // Dialogs run modal: each is noted and closed once it shows (a page
        // dialog with what it shows, any other by its class).
        m_DialogWatch.setInterval(20);
        QObject::connect(&m_DialogWatch, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (auto* page = dynamic_cast<TFormWebDlg*>(dialog))
                m_Dialogs.push_back({page->Html, page->Url});
            else
                m_OtherDialogs.push_back(dialog->metaObject()->className());
            dialog->reject();
        });
        m_DialogWatch.start();
    }

    void TearDown() override
    {
        m_DialogWatch.stop();
        if (m_Form) {
            m_Form->close();
            ProcessUntil([&] { return m_Form->IsTornDown(); }, 10000);
            m_Form.reset();
        }
        m_Server.Stop();
        SetMessageBoxAutoAnswer({});
    }

    // Accounts ann (the window), boss (an administrator) and cat; the server
    // started with extra settings.
    void StartServer(const std::vector<std::string>& extra = {})
    {
        for (const char* name : {"ann", "boss", "cat"})
            ASSERT_TRUE(m_Server.AddAccount(name, std::string("pw-") + name));
        ASSERT_TRUE(MakeAdministrator(m_Server, "boss"));
        std::vector<std::string> settings = {"--pages-folder", std::string(TESSORAN_SOURCE_DIR) + "/assets/server-pages",
                                             "--computer-delay", "0", "--computer-deal-delay", "0", "--table-tick",
                                             "2"};
        settings.insert(settings.end(), extra.begin(), extra.end());
        ASSERT_TRUE(m_Server.Start(settings)) << m_Server.Output();
        m_Server.WriteGameAreas(m_Server.Ports().game);
    }

    void OpenAnn(TFormMainFrameOptions options)
    {
        m_Form = std::make_unique<TFormMainFrame>(std::move(options));
        m_Form->resize(1100, 720);
        m_Form->show();
        ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*m_Form); })) << m_Server.ReadOutput();
    }
    std::string AnnLoginFile() { return m_Server.WriteLoginFile("ann", "pw-ann"); }

    std::unique_ptr<CCommandPeer> JoinPeer(const std::string& name)
    {
        auto peer = std::make_unique<CCommandPeer>(name, "pw-" + name);
        peer->Connect(m_Server.Ports().game);
        return peer;
    }

    bool LobbyChatHas(const QString& text) const
    {
        return m_Form->panelRight->reChatLobby->toPlainText().contains(text);
    }
    bool DialogShowed(const std::wstring& part) const
    {
        for (const ShownDialog& dialog : m_Dialogs) {
            if (dialog.url.find(part) != std::wstring::npos || dialog.html.find(part) != std::wstring::npos)
                return true;
        }
        return false;
    }
    bool BoxShowed(const std::wstring& part) const { return AnyTextHolds(m_Boxes, part); }

    // ann's window with a script table of type Table.
    template <typename Table>
    Table* OpenAnnWithTable()
    {
        Table* table = nullptr;
        TFormMainFrameOptions options = LoginOptions(AnnLoginFile());
        options.makeTable = [&table](TFormMainFrame&) {
            auto made = std::make_unique<Table>();
            table = made.get();
            return made;
        };
        m_Form = std::make_unique<TFormMainFrame>(std::move(options));
        if constexpr (std::is_same_v<Table, CPropTable>)
            table->AttachForm(*m_Form);
        else
            table->Attach(*m_Form);
        m_Form->show();
        EXPECT_TRUE(ProcessUntil([&] { return IsLoggedIn(*m_Form); })) << m_Server.ReadOutput();
        return table;
    }

    void SendStart(uint8_t option)
    {
        qnp::CGameClientStart start;
        start.uid = m_Form->GetPlayerList()->m_Self->m_Uid;
        start.option = option;
        ASSERT_TRUE(m_Form->SendGameMsg(&start));
    }

    // The hands the server scored for uid, read after it stopped.
    int StoredHands(uint32_t uid)
    {
        CAccountStore accounts;
        std::string error;
        EXPECT_TRUE(accounts.Open(m_Home.root() + "/server/accounts.sqlite", error)) << error;
        CGameData stored;
        stored.ParseText(accounts.GameDataText(uid));
        return static_cast<int>(stored.m_Items[CGameData::Win] + stored.m_Items[CGameData::Lose] +
                                stored.m_Items[CGameData::Draw]);
    }
    void CloseAll()
    {
        m_Form->close();
        ProcessUntil([&] { return m_Form->IsTornDown(); }, 10000);
        m_Form.reset();
        m_Server.Stop();
    }

    TempHome m_Home;
    CServerProcess m_Server;
    std::unique_ptr<TFormMainFrame> m_Form;
    QTimer m_DialogWatch;
    std::vector<ShownDialog> m_Dialogs;
    std::vector<std::string> m_OtherDialogs;
    std::vector<std::wstring> m_Boxes;
};

}  // namespace

TEST_F(ServerCommandsEndToEnd, AnAdministratorsCommandsReachThePlayerAndANormalAccountsChangeNothing)
{
    StartServer({"--usage-report"});
    OpenAnn(LoginOptions(AnnLoginFile()));
    CClientData& data = *m_Form->GetClientData();
    CPlayerList& players = *m_Form->GetPlayerList();
    const uint32_t ann = players.m_Self->m_Uid;
    const std::string annId = std::to_string(ann);

    // After the login: the shop keeps its own command, the usage report is
    // switched on; the match list arrives, and today's tasks after it show
    // their panel.
    EXPECT_TRUE(ProcessUntil([&] { return qnp::JsonString(data.m_EnergyMarket, "proto") == "energymarket"; }));
    EXPECT_TRUE(ProcessUntil([&] { return data.m_Usage.m_ReportPending != 0; }));
    EXPECT_TRUE(ProcessUntil([&] {
        return qnp::JsonString(data.m_TodayTask, "opt") == "update" && !data.m_MatchList.isNull();
    }));
    EXPECT_TRUE(ProcessUntil([&] { return m_Form->panelRight->panelMatchInfo->isVisible(); }));

    auto boss = JoinPeer("boss");
    auto cat = JoinPeer("cat");
    ASSERT_TRUE(ProcessUntil([&] { return boss->LoggedIn() && cat->LoggedIn(); })) << m_Server.ReadOutput();

    // A command pushed with /send: the settings words take effect.
    boss->SendCommandLine("/send " + annId +
                       R"( {"proto":"alts","energyname":"真气","energyunit":"两","energytransfer":"赠送"})",
                   101);
    ASSERT_TRUE(ProcessUntil([&] { return data.m_EnergyWord == L"真气"; })) << m_Server.ReadOutput();
    EXPECT_EQ(data.m_EnergyUnit, L"两");
    EXPECT_EQ(data.m_TransferWord, L"赠送");
    EXPECT_TRUE(ProcessUntil([&] { return boss->FindId("admin_cmd_complete", 101) != nullptr; }));

    // A page of the server's pages folder and a QR-code dialog.
    boss->SendCommandLine("/html " + annId + " todaytaskhelp_play.html", 102);
    EXPECT_TRUE(ProcessUntil([&] { return DialogShowed(L"todaytaskhelp_play.html"); })) << m_Server.ReadOutput();
    boss->SendCommandLine("/qrcode " + annId + " https://pay.example.invalid/q?order=7", 103);
    EXPECT_TRUE(ProcessUntil([&] { return DialogShowed(L"https://pay.example.invalid/q?order=7"); }))
        << m_Server.ReadOutput();
    EXPECT_TRUE(ProcessUntil([&] { return boss->FindId("admin_cmd_complete", 103) != nullptr; }));

    // A script: its print goes to the command window, its command line
    // changes ann's record, which every client learns.
    Json::Value script(Json::objectValue);
    script["proto"] = "req_exec_lua";
    script["id"] = 7;
    script["lua"] = "print('脚本开始') cmd('/set " + annId + " underwrite 来自脚本')";
    boss->SendJson(script);
    ASSERT_TRUE(ProcessUntil([&] { return boss->FindId("resp_exec_lua", 7) != nullptr; })) << m_Server.ReadOutput();
    EXPECT_EQ(qnp::JsonString(*boss->FindId("resp_exec_lua", 7), "err"), "");
    EXPECT_TRUE(boss->HasLine("脚本开始"));
    EXPECT_TRUE(ProcessUntil([&] { return players.m_Self->m_Info.underwrite == "来自脚本"; }))
        << m_Server.ReadOutput();

    // An honour given by the administrator is listed when ann asks.
    boss->SendCommandLine("/honor " + annId + " 周赛冠军", 105);
    ASSERT_TRUE(ProcessUntil([&] { return boss->FindId("admin_cmd_complete", 105) != nullptr; }));
    ASSERT_TRUE(m_Form->GetGameSocket()->SendJSON(0, R"({"proto":"reqhonorlist","uid":)" + annId + "}\n"));
    EXPECT_TRUE(ProcessUntil([&] { return BoxShowed(L"周赛冠军"); })) << m_Server.ReadOutput();

    // The same attempts from a normal account: the lines stay ordinary chat,
    // no script runs, and ann keeps her words and her connection.
    cat->SendCommandLine("/send " + annId + R"( {"proto":"alts","energyname":"坏"})", 201);
    cat->SendCommandLine("/kick " + annId + " 走开", 202);
    script["id"] = 8;
    script["lua"] = "cmd('/kick " + annId + "')";
    cat->SendJson(script);
    ASSERT_TRUE(ProcessUntil([&] { return cat->FindId("resp_exec_lua", 8) != nullptr; })) << m_Server.ReadOutput();
    EXPECT_NE(qnp::JsonString(*cat->FindId("resp_exec_lua", 8), "err"), "");
    EXPECT_TRUE(ProcessUntil([&] { return LobbyChatHas(QStringLiteral("/kick ") + QString::number(ann)); }))
        << m_Form->panelRight->reChatLobby->toPlainText().toStdString();
    EXPECT_EQ(cat->FindId("admin_cmd_complete", 201), nullptr);
    EXPECT_EQ(cat->FindId("admin_cmd_complete", 202), nullptr);
    EXPECT_EQ(data.m_EnergyWord, L"真气");
    EXPECT_TRUE(IsLoggedIn(*m_Form));

    // The administrator kicks ann: her window is told why and offers a new
    // login (closed here).
    boss->SendCommandLine("/kick " + annId + " 请稍后再来", 104);
    EXPECT_TRUE(ProcessUntil([&] { return !m_Form->GetGameSocket()->IsConnected(); })) << m_Server.ReadOutput();
    EXPECT_TRUE(ProcessUntil([&] { return BoxShowed(L"请稍后再来"); }));
    EXPECT_TRUE(ProcessUntil([&] { return boss->FindId("admin_cmd_complete", 104) != nullptr; }));
}

// Rights given with `tessoran-server --set-account` while ann is online
// reach her window without a new login: "/sinfo" typed in the chat line
// then opens the server information, as it does for an administrator;
// `right 0` takes the rights away again.
TEST_F(ServerCommandsEndToEnd, RightsGivenWhileOnlineAreUsedWithoutANewLogin)
{
    StartServer();
    OpenAnn(LoginOptions(AnnLoginFile()));
    const CPlayerList& players = *m_Form->GetPlayerList();
    auto* lobby = dynamic_cast<CLobbyServices*>(m_Form->GetLobby());
    ASSERT_NE(lobby, nullptr);
    ASSERT_FALSE(players.IsSelfAdmin());

    ASSERT_TRUE(m_Server.SetAccount("ann", "right", "1"));
    ASSERT_TRUE(m_Server.SetAccount("ann", "adminright", "4278190080"));
    ASSERT_TRUE(ProcessUntil([&] { return players.IsSelfAdmin(); }, 5000)) << m_Server.ReadOutput();
    m_Form->panelRight->comboboxChat->setEditText(QStringLiteral("/sinfo"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(m_Form->panelRight->comboboxChat, &enter);
    EXPECT_TRUE(lobby->GetSInfo()->isVisible());
    lobby->GetSInfo()->hide();

    ASSERT_TRUE(m_Server.SetAccount("ann", "right", "0"));
    EXPECT_TRUE(ProcessUntil([&] { return !players.IsSelfAdmin(); }, 5000)) << m_Server.ReadOutput();
}

TEST_F(ServerCommandsEndToEnd, ARedealAtASingleGameDropsTheHandAndDealsAnew)
{
    StartServer({"--deal-seed", "20261214"});
    CPropTable* table = OpenAnnWithTable<CPropTable>();
    ASSERT_NE(table, nullptr);
    CPlayerList& players = *m_Form->GetPlayerList();
    const uint32_t ann = players.m_Self->m_Uid;

    // One redeal given by the administrator; the counts reach the lobby chat.
    auto boss = JoinPeer("boss");
    ASSERT_TRUE(ProcessUntil([&] { return boss->LoggedIn(); })) << m_Server.ReadOutput();
    boss->SendCommandLine("/give " + std::to_string(ann) + " redeal 1 gift", 1);
    ASSERT_TRUE(ProcessUntil([&] { return players.m_PropCounts["redeal_gift"] == 1; })) << m_Server.ReadOutput();
    EXPECT_TRUE(ProcessUntil([&] { return LobbyChatHas(QStringLiteral("重发: 1 (赠送1次)")); }))
        << m_Form->panelRight->reChatLobby->toPlainText().toStdString();

    // Alone with three computers: the redeal button is switched on at the deal.
    SendStart(0);
    ASSERT_TRUE(ProcessUntil([&] { return table->CallsOf("StartDeal").size() == 1; })) << m_Server.ReadOutput();
    EXPECT_TRUE(ProcessUntil([&] { return !table->CallsOf("SetButtonSwitch").empty(); }));
    EXPECT_EQ(table->CallsOf("SetButtonSwitch").front(), "SetButtonSwitch(Redeal,1)");
    const qnp::CGameKavrelStartPai firstDeal = table->m_Deal;

    // Before the first own play: the hand ends, the start button is pressed
    // and a new deal comes; the prop is spent.
    ASSERT_TRUE(m_Form->GetGameSocket()->SendJSON(0, "{\"func\":\"redeal\",\"proto\":\"daoju\"}\n"));
    ASSERT_TRUE(ProcessUntil([&] { return table->CallsOf("StartDeal").size() == 2; })) << m_Server.ReadOutput();
    EXPECT_EQ(table->CallsOf("ClickButton"), std::vector<std::string>{"ClickButton(button start)"});
    EXPECT_FALSE(table->m_Deal.cards == firstDeal.cards);
    EXPECT_TRUE(ProcessUntil([&] { return players.m_PropCounts["redeal_gift"] == 0; }));

    // The new hand is played to its result; only it is scored.
    ASSERT_TRUE(ProcessUntil([&] { return !table->CallsOf("AddBoxText").empty(); }, 120000)) << m_Server.ReadOutput();
    CloseAll();
    EXPECT_EQ(StoredHands(ann), 1);
}

TEST_F(ServerCommandsEndToEnd, APlacementMatchEndsWithTheLevelAndTheTaskPanelUpdated)
{
    StartServer();
    CScriptTable* table = OpenAnnWithTable<CScriptTable>();
    ASSERT_NE(table, nullptr);
    CClientData& data = *m_Form->GetClientData();

    // A new account is asked to play its placement match.
    ASSERT_TRUE(ProcessUntil([&] { return data.m_Placement.m_StatusId != 0 && data.m_Placement.m_RoundCount > 0; })) << m_Server.ReadOutput();
    const int rounds = data.m_Placement.m_RoundCount;
    ASSERT_LE(rounds, 10);

    for (int hand = 0; hand < rounds; ++hand) {
        SendStart(hand == 0 ? static_cast<uint8_t>(data.m_Placement.m_StatusId) : 0);
        ASSERT_TRUE(ProcessUntil([&] { return table->CallsOf("EndGame").size() == static_cast<size_t>(hand + 1); },
                                 120000))
            << "hand " << hand << "\n" << m_Server.ReadOutput();
    }
    EXPECT_TRUE(ProcessUntil([&] { return BoxShowed(L"定级赛结束，您的等级定为"); })) << m_Server.ReadOutput();

    // Every hand counted towards today's tasks; the panel shows the page.
    ASSERT_TRUE(ProcessUntil([&] {
        for (const Json::Value& task : qnp::JsonArray(data.m_TodayTask, "list")) {
            if (qnp::JsonString(task, "name") == "play" && qnp::JsonInt64(task, "value") == rounds)
                return true;
        }
        return false;
    })) << qnp::WriteJson(data.m_TodayTask);
    std::ifstream file(WideToUtf8(CMatchInfoPanel::PagePath()), std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(page.find("todaytaskhelp_play.html"), std::string::npos) << page;
    EXPECT_NE(page.find("<b>" + std::to_string(rounds) + "/"), std::string::npos) << page;
    EXPECT_TRUE(m_Form->panelRight->panelMatchInfo->isVisible());
}
