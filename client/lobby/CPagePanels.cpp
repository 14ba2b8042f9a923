/*
 * Connects the right column's page panels to the lobby and table services. The constructor hooks
 * the ad browser's navigation, the three account buttons and an event filter on panelMatchInfo.
 * The match-information browser joins later through AttachMatchInfo. Each link is classified by
 * ClassifyPanelLink: one with a file path becomes a file request on the game connection, and any
 * other runs its command on the services. The destructor clears both navigation hooks and the
 * filter, so no callback reaches a destroyed object.
 */
#include "client/lobby/CPagePanels.h"

#include "client/lobby/CRightPanel.h"
#include "client/lobby/CWebView.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/FileRequests.h"
#include "client/main/ILobbyServices.h"
#include "client/main/ITableServices.h"
#include "platform/core/qtstrings.h"
#include "util/files.h"
#include "util/paths.h"

#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QToolButton>

namespace {

// The buttons' pictures in the program folder's images.
constexpr const wchar_t* LoginPicture = L"lobby\\sblogin.png";
constexpr const wchar_t* ChangePasswordPicture = L"lobby\\sbchgpwd.png";
constexpr const wchar_t* HelpPicture = L"lobby\\sbhelp.png";
constexpr int PictureSize = 22;

}  // namespace

CPagePanels::CPagePanels(CRightPanel& panel, CClientData& data, CPlayerList& players, ILobbyServices& lobby,
                         ITableServices& table)
    : m_Panel(panel), m_Data(data), m_Players(players), m_Lobby(lobby), m_Table(table)
{
    m_Panel.cwbAD->SetBeforeNavigate(
        [this](const std::wstring& url, bool& cancel) { OnBeforeNavigate(PagePanel::Ad, url, cancel); });
    connect(m_Panel.sbLogin, &QToolButton::clicked, this, [this] { sbLoginClick(); });
    connect(m_Panel.sbChgPwd, &QToolButton::clicked, this, [this] { sbChgPwdClick(); });
    connect(m_Panel.sbHelp, &QToolButton::clicked, this, [this] { sbHelpClick(); });
    m_Panel.panelMatchInfo->installEventFilter(this);
    SetButtonFaces();
}

CPagePanels::~CPagePanels()
{
    m_Panel.cwbAD->SetBeforeNavigate({});
    if (m_MatchInfo)
        m_MatchInfo->SetBeforeNavigate({});
    m_Panel.panelMatchInfo->removeEventFilter(this);
}

void CPagePanels::AttachMatchInfo(CWebView& browser)
{
    m_MatchInfo = &browser;
    browser.SetBeforeNavigate(
        [this](const std::wstring& url, bool& cancel) { OnBeforeNavigate(PagePanel::MatchInfo, url, cancel); });
    panelMatchInfoResize(*m_Panel.panelMatchInfo, browser);
}

// The cancel flag comes from the classification in both branches. When a link has a file path, its
// command is not run.
void CPagePanels::OnBeforeNavigate(PagePanel panel, const std::wstring& url, bool& cancel)
{
    const PanelLinkAction action = ClassifyPanelLink(panel, url);
    cancel = action.m_Cancel;
    if (!action.m_FilePath.empty()) {
        // Refused (and logged there) without a connection or for a path too
        // long to send.
        RequestFileData(m_Data, m_Data.m_GameSocket, static_cast<uint32_t>(m_Data.NextRequestSerial()),
                        action.m_FilePath, action.m_FileKind);
        return;
    }
    RunCommand(action.m_Command);
}

// Every PanelCommand value has a case here; None is a link with no action.
void CPagePanels::RunCommand(PanelCommand command)
{
    switch (command) {
    case PanelCommand::LevelList: m_Lobby.ShowLevelList(); break;
    case PanelCommand::EnergyMarket: m_Table.ShowEnergyMarket(); break;
    case PanelCommand::MatchList: m_Lobby.ShowMatchList(); break;
    case PanelCommand::None: break;
    }
}

void CPagePanels::sbLoginClick()
{
    m_Table.Relogin(true);
}

void CPagePanels::sbChgPwdClick()
{
    m_Table.ChangePassword();
}

void CPagePanels::sbHelpClick()
{
    if (m_Players.IsSelfAdmin())
        m_Lobby.ShowCmdWnd();
    else
        m_Table.ShowHelp();
}

// For example, a 200×100 panel places the browser at (-2, -2) with size 204×104. Its 2-pixel
// border then falls outside the panel's visible area.
void CPagePanels::panelMatchInfoResize(QWidget& panel, QWidget& browser)
{
    browser.setGeometry(-MatchInfoOverhang, -MatchInfoOverhang, panel.width() + 2 * MatchInfoOverhang,
                        panel.height() + 2 * MatchInfoOverhang);
}

bool CPagePanels::eventFilter(QObject* watched, QEvent* event)
{
    // The panel's first show counts as a resize: it got its size while hidden.
    if (m_MatchInfo && watched == m_Panel.panelMatchInfo &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        panelMatchInfoResize(*m_Panel.panelMatchInfo, *m_MatchInfo);
    // The base result is returned, so the filter only observes and never swallows the panel's
    // events.
    return QObject::eventFilter(watched, event);
}

void CPagePanels::SetButtonFaces()
{
    const std::pair<QToolButton*, const wchar_t*> pictures[] = {
        {m_Panel.sbLogin, LoginPicture}, {m_Panel.sbChgPwd, ChangePasswordPicture}, {m_Panel.sbHelp, HelpPicture}};
    for (const auto& [button, name] : pictures) {
        // Speed buttons: a click never takes the focus from the chat line.
        button->setFocusPolicy(Qt::NoFocus);
        // The image folder plus the relative name is made native and resolved as an asset before
        // it is loaded.
        const QPixmap picture(ToQString(ResolveAssetPath(NativePath(m_Data.m_ImageFolder + name))));
        if (picture.isNull())
            continue;  // a missing picture leaves the caption alone
        button->setIcon(QIcon(picture));
        // The picture sits beside the caption at 22×22 pixels.
        button->setIconSize(QSize(PictureSize, PictureSize));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
}
