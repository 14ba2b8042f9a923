#pragma once
// The right column's page panels and account buttons: the links of cwbAD
// and cwbMatchInfo (PanelLinks.h) and what they run, the placement of
// cwbMatchInfo in panelMatchInfo, and the three buttons over cwbAD with their
// pictures:
//   sbLogin   the login dialog again, as a re-login (the table's Relogin)
//   sbChgPwd  the change-password dialog (the table's ChangePassword)
//   sbHelp    administrators: the command window; everybody else: the help
//             page. The own rights only choose what is shown here; what the
//             command window sends, the server checks.
//
// A "qndlg" link requests its page on the game connection under the next
// request serial; the received-file handlers show it once it has arrived.
//
// Made by the lobby services once the model is known; the panel, the model
// and both services belong to the main window and outlive this object.
// UI thread only.

#include "client/lobby/PanelLinks.h"

#include <QObject>

#include <string>

class CClientData;
class CPlayerList;
class CRightPanel;
class CWebView;
class ILobbyServices;
class ITableServices;
class QWidget;

class CPagePanels final : public QObject {
public:
    // How far the match-information browser reaches past each side of its
    // panel, so that its border lies outside.
    static constexpr int MatchInfoOverhang = 2;

    CPagePanels(CRightPanel& panel, CClientData& data, CPlayerList& players, ILobbyServices& lobby,
                ITableServices& table);
    ~CPagePanels() override;
    CPagePanels(const CPagePanels&) = delete;
    CPagePanels& operator=(const CPagePanels&) = delete;

    // Takes the links of the match-information browser (made on first use)
    // and places it over its panel.
    void AttachMatchInfo(CWebView& browser);
    // A link of one of the panels, before it navigates: its action runs.
    void OnBeforeNavigate(PagePanel panel, const std::wstring& url, bool& cancel);

    void sbLoginClick();
    void sbChgPwdClick();
    void sbHelpClick();

    // cwbMatchInfo at (-2, -2), 4 pixels wider and higher than the panel.
    static void panelMatchInfoResize(QWidget& panel, QWidget& browser);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RunCommand(PanelCommand command);
    void SetButtonFaces();

    CRightPanel& m_Panel;
    CClientData& m_Data;
    CPlayerList& m_Players;
    ILobbyServices& m_Lobby;
    ITableServices& m_Table;
    CWebView* m_MatchInfo = nullptr;  // a child of panelMatchInfo
};
