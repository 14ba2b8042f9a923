// The energy dialog: its checks and questions without a window, then the
// close query of the dialog under the offscreen platform, and pictures of
// the transfer and the exchange.

#include "client/lobby/CLobbyServices.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/EnergyTransferChecks.h"
#include "client/lobby/TFormEnergyTransferDlg.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "platform/core/clock.h"
#include "platform/core/messagebox.h"
#include "tests/client/support/CRecordingClientSocket.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "ModalScript.h"
#include "LobbyServicesFixture.h"

#include <limits>

namespace {

// Each refusal text is compared whole, both against what EnergyRefusals returns and against what
// the dialog shows, so any wording change on the checking side must be copied here.
const std::wstring Empty = L"请输入传输的内力点数";
const std::wstring ExchangeAtLeastOne = L"兑换的内力至少1点";
const std::wstring ExchangeOverMaximum = L"兑换的内力超过最大值";
const std::wstring TransferAtLeast = L"传输的内力至少1000点";
const std::wstring TransferOverMaximum = L"传输的内力(如果广播则加上1000)超过最大值";

// While a recorder is alive, every message box request is appended in call order and answered with
// the fixed value. The destructor passes an empty callable, so no later box reaches a destroyed
// recorder.
struct BoxRecorder {
    explicit BoxRecorder(int answer)
    {
        SetMessageBoxAutoAnswer([this, answer](const MessageBoxRequest& request) {
            boxes.push_back(request);
            return answer;
        });
    }
    ~BoxRecorder() { SetMessageBoxAutoAnswer({}); }
    std::vector<MessageBoxRequest> boxes;
};

}  // namespace

TEST(EnergyChecks, RefusalsOfEachMode)
{
    // INT64_MAX probes both the parser and the broadcast surcharge at the edge, where adding 1000
    // would overflow a plain int64_t sum.
    constexpr int64_t Max64 = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* name;
        std::wstring text;
        bool exchange;
        int64_t maximum;
        bool broadcast;
        std::vector<std::wstring> refusals;
    };
    // Worked rows: 1000 with a maximum of 1000 passes, so the limit itself is allowed. With
    // broadcast it needs 1000 + 1000 = 2000 and is refused, and a maximum of 2000 lets it through
    // again. 500 against 400 is both below the 1000 floor and over the maximum, so both checks run
    // and both texts come back in that order. Empty text stops at the first message. Exchange has
    // no 1000 floor: only 0 is refused, and 5000 of 5000 passes.
    const std::vector<Case> cases = {
        {"transfer 1000 of 1000", L"1000", false, 1000, false, {}},
        {"transfer 1000 of 1000 with broadcast", L"1000", false, 1000, true, {TransferOverMaximum}},
        {"transfer 1000 plus broadcast of 2000", L"1000", false, 2000, true, {}},
        {"transfer 999", L"999", false, 5000, false, {TransferAtLeast}},
        {"transfer 500 of 400: both boxes", L"500", false, 400, false, {TransferAtLeast, TransferOverMaximum}},
        {"transfer empty: first message only", L"", false, 5000, false, {Empty}},
        {"exchange empty: first message only", L"", true, 5000, false, {Empty}},
        {"exchange the maximum", L"5000", true, 5000, false, {}},
        {"exchange maximum + 1", L"5001", true, 5000, false, {ExchangeOverMaximum}},
        {"exchange 0", L"0", true, 5000, false, {ExchangeAtLeastOne}},
        {"19 digits plus broadcast do not wrap", L"9223372036854775807", false, Max64, true, {TransferOverMaximum}},
        {"19 digits without broadcast pass", L"9223372036854775807", false, Max64, false, {}},
        {"past 64 bits reads as 0", L"99999999999999999999", false, Max64, false, {TransferAtLeast}},
        {"lowest maximum with broadcast", L"1000", false, std::numeric_limits<int64_t>::min(), true,
         {TransferOverMaximum}},
    };
    for (const Case& c : cases) {
        // Broadcast is only ever passed in transfer mode, as the dialog does, so no exchange row
        // carries the 1000 surcharge.
        EnergyCheckInput input{c.text, c.exchange, c.maximum, c.broadcast && !c.exchange};
        // Default EnergyWords are used, so the expected texts are the default wording.
        EXPECT_EQ(EnergyRefusals(input, EnergyWords{}), c.refusals) << c.name;
    }
    // Any non-digit makes the whole text read as 0, not as its leading digits, while leading zeros
    // are accepted.
    EXPECT_EQ(ParseEnergyAmount(L"12a"), 0);
    EXPECT_EQ(ParseEnergyAmount(L"0042"), 42);
}

