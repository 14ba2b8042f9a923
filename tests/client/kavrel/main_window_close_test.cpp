// The main window's close: the quit request while connected, the 10-second
// rule, the teardown's order, and a close requested inside a packet handler
// or inside a modal box one opened, which must not free anything the handler
// still uses.

#include "main_window_fixture.h"

#include "client/lobby/CLobbyServices.h"
#include "client/lobby/TFormCmdWnd.h"
#include "client/main/CClientData.h"
#include "client/main/CKeyValueDB.h"
#include "client/main/ILobbyServices.h"
#include "platform/core/messagebox.h"
#include "platform/core/messagebox_style.h"
#include "qnp/protocol_ids.h"
#include "scene/CHgeData.h"
#include "tests/client/support/CRecordingClientSocket.h"
#include "tests/client/support/CRecordingTableServices.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Journal = std::vector<std::string>;

// A connection that notes in the journal when it is freed.
class CJournalSocket : public CRecordingClientSocket {
public:
    CJournalSocket(const std::wstring& name, Journal& journal, bool connected)
        : CRecordingClientSocket(name), m_Journal(journal)
    {
        m_Connected = connected;
    }
    ~CJournalSocket() override
    {
        m_Journal.push_back("free " + std::string(m_Name.begin(), m_Name.end()));
    }

private:
    Journal& m_Journal;
};

// A table that notes what of the window still stands when its scene goes.
class CJournalTable : public CRecordingTableServices {
public:
    CJournalTable(Journal& journal, TFormMainFrame& form) : m_Journal(journal), m_Form(form) {}
    void DestroyScene() override
    {
        const CClientData* data = m_Form.GetClientData();
        m_Journal.push_back(std::string("DestroyScene: store ") + (m_Form.GetKeyValueDB() ? "kept" : "freed") +
                            ", game connection " + (data && data->m_GameSocket ? "kept" : "freed") +
                            ", pump " + (m_Form.HasFramePump() ? "running" : "gone") + ", model " +
                            (data ? "kept" : "freed"));
    }

private:
    Journal& m_Journal;
    TFormMainFrame& m_Form;
};

class MainWindowClose : public ::testing::Test {
protected:
    MainWindowClose() { EnsureApplication(); }

    TFormMainFrameOptions Options(bool connected, bool realTable)
    {
        TFormMainFrameOptions options = OfflineOptions();
        options.clock = &m_Clock;
        options.makeSocket = [this, connected](const std::wstring& name, HWND) {
            return std::make_unique<CJournalSocket>(name, m_Journal, connected);
        };
        if (!realTable) {
            options.makeTable = [this](TFormMainFrame& form) {
                return std::make_unique<CJournalTable>(m_Journal, form);
            };
        }
        return options;
    }
    void ShowAndStart(TFormMainFrame& form)
    {
        form.show();
        // Started: the login's tick has come, and the frame pump, which starts
        // once the window has shown its first pixels, runs.
        ASSERT_TRUE(ProcessUntil([&] { return form.GetClientData()->m_Tick10 >= 2 && form.HasFramePump(); }));
    }
    static CRecordingClientSocket& Game(TFormMainFrame& form)
    {
        return static_cast<CRecordingClientSocket&>(*form.GetClientData()->m_GameSocket);
    }

    TempHome m_Home;
    CManualClock m_Clock{1000, 1700000000};
    Journal m_Journal;
};

// A package of one id and no body, as the rules engine sends it.
void SendLocalPackage(TFormMainFrame& form, uint16_t id)
{
    const uint8_t package[2] = {static_cast<uint8_t>(id & 0xFF), static_cast<uint8_t>(id >> 8)};
    SendMessage(form.GetHandle(), WM_LOCAL_PACKET, reinterpret_cast<WPARAM>(package), sizeof package);
}

