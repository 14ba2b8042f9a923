// The lobby services of the small dialogs and the administrators' windows:
// the balloon hints at the table positions, the full-screen switch, the
// settings and change-password dialogs, and the two tool windows.

#include "client/lobby/CBalloonHint.h"
#include "client/lobby/CLobbyServices.h"
#include "client/lobby/CRadioGroup.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/SeatHintAnchor.h"
#include "client/lobby/TFormChgPwdDlg.h"
#include "client/lobby/TFormCmdWnd.h"
#include "client/lobby/TFormSInfo.h"
#include "client/lobby/TFormUserSet.h"
#include "platform/core/messagebox.h"
#include "qnp/json_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include "ModalScript.h"
#include "lobby_test_application.h"

namespace {

// The anchor per table position, as the cases show: 0 is bottom centre, 2 top centre, 3 the left
// side and 1 the right side. Any position outside 0 to 3 gives no anchor. Position 0 here is (400,
// 600 - 20 - 4), the text size and a 4-pixel gap above the panel's bottom edge; the side positions
// sit at y 295.
TEST(SeatHintAnchor, PointsAtEachTablePosition)
{
    // Panel 800 x 600; "ab:" is 3 GBK bytes, "你好" 4: P = (4 * 6 + 10) / 2 = 17.
    struct Case {
        int position;
        int textSize;
        const wchar_t* title;
        const wchar_t* text;
        // Empty where the position has no place at the table.
        std::optional<QPoint> anchor;
    };
    const Case cases[] = {
        {0, 20, L"ab:", L"你好", QPoint(400, 576)},
        {1, 20, L"ab:", L"你好", QPoint(800 - 17 - 20 - 24, 295)},
        {2, 20, L"ab:", L"你好", QPoint(400, 24)},
        {3, 20, L"ab:", L"你好", QPoint(20 + 17 + 4, 295)},
        // The table's text size counts at least 14.
        {0, 9, L"ab:", L"你好", QPoint(400, 600 - 14 - 4)},
        // Empty title and text: half width 5.
        {3, 20, L"", L"", QPoint(20 + 5 + 4, 295)},
        {1, 14, L"", L"", QPoint(800 - 5 - 14 - 24, 295)},
        {4, 20, L"ab:", L"你好", std::nullopt},
        {-1, 20, L"ab:", L"你好", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // Panel size is fixed at 800 x 600 for every case; only the position, text size and texts
        // vary.
        EXPECT_EQ(SeatHintAnchor(c.position, 800, 600, c.textSize, c.title, c.text), c.anchor);
    }
    // The longer of the two decides; odd panels truncate.
    EXPECT_EQ(SeatHintHalfWidth(L"一二三四五:", L"x"), (11 * 6 + 10) / 2);
    // For 801 x 601 the centre truncates to 400, and y is 601 - 14 - 4 = 583 with the size already
    // at its floor of 14.
    EXPECT_EQ(SeatHintAnchor(0, 801, 601, 14, L"", L""), QPoint(400, 583));
}

// A main window with a left panel at (0, 0, 800, 600), the right panel, a quit timer and the lobby
// services over them. The left panel carries the object name "panelLeft", and its 800 x 600 size
// matches the anchor table above.
struct ServicesFixture {
    ServicesFixture()
    {
        panelLeft = new QWidget(&window);
        panelLeft->setObjectName("panelLeft");
        panelLeft->setGeometry(0, 0, 800, 600);
        panel = new CRightPanel(&window);
        quitTimer = new QTimer(&window);
        lobby = std::make_unique<CLobbyServices>(window, *panel, *quitTimer, [] {});
    }
    // Clears the message-box auto answer so that one test's answer does not reach the next.
    ~ServicesFixture() { SetMessageBoxAutoAnswer({}); }

    bool application = (EnsureFonts(), true);  // before any widget
    QMainWindow window;
    QWidget* panelLeft;
    CRightPanel* panel;
    QTimer* quitTimer;
    std::unique_ptr<CLobbyServices> lobby;
};

// A hint shows only once a text-size source is set and returns a usable size. Both cases are
// checked here: no source, and a source that returns -1.
TEST(AdminWindowsServices, SeatHintsShowOnlyWithTheTableEngine)
{
    ServicesFixture f;
    f.window.resize(1000, 700);
    f.window.show();
    // No engine yet (and no source at all): nothing shows.
    f.lobby->ShowSeatHint(0, 5000, L"ann:", L"你好");
    EXPECT_FALSE(f.lobby->GetSeatHint(0)->isVisible());
    int textSize = -1;
    f.lobby->SetSceneTextSize([&] { return textSize; });
    f.lobby->ShowSeatHint(0, 5000, L"ann:", L"你好");
    EXPECT_FALSE(f.lobby->GetSeatHint(0)->isVisible());

    textSize = 16;
    // Position 4 has no anchor, so no hint of positions 0 to 3 shows.
    f.lobby->ShowSeatHint(4, 5000, L"ann:", L"你好");
    for (int position = 0; position < 4; ++position)
        EXPECT_FALSE(f.lobby->GetSeatHint(position)->isVisible());
    f.lobby->ShowSeatHint(2, 5000, L"ann:", L"明天见");
    CBalloonHint* hint = f.lobby->GetSeatHint(2);
    ASSERT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->TitleLabel->text(), QStringLiteral("ann:"));
    EXPECT_EQ(hint->TextLabel->text(), QStringLiteral("明天见"));
    // The pointer (20 pixels in from the balloon's left) is at the anchor.
    const QPoint anchor = f.panelLeft->mapToGlobal(QPoint(400, 16 + 4));
    EXPECT_EQ(hint->pos(), QPoint(anchor.x() - 20, anchor.y()));
    EXPECT_TRUE(hint->grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/h32-seat-hint.png")));
    // The window is the balloon's shape: the corners beside the pointer and
    // of the rounded body are outside it (no black box without a
    // compositor), the body and the pointer's tip inside.
    const QRegion shape = hint->mask();
    EXPECT_TRUE(shape.contains(QPoint(hint->width() / 2, hint->height() / 2)));
    EXPECT_TRUE(shape.contains(QPoint(20, 2)));
    // (3, 9) lies beside the pointer at the balloon's left; the other four points are the rounded
    // body's corners.
    for (const QPoint corner : {QPoint(0, 0), QPoint(hint->width() - 1, 0), QPoint(0, hint->height() - 1),
                                QPoint(hint->width() - 1, hint->height() - 1), QPoint(3, 9)})
        EXPECT_FALSE(shape.contains(corner)) << corner.x() << "," << corner.y();
    // Empty texts: the balloon still shows.
    f.lobby->ShowSeatHint(1, 5000, L"", L"");
    EXPECT_TRUE(f.lobby->GetSeatHint(1)->isVisible());
}

// The first toggle makes the window frameless and full-screen. The second drops the frameless flag
// and brings back the state it had before: maximised here, the normal bounds below.
TEST(AdminWindowsServices, FullScreenTwiceRestoresTheWindow)
{
    ServicesFixture f;
    f.window.showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(f.window.isMaximized());
    f.lobby->ToggleFullScreen();
    QApplication::processEvents();
    EXPECT_TRUE(f.window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(f.window.isFullScreen());
    f.lobby->ToggleFullScreen();
    QApplication::processEvents();
    EXPECT_FALSE(f.window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(f.window.isMaximized());
    EXPECT_FALSE(f.window.isFullScreen());

    // From a normal window the bounds come back.
    f.window.showNormal();
    f.window.setGeometry(40, 50, 900, 640);
    QApplication::processEvents();
    const QRect bounds = f.window.geometry();
    f.lobby->ToggleFullScreen();
    QApplication::processEvents();
    EXPECT_TRUE(f.window.isFullScreen());
    f.lobby->ToggleFullScreen();
    QApplication::processEvents();
    EXPECT_FALSE(f.window.isFullScreen());
    EXPECT_FALSE(f.window.isMaximized());
    EXPECT_EQ(f.window.geometry(), bounds);
}

// The script's action runs inside the dialog's own modal loop. It reads the four shown values
// before clicking, so seen records what the dialog opened with. The sound box starts unchecked and
// reads as 0.
TEST(AdminWindowsServices, SettingsDialogShowsAndReturnsTheValues)
{
    ServicesFixture f;
    UserSettingsValues shown{2, 0, 1, false};
    std::vector<int> seen;
    ModalScript script({[&](QWidget& top) {
        auto& dialog = dynamic_cast<TFormUserSet&>(top);
        seen = {dialog.rgAdversaryLevel->GetItemIndex(), dialog.rgLobbyLookon->GetItemIndex(),
                dialog.rgTableLookon->GetItemIndex(), dialog.cbSound->isChecked() ? 1 : 0};
        dialog.rgAdversaryLevel->Item(3)->click();
        dialog.rgTableLookon->Item(2)->click();
        dialog.cbSound->setChecked(true);
        dialog.btOk->click();
    }});
    const UserSettingsDialogResult result = f.lobby->RunUserSettingsDialog(shown);
    EXPECT_EQ(seen, (std::vector<int>{2, 0, 1, 0}));
    ASSERT_TRUE(result.m_Ok);
    EXPECT_EQ(result.m_Values.m_AdversaryLevel, 3);
    // The lobby choice was not touched, so the value shown (0) comes back unchanged.
    EXPECT_EQ(result.m_Values.m_LobbyLook, 0);
    EXPECT_EQ(result.m_Values.m_TableLook, 2);
    EXPECT_TRUE(result.m_Values.m_Sound);

    // Cancel hands back no values: only m_Ok is checked.
    ModalScript cancel({[](QWidget& top) { dynamic_cast<TFormUserSet&>(top).btCancel->click(); }});
    EXPECT_FALSE(f.lobby->RunUserSettingsDialog(shown).m_Ok);
}

// Any message box raised while the dialog runs is answered OK, so none blocks the script.
TEST(AdminWindowsServices, ChangePasswordDialogRunsOnceAndHandsBackBothPasswords)
{
    ServicesFixture f;
    SetMessageBoxAutoAnswer([](const MessageBoxRequest&) { return IDOK; });
    bool openDuring = false;
    ChangePasswordDialogResult nested;
    ModalScript script({[&](QWidget& top) {
        auto& dialog = dynamic_cast<TFormChgPwdDlg&>(top);
        openDuring = f.lobby->IsChangePasswordDialogOpen();
        // A second call while one dialog is open returns at once with m_Ok false, rather than
        // opening another dialog.
        nested = f.lobby->RunChangePasswordDialog(L"ann");  // one at a time
        dialog.leOldPwd->setText("oldpass");
        dialog.leNewPwd->setText("newpass");
        dialog.leReNewPwd->setText("newpass");
        dialog.ButtonOK->click();
    }});
    const ChangePasswordDialogResult result = f.lobby->RunChangePasswordDialog(L"ann");
    EXPECT_TRUE(openDuring);
    EXPECT_FALSE(nested.m_Ok);
    // The open flag is cleared once the dialog's loop ends.
    EXPECT_FALSE(f.lobby->IsChangePasswordDialogOpen());
    ASSERT_TRUE(result.m_Ok);
    EXPECT_EQ(result.m_OldPassword, L"oldpass");
    EXPECT_EQ(result.m_NewPassword, L"newpass");
}

// Both tool windows exist from the start but stay hidden until shown.
TEST(AdminWindowsServices, ToolWindowsTakeAnswersAndLogLines)
{
    ServicesFixture f;
    TFormSInfo* sinfo = f.lobby->GetSInfo();
    TFormCmdWnd* commands = f.lobby->GetCmdWnd();
    ASSERT_TRUE(sinfo && commands);
    EXPECT_FALSE(f.lobby->IsSInfoVisible());
    EXPECT_FALSE(f.lobby->IsCmdWndVisible());
    Json::Value answer;
    ASSERT_TRUE(qnp::ParseJson(R"({"proto":"sinfo","time":"t1","data":[{"n":"在线人数","t":"n","v":3}]})", answer));
    // The answer's "time" goes into the title after "服务器信息 ". The length passed in, 120, is kept
    // as the package length.
    f.lobby->SInfoSetInfo("", answer, 120);
    EXPECT_EQ(sinfo->windowTitle(), QStringLiteral("服务器信息 t1"));
    EXPECT_EQ(sinfo->GetPackageLength(), 120u);
    sinfo->show();
    EXPECT_TRUE(f.lobby->IsSInfoVisible());

    f.lobby->ShowCmdWnd();
    EXPECT_TRUE(f.lobby->IsCmdWndVisible());
    // Text for RichEditMain lands in the command window's log.
    f.lobby->AppendRichText(RichEdit::RichEditMain, 0, L"在线 1 人\n", false, false, false, false);
    Json::Value complete;
    complete["id"] = 5;
    complete["time"] = 42;
    // A completion appends a line built from its id and its time in microseconds. It also records
    // 5 as the last completed id.
    f.lobby->CmdWndOnCmdComplete(complete);
    EXPECT_EQ(commands->RichEditMain->toPlainText(),
              QStringLiteral("在线 1 人\n命令 ID:5 执行完毕, 耗时 42 us.\n"));
    EXPECT_EQ(commands->GetLastCompletedId(), 5);
}

// The settings dialog on its own, with no services, shown at its fixed size and saved as a
// picture.
TEST(AdminWindowsServices, PictureOfTheSettingsDialog)
{
    EnsureFonts();
    TFormUserSet dialog(nullptr);
    dialog.rgAdversaryLevel->SetItemIndex(0);
    dialog.rgLobbyLookon->SetItemIndex(2);
    dialog.rgTableLookon->SetItemIndex(1);
    dialog.cbSound->setChecked(true);
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.size(), QSize(595, 337));
    EXPECT_TRUE(dialog.grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/h32-settings.png")));
}

}  // namespace