TEST(EnergyChecks, QuestionsUseTheWordsAndTheThreshold)
{
    EnergyWords words{L"真气", L"两", L"赠送"};
    EnergyCheckInput exchange{L"5", true, 100, false};
    // The third argument is the threshold. With 0, an amount of 5 passes it and the question gains
    // the warning clause. With 5, the same amount does not pass it, so an amount equal to the
    // threshold gets only the plain question.
    EnergyConfirmation question = EnergyConfirmationText(exchange, 5, 0, L"", EnergyWords{});
    EXPECT_EQ(question.m_Text, L"您兑换后的积分将大于挑战资格分，是否确定要兑换 5 内力？");
    EXPECT_EQ(question.m_Caption, L"内力兑换积分");
    question = EnergyConfirmationText(exchange, 5, 5, L"", EnergyWords{});
    EXPECT_EQ(question.m_Text, L"是否确定要兑换 5 内力？");

    EnergyCheckInput transfer{L"1200", false, 5000, true};
    // With broadcast set, the question adds the 1000-point broadcast cost. The custom words
    // replace the defaults in both the text and the caption.
    question = EnergyConfirmationText(transfer, 1200, 0, L"令狐冲", words);
    EXPECT_EQ(question.m_Text, L"是否确定要赠送1200两真气给令狐冲，并消耗1000两真气广播？");
    EXPECT_EQ(question.m_Caption, L"真气赠送");
    // Broadcast is cleared so the name check sees the plain transfer question.
    transfer.m_Broadcast = false;
    // A name with a format sign stays as it is.
    EXPECT_EQ(EnergyConfirmationText(transfer, 1200, 0, L"100%s", EnergyWords{}).m_Text,
              L"是否确定要传输1200点内力给100%s？");
}

TEST(EnergyDialog, CloseQueryRefusesKeepsTheTextSelectedAndConfirms)
{
    EnsureFonts();
    TFormEnergyTransferDlg dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("内力传输"));
    EXPECT_EQ(dialog.LabelTips->text(), QStringLiteral("传输的内力至少1000，传输过程中有1%的损耗"));
    dialog.m_TargetName = L"令狐冲";
    // m_Amount acts as the maximum for the checks: 1000 with broadcast needs 2000, which is over
    // it.
    dialog.m_Amount = 1000;
    // open() is not modal, so the test keeps control and drives the widgets itself.
    dialog.open();

    {
        // Too much with the broadcast: one warning box owned by the dialog,
        // the dialog stays and the text is selected.
        BoxRecorder recorder(IDOK);
        dialog.leEnergy->setText(QStringLiteral("1000"));
        dialog.cbBroadcast->setChecked(true);
        // Clicking OK runs the close query: the checks first, then the question.
        dialog.btOK->click();
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].m_Text, TransferOverMaximum);
        EXPECT_EQ(recorder.boxes[0].m_Caption, L"错误");
        EXPECT_EQ(recorder.boxes[0].m_Style, MB_OK | MB_ICONWARNING);
        EXPECT_TRUE(dialog.isVisible());
        // The refused text is left selected so the player can type over it.
        EXPECT_EQ(dialog.leEnergy->selectedText(), QStringLiteral("1000"));
    }
    {
        // No to the question: still open, the maximum untouched.
        BoxRecorder recorder(IDNO);
        // Without broadcast, 1000 of 1000 passes the checks, so the only box is the question, and
        // answering No keeps the dialog open.
        dialog.cbBroadcast->setChecked(false);
        dialog.btOK->click();
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].m_Style, MB_YESNO | MB_ICONQUESTION);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.m_Amount, 1000);
    }
    {
        BoxRecorder recorder(IDYES);
        // 999 is under the 1000 floor, so a warning box is shown. Even answered IDYES it keeps the
        // dialog open, and it is the first of the two recorded boxes.
        dialog.leEnergy->setText(QStringLiteral("999"));
        dialog.btOK->click();
        EXPECT_TRUE(dialog.isVisible());
        dialog.leEnergy->setText(QStringLiteral("1000"));
        // 1000 passes and the question is answered IDYES, which closes the dialog as Accepted.
        // That makes the second box.
        dialog.btOK->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.m_Amount, 1000);
        EXPECT_EQ(recorder.boxes.size(), 2u);
    }
}