TEST_F(MainWindowClose, WithoutAConnectionTheCloseGoesAheadAtOnceInItsOrder)
{
    TFormMainFrame form(Options(false, false));
    ShowAndStart(form);
    const std::string tempFile = m_Home.root() + "/download.tmp";
    std::ofstream(tempFile) << "x";
    form.GetClientData()->m_TempFiles.insert(std::wstring(tempFile.begin(), tempFile.end()));
    form.GetKeyValueDB()->SetBool("PlaySound", false);

    form.Close();

    EXPECT_TRUE(form.IsTornDown());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(m_Journal, (Journal{"free UpdateSocket", "free GameSocket",
                                  "DestroyScene: store freed, game connection freed, pump running, model kept"}));
    EXPECT_FALSE(form.HasFramePump());
    EXPECT_EQ(form.GetClientData(), nullptr);
    EXPECT_EQ(form.GetPlayerList(), nullptr);
    EXPECT_EQ(form.GetHgeData(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(tempFile));
    // The store was emptied in memory only: its file keeps the last save.
    std::ifstream store(m_Home.dataFolder() + "kavrelL/kvdb.json");
    const std::string saved((std::istreambuf_iterator<char>(store)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("\"PlaySound\""), std::string::npos);
    // A second close of the closed window changes nothing.
    form.Close();
    EXPECT_EQ(m_Journal.size(), 3u);
}

TEST_F(MainWindowClose, WhileConnectedTheWindowAsksTheServerAndWaitsForTheConfirmation)
{
    TFormMainFrame form(Options(true, false));
    ShowAndStart(form);
    form.Close();
    EXPECT_FALSE(form.IsClosing());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Game(form).m_SentJson, std::vector<std::string>{"{\"proto\":\"req_quit\",\"uid\":0}\n"});
    form.Close();
    EXPECT_EQ(Game(form).m_SentJson.size(), 2u);

    form.GetClientData()->m_QuitConfirmed = true;
    form.Close();
    EXPECT_TRUE(form.IsTornDown());
    EXPECT_FALSE(form.isVisible());
}

TEST_F(MainWindowClose, ASilentServerHoldsTheWindowForTenSecondsAtMost)
{
    TFormMainFrame form(Options(true, false));
    ShowAndStart(form);
    form.Close();
    m_Clock.Advance(9999);
    form.Close();
    EXPECT_FALSE(form.IsTornDown());
    m_Clock.Advance(1);
    form.Close();
    EXPECT_TRUE(form.IsTornDown());
}

TEST_F(MainWindowClose, ACloseInsideAPacketHandlerWaitsUntilTheHandlerHasReturned)
{
    TFormMainFrame form(Options(false, true));
    ShowAndStart(form);
    bool handled = false;
    // An id the client never receives, so no family has taken it.
    form.GetPacketSwitch().Register(qnp::PID_REPLYMSGBOX, [&](IClientSocket*, qnp::bistream&) {
        form.Close();
        // The close goes ahead, but nothing the handler holds is freed yet.
        EXPECT_TRUE(form.IsClosing());
        EXPECT_FALSE(form.IsTornDown());
        form.GetClientData()->m_GameSocket->SendJSON(0, "{\"proto\":\"after_close\"}\n");
        form.GetHgeData()->m_Engine->System_Start();
        form.GetTable()->LayoutDesktopMessage();
        handled = true;
    });
    SendLocalPackage(form, qnp::PID_REPLYMSGBOX);
    ASSERT_TRUE(handled);
    EXPECT_FALSE(form.IsTornDown());
    ASSERT_TRUE(ProcessUntil([&] { return form.IsTornDown(); }));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.GetClientData(), nullptr);
}

TEST_F(MainWindowClose, ACloseInsideAModalBoxOpenedByAHandlerWaitsForTheBoxAndTheHandler)
{
    TFormMainFrame form(Options(false, true));
    ShowAndStart(form);
    bool closedInsideBox = false;
    bool handled = false;
    // An id the client never receives, so no family has taken it.
    form.GetPacketSwitch().Register(qnp::PID_REQ_GVC, [&](IClientSocket*, qnp::bistream&) {
        // Inside the box's own loop: the quit timer's close, then the user
        // closes the box.
        QTimer::singleShot(0, &form, [&] {
            form.timerQuit->start();
            ASSERT_TRUE(ProcessUntil([&] { return form.IsClosing(); }));
            closedInsideBox = !form.IsTornDown();
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        form.GetLobby()->ShowMessageBox(MB_OK | MB_ICONEXCLAMATION, 20000, L"za", L"服务器连接失败，请检查网络连接。");
        EXPECT_FALSE(form.IsTornDown());
        form.GetClientData()->m_GameSocket->SendJSON(0, "{\"proto\":\"after_box\"}\n");
        form.GetHgeData()->m_Engine->System_Start();
        handled = true;
    });
    SendLocalPackage(form, qnp::PID_REQ_GVC);
    ASSERT_TRUE(handled);
    EXPECT_TRUE(closedInsideBox);
    ASSERT_TRUE(ProcessUntil([&] { return form.IsTornDown(); }));
    EXPECT_FALSE(form.isVisible());
}

// The lobby's services stay until the window is destroyed; the teardown
// frees the model under them. The command window's run of all lines checks
// its wait on a timer, which comes due after the teardown: it must find no
// model (and no connection) rather than the freed one.
TEST_F(MainWindowClose, TheCommandWindowsRunDueAfterTheTeardownFindsNoModel)
{
    TFormMainFrame form(Options(true, false));
    ShowAndStart(form);
    auto* lobby = dynamic_cast<CLobbyServices*>(form.GetLobby());
    ASSERT_NE(lobby, nullptr);
    TFormCmdWnd& window = *lobby->GetCmdWnd();
    SetMessageBoxAutoAnswer([](const MessageBoxRequest&) { return IDYES; });
    window.MemoCmd->setPlainText("online\nstatus");
    window.sbRunAll->click();
    ASSERT_TRUE(window.IsRunning());
    EXPECT_EQ(Game(form).m_SentPackages.size(), 1u);

    form.GetClientData()->m_QuitConfirmed = true;
    form.Close();
    ASSERT_TRUE(form.IsTornDown());
    EXPECT_EQ(lobby->GetChatInput(), nullptr);
    EXPECT_EQ(lobby->GetPlayerActions(), nullptr);
    EXPECT_TRUE(ProcessUntil([&] { return !window.IsRunning(); }, 2000));
    EXPECT_EQ(window.StatusPanel0->text(), QStringLiteral("连接已断开"));
    SetMessageBoxAutoAnswer({});
}

TEST_F(MainWindowClose, AWindowWhoseSceneCannotBeMadeOpensWithoutConnectionsAndStillCloses)
{
    TFormMainFrameOptions options = Options(true, false);
    options.makeTable = [this](TFormMainFrame& form) {
        auto table = std::make_unique<CJournalTable>(m_Journal, form);
        table->m_CreateSceneResult = 1;
        return table;
    };
    TFormMainFrame form(options);
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.GetClientData()->m_GameSocket, nullptr);
    EXPECT_FALSE(form.HasFramePump());
    EXPECT_EQ(form.GetClientData()->m_Tick10, 0u);  // no timers
    form.Close();
    EXPECT_TRUE(form.IsTornDown());
}

}  // namespace
