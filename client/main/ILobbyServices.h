#pragma once
// ILobbyServices: what the main window's handlers ask of the lobby, the pages
// and the dialogs (chat boxes and user lists, the windows made at start-up,
// the login dialog, page dialogs, the room and invitation dialogs), plus the
// one message box, the "is open" queries of the dialogs and the opening of a
// web link. client_lobby implements it on Qt Widgets; the tests use a
// recording fake that answers from a script.
//
// Modal operations (Run..., Show... dialogs, ShowMessageBox) run a nested
// message loop: packages, timers and frames are handled before they return,
// so a caller re-reads the model afterwards and keeps no connection pointer
// across the call.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <string>

#include <json/value.h>

#include "client/main/RichEdit.h"

// The answer of the login dialog.
struct LoginDialogResult {
    bool m_Ok = false;          // mrOk
    std::wstring m_AreaName;    // "Anonymous" after the guest button
    std::wstring m_UserName;    // ComboBoxUsername's text
    std::wstring m_Password;    // EditPassword's text; never logged
    bool m_RememberPwd = false; // CheckBoxRememberPwd
    bool m_Withdrawn = false;   // closed by CancelLoginDialog, not by the player
};

// The answer of the change-password dialog; both passwords are secrets,
// never logged.
struct ChangePasswordDialogResult {
    bool m_Ok = false;
    std::wstring m_OldPassword;
    std::wstring m_NewPassword;
};

// The game settings as the settings dialog shows and returns them: the radio
// groups' item indexes and the sound box.
struct UserSettingsValues {
    int m_AdversaryLevel = 0;  // rgAdversaryLevel, 0..3
    int m_LobbyLook = 2;       // rgLobbyLookon, 0..2
    int m_TableLook = 1;       // rgTableLookon, 0..2
    bool m_Sound = true;       // cbSound
};

struct UserSettingsDialogResult {
    bool m_Ok = false;
    UserSettingsValues m_Values;
};

// The answer of the invitation dialog.
struct InviteDialogResult {
    bool m_Ok = false;  // btOK; false: btCancel or the countdown ran out
    bool m_Refuse = false;     // rbRefuse
    bool m_RefuseAll = false;  // rbRefuseAll
};

// The answer of the waiting dialog.
enum class WaitInviteResult {
    Cancel,  // btCancel: the user gave up the invitation
    Close,   // btClose: closed from code (the answer arrived)
};

class ILobbyServices {
public:
    // What the page dialog shows.
    enum class WebContent { Html, Url };

    virtual ~ILobbyServices() = default;

    // Message boxes. type: the Win32 style bits (MB_...); timeout in ms, 0
    // for none. The Win32 result id of the button (IDOK 1, IDCANCEL 2, IDYES
    // 6, IDNO 7, ...), 32000 when a timed box closed itself. Owned by the room
    // dialog while it is open, else by the main window.
    virtual int ShowMessageBox(unsigned type, unsigned timeout, const std::wstring& caption,
                               const std::wstring& text) = 0;
    // The same box while keepOpen holds: it is asked before the box shows
    // and about every 100 ms while it is open; once it fails the box closes
    // and 0 (no button's id) is returned.
    virtual int ShowMessageBoxWhile(unsigned type, unsigned timeout, const std::wstring& caption,
                                    const std::wstring& text, const std::function<bool()>& keepOpen)
    {
        if (!keepOpen())
            return 0;
        const int button = ShowMessageBox(type, timeout, caption, text);
        return keepOpen() ? button : 0;
    }
    // Opens an absolute http or https link in the desktop browser; false (and
    // nothing opened) for anything else.
    virtual bool OpenLink(const std::wstring& url) = 0;

