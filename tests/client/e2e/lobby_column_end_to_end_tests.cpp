// The lobby column against tessoran-server with two main windows in one
// process: ann right-clicks bob in the lobby list, gives him 1000 energy
// through the player menu and its dialog, and both balances change; ann
// opens the table choice with the join-table button and sits by a click on
// a seat.

#include "LobbyWindows.h"
#include "ServerProcess.h"
#include "client/kavrel/TFormMainFrame.h"
#include "client/lobby/CPlayerPopupMenu.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/CTable.h"
#include "client/lobby/TFormEnergyTransferDlg.h"
#include "client/lobby/TFormRoomDlg.h"
#include "client/main/CClientData.h"
#include "client/main/CGameData.h"
#include "client/main/CPlayerList.h"
#include "platform/core/messagebox.h"
#include "server/account_store.h"
#include "server/energy_transfer.h"
#include "tests/client/kavrel/main_window_fixture.h"
#include "tests/client/lobby/ModalScript.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int64_t AnnEnergy = 5000;
constexpr int64_t Given = 1000;

class LobbyColumnEndToEnd : public ::testing::Test {
protected:
    LobbyColumnEndToEnd() : m_Server((EnsureApplication(), m_Home.root())) {}

    void SetUp() override
    {
        // The transfer's question is answered Yes; the server's boxes OK.
        SetMessageBoxAutoAnswer([this](const MessageBoxRequest& request) {
            m_Boxes.push_back(request.m_Text);
            return IDYES;
        });
        for (const char* name : {"ann", "bob"})
            ASSERT_TRUE(m_Server.AddAccount(name, std::string("pw-") + name));
        {
            CAccountStore accounts;
            std::string error;
            ASSERT_TRUE(accounts.Open(m_Home.root() + "/server/accounts.sqlite", error)) << error;
            const std::optional<AccountRecord> ann = accounts.FindAccount("ann");
            ASSERT_TRUE(ann.has_value());
            // Ann's energy is set to 5000 so that the transfer dialog has a known maximum to show
            // and her balance can be checked exactly after paying.
            ASSERT_TRUE(accounts.SetGameData(ann->uid, "en", AnnEnergy));
        }
        ASSERT_TRUE(m_Server.Start({"--computer-delay", "0", "--computer-deal-delay", "0"})) << m_Server.Output();
        m_Server.WriteGameAreas(m_Server.Ports().game);
        m_Ann = OpenLobbyWindow(m_Server, "ann");
        m_Bob = OpenLobbyWindow(m_Server, "bob");
        ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*m_Ann) && IsLoggedIn(*m_Bob); })) << m_Server.ReadOutput();
    }

    // The windows close while the server still runs, and the box answer is reset only after that,
    // so any box raised while closing is still answered and recorded.
    void TearDown() override
    {
        CloseLobbyWindows({&m_Ann, &m_Bob});
        m_Server.Stop();
        SetMessageBoxAutoAnswer({});
    }

    // Reads the window's own copy of its game data, which changes only when the server's update
    // arrives, so the tests poll it with ProcessUntil rather than reading it once.
    static int64_t Energy(TFormMainFrame& window)
    {
        return window.GetPlayerList()->m_Self->m_GameData.m_Items[CGameData::Energy];
    }
    // Sends a press and then a release at the widget's centre straight to the widget, with no wait
    // in between.
    static void LeftClick(QWidget& widget)
    {
        const QPoint centre = widget.rect().center();
        const QPoint global = widget.mapToGlobal(centre);
        QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&widget, &release);
    }

    TempHome m_Home;
    CServerProcess m_Server;
    std::unique_ptr<TFormMainFrame> m_Ann;
    std::unique_ptr<TFormMainFrame> m_Bob;
    std::vector<std::wstring> m_Boxes;
};

}  // namespace

TEST_F(LobbyColumnEndToEnd, EnergyGivenThroughThePlayerMenuChangesBothBalances)
{
    const uint32_t bob = OwnUid(*m_Bob);
    // Waits until bob's row appears in ann's lobby list and ann's seeded balance has reached her
    // window; before that there is no row to right-click and no starting balance to compare
    // against.
    ASSERT_TRUE(ProcessUntil([&] { return LobbyRowOf(*m_Ann, bob) >= 0 && Energy(*m_Ann) == AnnEnergy; }));
    const int64_t bobBefore = Energy(*m_Bob);

    RightClickRow(*m_Ann, LobbyRowOf(*m_Ann, bob));
    auto* menu = m_Ann->panelRight->listviewUser->findChild<CPlayerPopupMenu*>(QStringLiteral("PopupMenuUserList"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(ProcessUntil([&] { return menu->isVisible(); }));
    EXPECT_EQ(menu->miUserName->text(), QStringLiteral("bob - 点击查看详情"));
    ASSERT_TRUE(menu->miTransferEnergy->isEnabled());

    QString info;
    // The script's step gets the modal dialog the menu item opens; it reads the label before
    // filling in the amount and pressing OK.
    ModalScript script({[&](QWidget& top) {
        auto* dialog = dynamic_cast<TFormEnergyTransferDlg*>(&top);
        ASSERT_NE(dialog, nullptr);
        info = dialog->LabelInfo->text();
        dialog->leEnergy->setText(QString::number(Given));
        dialog->btOK->click();
    }});
    // The popup is hidden before its transfer item is triggered, so the dialog that opens is the
    // top-level widget the script is given.
    menu->hide();
    menu->miTransferEnergy->trigger();
    EXPECT_TRUE(script.Done());
    // The label names bob and offers ann's whole seeded 5000.
    EXPECT_EQ(info, QStringLiteral("传输目标: bob  最多可传输内力: 5000"));

    // ann pays the amount; bob receives it less the transfer's loss.
    EXPECT_TRUE(ProcessUntil([&] { return Energy(*m_Ann) == AnnEnergy - Given; })) << m_Server.ReadOutput();
    // Bob receives 1000 less the transfer's loss; with a gain of 990 his balance must end at
    // bobBefore + 990.
    EXPECT_TRUE(ProcessUntil([&] { return Energy(*m_Bob) == bobBefore + EnergyTransferGain(Given); }))
        << m_Server.ReadOutput();
    EXPECT_EQ(EnergyTransferGain(Given), 990);
}

TEST_F(LobbyColumnEndToEnd, ASeatClickedInTheTableChoiceSeatsThePlayer)
{
    QToolButton& join = *m_Ann->panelRight->sbJoinTable;
    ASSERT_TRUE(ProcessUntil([&] { return join.isEnabled(); }));
    bool clicked = false;
    ModalScript script({[&](QWidget& top) {
        auto* room = dynamic_cast<TFormRoomDlg*>(&top);
        ASSERT_NE(room, nullptr);
        // Picks the first table with its own controls whose seat 0 has no uid, i.e. an empty seat,
        // and clicks that seat's image once.
        for (CTable& table : room->m_Tables) {
            if (!table.HasControls() || table.m_Uid[0] != 0)
                continue;
            LeftClick(*table.m_SeatImage[0]);
            clicked = true;
            break;
        }
    }});
    join.click();
    // Both conditions are needed: ann must be seated and the room dialog's script must have run.
    EXPECT_TRUE(ProcessUntil([&] { return m_Ann->GetPlayerList()->InTable() && script.Done(); }))
        << m_Server.ReadOutput();
    EXPECT_TRUE(clicked);
    // Only ann's click seats anyone; bob's window stays out of every table.
    EXPECT_FALSE(m_Bob->GetPlayerList()->InTable());
}
