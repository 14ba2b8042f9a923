/*
 * Builds the energy dialog's fixed layout and holds back an OK until the amount passes its checks.
 * done() passes every result other than Accepted straight to QDialog. An Accepted result first
 * runs FormCloseQuery. That shows each refusal from EnergyRefusals in its own warning box, then
 * asks the EnergyConfirmationText question. Only a "Yes" writes the parsed number into m_Amount
 * and lets the dialog close. Until then m_Amount still holds the maximum the caller set, so a
 * retry is checked against the same limit.
 */
#include "client/lobby/TFormEnergyTransferDlg.h"

#include "platform/core/messagebox.h"
#include "platform/core/qtstrings.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

// leEnergy's position and height are shared with SetEnergyLabel, which keeps the label's right
// edge LabelSpacing pixels left of the edit and centres it on the edit's height.
constexpr int EditLeft = 280;
constexpr int EditTop = 66;
constexpr int EditHeight = 28;
constexpr int LabelSpacing = 3;

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Texts carry names and server words: never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    // move() only sets the origin, so adjustSize sizes the label to its text; SetEnergyLabel
    // relies on the resulting width and height.
    label->adjustSize();
    return label;
}

}  // namespace

TFormEnergyTransferDlg::TFormEnergyTransferDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName("FormEnergyTransferDlg");
    setWindowTitle(QStringLiteral("内力传输"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont formFont(QStringLiteral("新宋体"));
    formFont.setPixelSize(20);
    setFont(formFont);
    setFixedSize(DesignClientWidth, DesignClientHeight);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setGeometry(10, 10, 708, 161);

    LabelInfo = MakeLabel(Panel1, "LabelInfo", QString(), 20, 20);
    leEnergy = new QLineEdit(Panel1);
    leEnergy->setObjectName("leEnergy");
    leEnergy->setGeometry(EditLeft, EditTop, 401, EditHeight);
    // Only digits, or nothing, can be typed: no sign, spaces or separators. Limits and emptiness
    // are left to EnergyRefusals.
    leEnergy->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), leEnergy));
    // Placed at 0,0 only for now; SetEnergyLabel moves it once it has text. Example: a label 250
    // px wide and 20 px high lands at x = 280 - 3 - 250 = 27, y = 66 + (28 - 20) / 2 = 70.
    leEnergyLabel = MakeLabel(Panel1, "leEnergyLabel", QString(), 0, 0);
    leEnergyLabel->setBuddy(leEnergy);
    SetEnergyLabel(QStringLiteral("请输入需要传输的内力点数："));
    // The "1%" is literal text, never a format.
    LabelTips = MakeLabel(Panel1, "LabelTips", QStringLiteral("传输的内力至少1000，传输过程中有1%的损耗"), 20, 121);

    btOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btOK->setObjectName("btOK");
    btOK->setGeometry(500, 181, 101, 42);
    btOK->setDefault(true);
    // accept() goes through done(Accepted), so the close query runs for a click as well as for
    // Enter.
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    btCancel = new QPushButton(QStringLiteral("放弃(&C)"), this);
    btCancel->setObjectName("btCancel");
    btCancel->setGeometry(610, 181, 101, 42);
    // Without auto-default, Enter in the edit stays with btOK.
    btCancel->setAutoDefault(false);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    cbBroadcast = new QCheckBox(QStringLiteral("向在线玩家广播本次传输，需要消耗1000内力"), this);
    cbBroadcast->setObjectName("cbBroadcast");
    cbBroadcast->setGeometry(30, 191, 441, 22);
}

void TFormEnergyTransferDlg::SetEnergyLabel(const QString& caption)
{
    leEnergyLabel->setText(caption);
    leEnergyLabel->adjustSize();
    leEnergyLabel->move(EditLeft - LabelSpacing - leEnergyLabel->width(),
                        EditTop + (EditHeight - leEnergyLabel->height()) / 2);
}

void TFormEnergyTransferDlg::done(int result)
{
    // A refusal returns without QDialog::done, so the dialog stays open with the text selected for
    // retyping.
    if (result == QDialog::Accepted && !FormCloseQuery()) {
        leEnergy->setFocus();
        leEnergy->selectAll();
        return;
    }
    QDialog::done(result);
}

bool TFormEnergyTransferDlg::FormCloseQuery()
{
    EnergyCheckInput input;
    input.m_Text = leEnergy->text().toStdWString();
    // No target name means exchange mode. There the broadcast box is ignored even when it is
    // checked.
    input.m_Exchange = m_TargetName.empty();
    input.m_Maximum = m_Amount;
    input.m_Broadcast = !input.m_Exchange && cbBroadcast->isChecked();
    const std::vector<std::wstring> refusals = EnergyRefusals(input, m_Words);
    // All refusals are shown one after another before giving up, so the player sees every problem
    // at once.
    for (const std::wstring& refusal : refusals)
        MessageBox(this, refusal, L"错误", MB_OK | MB_ICONWARNING);
    if (!refusals.empty())
        return false;
    // Parsing happens only after no check refused the text.
    const int64_t number = ParseEnergyAmount(input.m_Text);
    const EnergyConfirmation question = EnergyConfirmationText(input, number, m_Threshold, m_TargetName, m_Words);
    // Any answer other than Yes keeps the dialog open and leaves m_Amount at the maximum.
    if (MessageBox(this, question.m_Text, question.m_Caption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    m_Amount = number;
    return true;
}