    // Chat boxes and lists.
    // colour: a Windows colour 0x00BBGGRR. With link markup each piece
    // between "[url]" and "[/url]" becomes a link showing that text.
    virtual void AppendRichText(RichEdit box, uint32_t colour, const std::wstring& text, bool bold, bool italic,
                                bool underline, bool linkMarkup) = 0;
    virtual bool IsRichEditVisible(RichEdit box) const = 0;
    // listviewUser: row count (rows show the player list's order), a column
    // caption, and a repaint.
    virtual void SetUserListCount(int count) = 0;
    virtual void SetUserListCaption(int column, const std::wstring& caption) = 0;
    virtual void RefreshUserList() = 0;
    // listviewTableUser: row count (rows show the player list's table users).
    virtual void SetTableUserListCount(int count) = 0;
    virtual void UpdatePlayerButtons() = 0;
    // The balloon hint of a table position: view seat, time in ms.
    virtual void ShowSeatHint(int viewSeat, int milliseconds, const std::wstring& title,
                              const std::wstring& body) = 0;

    // Windows and forms made at start-up.
    virtual int GetScreenDpi() = 0;
    // TFormWaitConnectDlg: shown with Tag 1 (hiding it then closes the main
    // window); hidden after Tag 0.
    virtual void SetWaitConnectTag(int tag) = 0;
    virtual void ShowWaitConnectDlg() = 0;
    virtual void HideWaitConnectDlg() = 0;
    virtual bool IsWaitConnectDlgVisible() const = 0;
    // TFormSInfo.
    virtual bool IsSInfoVisible() const = 0;
    virtual void SInfoSetInfo(const std::string& rawText, const Json::Value& document, int frameLength) = 0;
    // TFormCmdWnd.
    virtual bool IsCmdWndVisible() const = 0;
    virtual void CmdWndSetUid(uint32_t uid) = 0;
    virtual void CmdWndOnCmdComplete(const Json::Value& document) = 0;
    virtual void CmdWndOnLuaResult(const Json::Value& document) = 0;
    // timerQuit (100 ms): closes the main window again on each tick.
    virtual void SetQuitTimerEnabled(bool enabled) = 0;
    virtual void ShowMatchInfoPanel(bool show) = 0;
    // The help button's caption ("游戏说明", "命令窗口").
    virtual void SetHelpCaption(const std::wstring& caption) = 0;
    virtual void ToggleFullScreen() = 0;
    // Closes the main window as its close message does: the close query
    // decides, and the teardown runs later from the top-level loop.
    virtual void CloseMainWindow() = 0;

    // The login dialog.
    virtual LoginDialogResult RunLoginDialog() = 0;
    virtual bool IsLoginDialogOpen() const = 0;
    virtual void SetLoginDialogCaption(const std::wstring& caption) = 0;
    // Presses its ButtonCancel (modal result 2); RunLoginDialog's answer says
    // it was withdrawn.
    virtual void CancelLoginDialog() = 0;
    virtual void LoginDialogLoadGameAreas() = 0;
    virtual void LoginDialogRefreshAreaButtons() = 0;
    virtual void LoginDialogShowLoginPage() = 0;

    // Pages and dialogs.
    // The page dialog with page text or an address; the text that followed
    // "qnclose:" in the link that closed it. A page dialog is open while any
    // of these runs (each puts back the state it found).
    virtual std::wstring RunWebDialog(WebContent kind, const std::wstring& content, int width, int height) = 0;
    virtual bool IsWebDialogOpen() const = 0;
    virtual void ShowRankingLists(const std::string& rankingJson) = 0;
    virtual void ShowUserDetails(const Json::Value& details) = 0;
    // Nothing when the saved-game list dialog is already open.
    virtual void ShowSaveList(uint32_t uid) = 0;
    virtual void ShowSaveListJson(uint32_t uid) = 0;
    virtual bool IsSaveListDialogOpen() const = 0;
    // Nothing when the room dialog is open or no room tables are kept.
    virtual void ShowRoomDlg() = 0;
    virtual bool IsRoomDialogOpen() const = 0;
    virtual InviteDialogResult RunInviteDialog(const std::wstring& caption, int seconds) = 0;
    virtual bool IsInviteDialogOpen() const = 0;
    // hasTarget 0: "正在等待其他玩家加入".
    virtual WaitInviteResult RunWaitInviteDialog(int hasTarget) = 0;
    virtual bool IsWaitInviteDialogOpen() const = 0;
    // Presses the open waiting dialog's btClose.
    virtual void CloseWaitInviteDialog() = 0;
    virtual bool IsChangePasswordDialogOpen() const = 0;
    virtual bool IsEnergyTransferDialogOpen() const = 0;

