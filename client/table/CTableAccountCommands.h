#pragma once
// The table's commands for the account, the settings and the own lists
// (TFormMainFrame::Relogin, ChangePassword, ShowUserSettings,
// RequestRankingList, RequestUserDetails, RequestSaveList, LeaveTable).
// Each opens a dialog through the lobby services or sends one request on the
// game connection; the server's answers are handled by the main window's
// handler families.
//
// Dialogs and boxes run nested loops in which packets and timers are
// handled, so each command reads the model and the connection again after
// one returns. Passwords are never logged; the new password waits in the
// client data until the server confirms the change.
//
// UI thread only.

#include "client/table/CTableContext.h"

#include <string>

class CTableServices;
namespace Json {
class Value;
}

class CTableAccountCommands {
public:
    static constexpr unsigned GuestPasswordBoxTimeoutMs = 10000;

    CTableAccountCommands(CTableContext& context, CTableServices& table);

    // The login dialog again; false when it was cancelled. The same account
    // in the same area, while connected and online, changes nothing.
    bool Relogin(bool reloginFlag);
    void ChangePassword();
    void ShowUserSettings();
    void RequestRankingList();
    void RequestUserDetails();
    void RequestSaveList();
    void LeaveTable();

private:
    // Online, the game connection up, and the own display name known.
    bool CanAskServer() const;
    // The target user := the own player.
    void TargetSelf();
    // To the game connection when there is one (dropped when it is down).
    void SendJson(const Json::Value& message);
    // The settings button's reminder badge: counted and hidden.
    void CountSettingsReminder();

    CTableContext& m_Context;
    CTableServices& m_Table;
};