TEST(EnergyDialog, CancelClosesAtOnceAndTheEditTakesDigitsOnly)
{
    EnsureFonts();
    BoxRecorder recorder(IDYES);
    TFormEnergyTransferDlg dialog(nullptr);
    dialog.m_Amount = 50;
    dialog.open();
    // QLineEdit::setText bypasses the validator, so the letters do land in the edit, and
    // hasAcceptableInput is what shows the validator rejects them.
    dialog.leEnergy->setText(QStringLiteral("abc"));
    EXPECT_FALSE(dialog.leEnergy->hasAcceptableInput());
    // Cancel closes without running the checks or asking, so no box is recorded and m_Amount keeps
    // 50.
    dialog.btCancel->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(dialog.m_Amount, 50);
}

TEST(EnergyDialog, Pictures)
{
    EnsureFonts();
    TFormEnergyTransferDlg transfer(nullptr);
    transfer.m_TargetName = L"令狐冲";
    // The info label is set by hand and resized to fit its longer text before the grab.
    transfer.LabelInfo->setText(QStringLiteral("您将要向 令狐冲 传输内力，您当前内力: 125000"));
    transfer.LabelInfo->adjustSize();
    transfer.leEnergy->setText(QStringLiteral("5000"));
    transfer.show();
    // Processing events lets layout and painting finish before grab().
    QApplication::processEvents();
    // The expectation only covers the save succeeding. The picture goes to the build's test output
    // directory.
    EXPECT_TRUE(transfer.grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/h33-energy-transfer.png")));
    transfer.hide();

    // The exchange picture is assembled by hand from the same settings that ExchangeEnergy
    // applies, as the last test checks: title, words, labels and a hidden broadcast box.
    TFormEnergyTransferDlg exchange(nullptr);
    exchange.setWindowTitle(QStringLiteral("内力兑换积分"));
    exchange.m_Words.m_Transfer = L"兑换";
    exchange.SetEnergyLabel(QStringLiteral("请输入需要兑换的积分分数："));
    exchange.LabelInfo->setText(QStringLiteral("内力1:1兑换积分，当前最多可兑换: 125000"));
    exchange.LabelInfo->adjustSize();
    exchange.LabelTips->setText(QStringLiteral("您当前的积分距离挑战资格分还需: 320"));
    exchange.LabelTips->adjustSize();
    exchange.cbBroadcast->hide();
    exchange.show();
    QApplication::processEvents();
    EXPECT_TRUE(exchange.grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/h33-energy-exchange.png")));
    exchange.hide();
}

namespace {

// Levels 0 to 5 get score_up of (n + 1) * 100, so level 3 needs 400. m_MaxLevel 5 leaves levels
// above 5 without a record.
struct ExchangeFixture : LobbyServicesParts {
    ExchangeFixture()
    {
        MakeLobby();
        for (int n = 0; n <= 5; ++n) {
            players.m_Levels[n].title = "级" + std::to_string(n);
            players.m_Levels[n].score_up = (n + 1) * 100;
        }
        players.m_MaxLevel = 5;
    }
};

}  // namespace

TEST(EnergyExchange, PreconditionsStopBeforeTheDialog)
{
    struct Case {
        const char* name;
        int64_t energy;
        int64_t level;
        std::wstring box;  // empty: no box
    };
    // Energy of zero or below, and a level outside the exchange range, each give one box. Level 9
    // passes the level check but is past m_MaxLevel, so ExchangeEnergy stops silently.
    const std::vector<Case> cases = {
        {"no energy", 0, 3, L"您没有足够的内力用于兑换积分！"},
        {"negative energy", -5, 3, L"您没有足够的内力用于兑换积分！"},
        {"level above the exchange limit", 500, 11, L"您当前等级不能参加内力兑换积分！"},
        {"negative level", 500, -1, L"您当前等级不能参加内力兑换积分！"},
        {"level without a record", 500, 9, L""},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each row keeps the socket and player data from carrying over between
        // rows.
        ExchangeFixture f;
        BoxRecorder recorder(IDOK);
        f.players.m_Self->m_GameData.SetItem(GDI_ENERGY, c.energy);
        f.players.m_Self->m_GameData.SetItem(GDI_DW, c.level);
        bool dialogShown = false;
        // If a dialog does open, the script marks it and rejects it, so a failing row cannot block
        // in the modal loop.
        ModalScript script({[&](QWidget& top) {
            dialogShown = true;
            static_cast<QDialog&>(top).reject();
        }});
        f.lobby->ExchangeEnergy();
        EXPECT_FALSE(dialogShown) << c.name;
        if (c.box.empty()) {
            EXPECT_TRUE(recorder.boxes.empty()) << c.name;
        } else {
            ASSERT_EQ(recorder.boxes.size(), 1u) << c.name;
            EXPECT_EQ(recorder.boxes[0].m_Text, c.box) << c.name;
            EXPECT_EQ(recorder.boxes[0].m_Caption, L"内力兑换积分") << c.name;
            EXPECT_EQ(recorder.boxes[0].m_Timeout, 10000u) << c.name;
        }
        // Every precondition failure returns before anything is sent.
        EXPECT_TRUE(f.socket.m_SentJson.empty()) << c.name;
    }
}

TEST(EnergyExchange, TheDialogShowsTheLimitsAndTheAmountIsSent)
{
    ExchangeFixture f;
    BoxRecorder recorder(IDYES);
    f.players.m_Self->m_GameData.SetItem(GDI_ENERGY, 500);
    f.players.m_Self->m_GameData.SetItem(GDI_DW, 3);
    f.players.m_Self->m_GameData.SetItem(GDI_JF, 250);
    QString info, tips, caption;
    bool broadcastHidden = false;
    bool openInside = false;
    ModalScript script({[&](QWidget& top) {
        auto& dialog = static_cast<TFormEnergyTransferDlg&>(top);
        // The open flag is read inside the modal run. After ExchangeEnergy returns, it must be
        // false again.
        openInside = f.lobby->IsEnergyTransferDialogOpen();
        info = dialog.LabelInfo->text();
        tips = dialog.LabelTips->text();
        caption = dialog.windowTitle();
        broadcastHidden = dialog.cbBroadcast->isHidden();
        dialog.leEnergy->setText(QStringLiteral("300"));
        // The click runs the close query. The recorder answers its question IDYES, so the dialog
        // accepts and the amount is sent.
        dialog.btOK->click();
    }});
    f.lobby->ExchangeEnergy();
    EXPECT_TRUE(openInside);
    EXPECT_FALSE(f.lobby->IsEnergyTransferDialogOpen());
    EXPECT_EQ(caption, QStringLiteral("内力兑换积分"));
    EXPECT_EQ(info, QStringLiteral("内力1:1兑换积分，当前最多可兑换: 500"));
    // Level 3 qualifies at 400 points: 150 still lacking.
    EXPECT_EQ(tips, QStringLiteral("您当前的积分距离挑战资格分还需: 150"));
    EXPECT_TRUE(broadcastHidden);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    // 250 points plus 300 exchanged makes 550, which is over level 3's 400, so the question
    // carries the warning clause.
    EXPECT_EQ(recorder.boxes[0].m_Text, L"您兑换后的积分将大于挑战资格分，是否确定要兑换 300 内力？");
    // The amount is sent as one JSON line ending in a newline.
    EXPECT_EQ(f.socket.m_SentJson, (std::vector<std::string>{R"({"energy":300,"proto":"energy2jf"})" "\n"}));
}