    // Lobby presence and speed test: the main window's caption.
    virtual void SetMainWindowCaption(const std::wstring& caption) = 0;

    // Table and room commands: the page control's room and table pages (the
    // table page's tab shows only while at a table), showing and clearing a
    // chat box, the table-user list's repaint, and the room dialog: closed
    // by a posted close request, its tables refilled from a "roomtables"
    // update's "list" (each element onto every table with its "id"), then
    // its scroll bar and table pictures refreshed. Both do nothing while the
    // dialog is closed.
    enum class LobbyPage { Room, Table };
    virtual void SetRoomTabCaption(const std::wstring& caption) = 0;
    virtual void SetTableTabCaption(const std::wstring& caption) = 0;
    virtual void ShowTableTab(bool show) = 0;
    virtual void SetActivePage(LobbyPage page) = 0;
    virtual void ClearRichEdit(RichEdit box) = 0;
    virtual void ShowRichEdit(RichEdit box, bool show) = 0;
    virtual void RefreshTableUserList() = 0;
    virtual void CloseRoomDialog() = 0;
    virtual void UpdateRoomTables(const Json::Value& list) = 0;

    // Files from the servers: the advertisement browser (cwbAD) shows a page
    // file; a page file written here opened with the desktop's program for
    // it, only for an existing ".htm"/".html" file (false, nothing opened,
    // for anything else).
    virtual void NavigateAdBrowser(const std::wstring& file) = 0;
    virtual bool OpenPageFile(const std::wstring& file) = 0;

    // Settings and today's tasks: the speed button sbTransferEnergy's
    // caption; the match-information browser (cwbMatchInfo) opens a page
    // file of the data folder.
    virtual void SetTransferEnergyCaption(const std::wstring& caption) = 0;
    virtual void NavigateMatchInfoBrowser(const std::wstring& file) = 0;

    // Play steps: places the main window in the work area by a placement
    // code (WindowPlacement.h; 0..8, any other code only restores the normal
    // state).
    virtual void PlaceMainWindow(int code) = 0;

    // Page, link and server-notice commands: the main window's size in
    // pixels (a page dialog sized in percent of it).
    virtual int GetMainWindowWidth() const = 0;
    virtual int GetMainWindowHeight() const = 0;

    // Page dialog and pages: the level table and the match list (the last
    // "singlematch") in the page dialog; nothing while a page dialog is open.
    virtual void ShowLevelList() = 0;
    virtual void ShowMatchList() = 0;

    // Account, settings, page, market and prop commands of the table: the
    // login dialog opened again (relogin: the cancel button reads "取消"),
    // the change-password and game-settings dialogs, the command window
    // (modeless), the energy exchange, and the Ctrl key's state.
    virtual LoginDialogResult RunReloginDialog(bool relogin) = 0;
    virtual ChangePasswordDialogResult RunChangePasswordDialog(const std::wstring& userName) = 0;
    virtual UserSettingsDialogResult RunUserSettingsDialog(const UserSettingsValues& values) = 0;
    virtual void ShowCmdWnd() = 0;
    virtual void ExchangeEnergy() = 0;
    virtual bool IsControlKeyDown() const = 0;

protected:
    ILobbyServices() = default;
    ILobbyServices(const ILobbyServices&) = default;
    ILobbyServices& operator=(const ILobbyServices&) = default;
};
