/*
 * Builds the player menu once, with its fixed items, separators and status icons, then rewrites
 * the captions, the enables and the status icon from a PlayerMenuItems on each call to Fill. The
 * items are created in display order and kept as named members, so the actions can connect to them
 * by pointer.
 */
#include "client/lobby/CPlayerPopupMenu.h"

#include "client/lobby/PlayerMenuTexts.h"
#include "platform/core/qtstrings.h"
#include "util/files.h"
#include "util/paths.h"

#include <QAction>

CPlayerPopupMenu::CPlayerPopupMenu(QWidget* parent, const std::wstring& imageFolder) : QMenu(parent)
{
    setObjectName(QStringLiteral("PopupMenuUserList"));
    // Status codes 1..StatusImages go into slots 0..14: for code 3 the path is imageFolder +
    // "status/status3.png", stored at index 2.
    for (int status = 1; status <= StatusImages; ++status) {
        const std::wstring path = imageFolder + L"status/status" + std::to_wstring(status) + L".png";
        m_StatusIcons[static_cast<size_t>(status - 1)] = QIcon(ToQString(ResolveAssetPath(NativePath(path))));
    }
    // Each item gets its form name as its object name; the first four start with empty captions,
    // which Fill supplies.
    const auto item = [this](const char* name, const QString& caption) {
        QAction* action = addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    miUserName = item("miUserName", {});
    miStatus = item("miStatus", {});
    miDWJF = item("miDWJF", {});
    miWinLoseDraw = item("miWinLoseDraw", {});
    addSeparator();
    miTransferEnergy = item("miTransferEnergy", QStringLiteral("内力传输(&T)..."));
    addSeparator();
    miBeep = item("miBeep", QStringLiteral("呼叫玩家(消耗10内力)(&B)"));
    miPrivateChat = item("miPrivateChat", QStringLiteral("发送私聊消息(&P)..."));
    miSaveList = item("miSaveList", QStringLiteral("复盘列表(&S)..."));
    addSeparator();
    miRequestTogether = item("miRequestTogether", QStringLiteral("邀请合作"));
    miRequestFight = item("miRequestFight", QStringLiteral("邀请对战"));
    miRequestHuaShanLunJian = item("miRequestHuaShanLunJian", QStringLiteral("华山论剑"));
    addSeparator();
    miLook = item("miLook", QStringLiteral("旁观(&L)"));
}

void CPlayerPopupMenu::Fill(const PlayerMenuItems& items)
{
    miUserName->setText(ToQString(items.m_UserName));
    miWinLoseDraw->setText(ToQString(items.m_WinLoseDraw));
    miDWJF->setText(ToQString(items.m_LevelPoints));
    miBeep->setEnabled(items.m_BeepEnabled);
    miPrivateChat->setEnabled(items.m_PrivateChatEnabled);
    miStatus->setText(ToQString(items.m_Status));
    // m_StatusImage is used directly as the array index, so 0 shows status1.png; -1, or 15 and up,
    // clears the icon instead of reading past the array.
    const bool hasIcon = items.m_StatusImage >= 0 && items.m_StatusImage < StatusImages;
    miStatus->setIcon(hasIcon ? m_StatusIcons[static_cast<size_t>(items.m_StatusImage)] : QIcon());
    miSaveList->setEnabled(items.m_SaveListEnabled);
    miTransferEnergy->setText(ToQString(items.m_TransferEnergy));
    miTransferEnergy->setEnabled(items.m_TransferEnergyEnabled);
    miLook->setEnabled(items.m_LookEnabled);
    miBeep->setText(ToQString(items.m_Beep));
}
