/*
 * Builds the fixed-size game-settings dialog. It has three radio groups (opponent strength, room
 * watching, table watching), a sound check box, and OK and Cancel buttons that end exec() with
 * accept and reject.
 */
#include "client/lobby/TFormUserSet.h"

#include "client/lobby/CRadioGroup.h"

#include <QCheckBox>
#include <QPushButton>

TFormUserSet::TFormUserSet(QWidget* owner) : QDialog(owner)
{
    setObjectName("FormUserSet");
    setWindowTitle(QStringLiteral("游戏设置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont formFont(QStringLiteral("微软雅黑"));
    formFont.setPixelSize(21);
    setFont(formFont);
    setFixedSize(DesignClientWidth, DesignClientHeight);

    // The same three watching choices serve both the room group and the table group, so the two
    // groups index their choices alike.
    const QStringList look{QStringLiteral("禁止旁观"), QStringLiteral("允许旁观"), QStringLiteral("旁观并看牌")};
    rgAdversaryLevel = new CRadioGroup(QStringLiteral(" 积分赛对手智能(下局生效) "),
                                       {QStringLiteral("默认智能"), QStringLiteral("智能降一级"),
                                        QStringLiteral("智能降二级"), QStringLiteral("智能降三级")},
                                       4, this);
    rgAdversaryLevel->setObjectName("rgAdversaryLevel");
    rgAdversaryLevel->setGeometry(8, 8, 577, 82);
    rgLobbyLookon = new CRadioGroup(QStringLiteral(" 房间旁观选项 "), look, 3, this);
    rgLobbyLookon->setObjectName("rgLobbyLookon");
    rgLobbyLookon->setGeometry(8, 96, 577, 82);
    rgTableLookon = new CRadioGroup(QStringLiteral("桌子旁观选项 "), look, 3, this);
    rgTableLookon->setObjectName("rgTableLookon");
    rgTableLookon->setGeometry(8, 184, 577, 82);

    cbSound = new QCheckBox(QStringLiteral("播放游戏音效"), this);
    cbSound->setObjectName("cbSound");
    cbSound->setGeometry(16, 286, 161, 27);

    btOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    btOk->setObjectName("btOk");
    btOk->setGeometry(328, 279, 104, 42);
    // As the default button, OK takes Enter anywhere in the dialog.
    btOk->setDefault(true);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    btCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btCancel->setObjectName("btCancel");
    btCancel->setGeometry(451, 279, 104, 42);
    // Without auto-default, a focused Cancel does not take Enter away from OK.
    btCancel->setAutoDefault(false);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}
