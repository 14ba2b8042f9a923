#pragma once
// What a player does to another from the lobby side of the main window: the
// lobby list's player menu (PopupMenuUserList, opened by a right click on a
// selected row) and the player buttons under the list (all but
// sbJoinTable, which asks for the table choice elsewhere).
//
//   menu item / button        target              sends or opens
//   miUserName                selected row        "req_user_details"
//   miStatus                  selected row        "reqhonorlist"
//   miDWJF                    -                   the level list
//   miTransferEnergy          selected row        the energy transfer dialog,
//   sbTransferEnergy          selected lobby uid  then "energytransfer"
//   miBeep                    the menu's player   qnp::CBeepMsg (not to
//                                                 computer seats, uids 1..9)
//   miPrivateChat             the menu's player   an input box, then a
//                                                 private qnp::CChatMsg
//   miSaveList                selected row        the cached saved-game list
//                                                 (under 120 s old) or
//                                                 "reqsavelist"
//   miRequest… (3)            the target user     "invite" with "together",
//   sbRequest… (3)            selected lobby uid  "fight", "huashanlunjian";
//                                                 uid 0 asks for pairing
//   miLook                    the target user     "reqlook"
//   sbLook                    selected lobby uid  "reqlook"
// The selected row is the lobby order's entry of the list's selected item;
// the selected lobby uid is the same when the player list knows it, else 0;
// the target user (client data) is the player the menu was last opened for.
// An action on a player the list no longer knows does nothing.
//
// The game connection is looked up at each send and nothing is sent without
// one; after a modal run (the energy dialog, the input box) it is looked up
// again, and nothing is sent when the actions went with the window.
//
// UI thread only.

#include "client/lobby/CPlayerPopupMenu.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CClientData;
class CPlayerList;
class CRightPanel;
class IClock;
class ILobbyServices;
class TFormEnergyTransferDlg;
class QWidget;
namespace Json {
class Value;
}
namespace qnp {
class IProtocol;
}

// A saved-game list is shown from the cache while it is younger than this.
inline constexpr int64_t SaveListCacheSeconds = 120;

// The cached list of uid is there and was stored less than
// SaveListCacheSeconds before now; a list without a stored time counts as
// stored at time 0.
bool IsSaveListFresh(const CClientData& data, uint32_t uid, int64_t now);

class CPlayerActions {
public:
    struct Context {
        QWidget& m_MainWindow;  // owns the dialogs while they run
        CRightPanel& m_Panel;
        CClientData& m_Data;
        CPlayerList& m_Players;
        ILobbyServices& m_Lobby;  // the level and saved-game lists
        // The services' one energy dialog pointer (the exchange uses it too):
        // set while a dialog of either kind runs.
        TFormEnergyTransferDlg*& m_EnergyDialog;
        IClock& m_Clock;  // the save-list cache's seconds
        std::function<int()> m_ScreenDpi;
    };
    // The input box of a private line: the text entered, empty on cancel.
    using InputBox = std::function<std::wstring(const std::wstring& caption, const std::wstring& prompt)>;
    static constexpr uint32_t HighestComputerUid = 9;

    // Connects the list's right click and the five buttons; the menu's
    // parent is the lobby list. Everything in context outlives the actions.
    explicit CPlayerActions(Context context);
    ~CPlayerActions();
    CPlayerActions(const CPlayerActions&) = delete;
    CPlayerActions& operator=(const CPlayerActions&) = delete;

    CPlayerPopupMenu& PopupMenuUserList() const { return *m_Menu; }
    // Replaces the input box (a modal QInputDialog by default).
    void SetInputBox(InputBox inputBox);

    // The right click: fills and shows the menu at globalPosition for the
    // selected row; false, and no menu, without a selected row in the order
    // whose player the list knows.
    bool listviewUserContextPopup(const QPoint& globalPosition);

    void miUserNameClick();
    void miStatusClick();
    void miDWJFClick();
    void miTransferEnergyClick();
    void sbTransferEnergyClick();
    void miBeepClick();
    void miPrivateChatClick();
    void miSaveListClick();
    void miRequestClick(const char* kind);
    void sbRequestClick(const char* kind);
    void miLookClick();
    void sbLookClick();

private:
    // The lobby order's uid of the list's selected item, or 0.
    uint32_t SelectedRowUid() const;
    uint32_t SelectedUid() const;
    void RunEnergyTransfer(uint32_t uid, const std::wstring& name);
    bool SendJson(const Json::Value& message) const;
    bool SendProtocol(const qnp::IProtocol& message) const;
    void SendInvite(const char* kind, uint32_t uid) const;
    void SendLook(uint32_t uid) const;

    Context m_Context;
    // Every signal connection of the actions has this context.
    std::unique_ptr<QObject> m_Connections = std::make_unique<QObject>();
    QPointer<CPlayerPopupMenu> m_Menu;  // Qt parent: the lobby list
    InputBox m_InputBox;
    // miBeep's and miPrivateChat's Tag: the menu's player.
    uint32_t m_BeepTag = 0;
    uint32_t m_PrivateChatTag = 0;
    // Cleared when the actions go; a modal run checks it before it goes on.
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
    // A transfer dialog of these actions runs (it is the services' one).
    bool m_RunningTransfer = false;
};
