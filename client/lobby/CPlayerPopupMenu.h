#pragma once
// PopupMenuUserList: the lobby list's player menu. Its items carry the
// form's names; Fill sets the captions, the status picture and the enables
// for one player (PlayerMenuTexts.h). The menu only shows; what its items
// do is connected by CPlayerActions.
//
// Widgets and actions belong to the menu. UI thread only.

#include <QMenu>

#include <array>

struct PlayerMenuItems;
class QAction;

class CPlayerPopupMenu : public QMenu {
public:
    static constexpr int StatusImages = 15;

    // The status pictures (codes 1..15) are read from imageFolder's
    // status/statusN.png, as the lobby list shows them.
    CPlayerPopupMenu(QWidget* parent, const std::wstring& imageFolder);

    void Fill(const PlayerMenuItems& items);

    QAction* miUserName = nullptr;
    QAction* miStatus = nullptr;
    QAction* miDWJF = nullptr;
    QAction* miWinLoseDraw = nullptr;
    QAction* miTransferEnergy = nullptr;
    QAction* miBeep = nullptr;
    QAction* miPrivateChat = nullptr;
    QAction* miSaveList = nullptr;
    QAction* miRequestTogether = nullptr;
    QAction* miRequestFight = nullptr;
    QAction* miRequestHuaShanLunJian = nullptr;
    QAction* miLook = nullptr;

private:
    std::array<QIcon, StatusImages> m_StatusIcons;
};
