// The lobby services' page dialog and pages: the dialog itself, the ranking
// lists, the level table, the match list, the user details and the
// saved-game list. Each page dialog runs modally; while one runs, the
// ranking lists, the level table and the match list are refused (the one
// page dialog at a time), and every run puts back the dialog it found.

#include "client/lobby/CLobbyServices.h"

#include "client/lobby/CChatInput.h"
#include "client/lobby/CLobbyLists.h"
#include "client/lobby/CPagePanels.h"
#include "client/lobby/CPlayerActions.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/CWebView.h"
#include "client/lobby/TFormSaveListDlg.h"
#include "client/lobby/TFormSInfo.h"
#include "client/lobby/TFormWebDlg.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "client/main/CSavedGames.h"
#include "client/main/CUsageRecord.h"
#include "client/main/LevelListPage.h"
#include "client/main/MatchListPage.h"
#include "client/main/RankingPage.h"
#include "client/main/ScreenScale.h"
#include "client/main/UserDetailsPage.h"
#include "platform/core/messagebox.h"
#include "qnp/log.h"
#include "util/files.h"
#include "util/format.h"
#include "util/paths.h"
#include "util/textconv.h"
#include "util/textfile.h"

#include <QLineEdit>
#include <QTreeWidget>

#include <cstdio>
#include <ctime>
#include <string_view>

namespace {

// Page-dialog sizes in unscaled pixels. Each one goes through CScreenScale::Scale before use, so
// the dialogs grow with the screen DPI.
constexpr int LevelListWidth = 650;
constexpr int LevelListHeight = 490;
constexpr int MatchListWidth = 900;
constexpr int MatchListHeight = 600;
constexpr int UserDetailsWidth = 800;
constexpr int UserDetailsHeight = 350;
// How long the "no saved games" box stays up before it closes by itself: 5 seconds.
constexpr unsigned NoSavedGamesTimeoutMs = 5000;

// Adds one to every usage counter whose name in UsageCounterNames equals name. An unknown name
// changes nothing.
void CountUsage(CClientData& data, std::string_view name)
{
    for (size_t i = 0; i < UsageCounterNames.size(); ++i) {
        if (name == UsageCounterNames[i])
            ++data.m_Usage.m_Counters[i];
    }
}

// The folder under the app-data folder that receives the written ranking pages and, under "save/",
// the save folder given to the save-list dialog. Callers create it with CreateFolders before
// writing into it.
std::wstring KavrelFolder()
{
    return GetAppDataFolder() + L"kavrelL/";
}

// Reads a page template from the template folder and lets ReadTextFile detect its encoding.
std::wstring ReadTemplate(const CClientData& data, const wchar_t* name)
{
    return ReadTextFile(data.m_TemplateFolder + name, kTextDetect);
}

}  // namespace

// Replaces the model and rebuilds the four helpers that hold references into it. Each helper is
// reset first, so none keeps pointing into the old data or player list. Without data or players
// they all stay empty. The page panels are made only when the model has a table service, and they
// get the match-information browser only if panelMatchInfo already holds a CWebView named
// cwbMatchInfo.
void CLobbyServices::SetPageModel(PageModel model)
{
    m_PageModel = std::move(model);
    m_ChatInput.reset();
    m_PagePanels.reset();
    m_PlayerActions.reset();
    m_Lists.reset();
    if (!m_PageModel.data || !m_PageModel.players)
        return;
    CClientData& data = *m_PageModel.data;
    CPlayerList& players = *m_PageModel.players;
    m_Lists = std::make_unique<CLobbyLists>(m_Panel, data, players);
    m_PlayerActions = std::make_unique<CPlayerActions>(CPlayerActions::Context{
        m_MainWindow, m_Panel, data, players, *this, m_EnergyTransferDlg, data.GetClock(), [this] { return GetScreenDpi(); }});
    if (m_PageModel.table) {
        m_PagePanels = std::make_unique<CPagePanels>(m_Panel, data, players, *this, *m_PageModel.table);
        if (auto* browser = m_Panel.panelMatchInfo->findChild<CWebView*>(QStringLiteral("cwbMatchInfo")))
            m_PagePanels->AttachMatchInfo(*browser);
    }
    // The chat input's first action shows the SInfo form if one exists. Its replay action is the
    // model's startReplay, and the last two actions are left empty.
    m_ChatInput = std::make_unique<CChatInput>(m_Panel, data, players,
                                               CChatInput::Actions{[this] {
                                                                       if (m_SInfo)
                                                                           m_SInfo->show();
                                                                   },
                                                                   m_PageModel.startReplay, {}, {}});
}

// Html content is loaded as page text; any other kind is loaded as a URL. The function returns the
// dialog's Result after exec ends. The dialog is destroyed when the function returns.
std::wstring CLobbyServices::RunWebDialog(WebContent kind, const std::wstring& content, int width, int height)
{
    // Owned by this call for its modal run; the main window is its parent
    // for placement and modality.
    auto dialog = std::make_unique<TFormWebDlg>(&m_MainWindow, GetScreenDpi(),
                                                [this](const std::wstring& url) { return OpenLink(url); });
    if (kind == WebContent::Html)
        dialog->Html = content;
    else
        dialog->Url = content;
    dialog->resize(width, height);
    // The earlier m_WebDlg is saved and put back rather than cleared. A run nested inside another,
    // such as the user details opened from a page, then leaves the outer dialog still recorded,
    // and the checks against m_WebDlg stay true until the outer run ends.
    TFormWebDlg* const previous = m_WebDlg;
    m_WebDlg = dialog.get();
    dialog->exec();
    m_WebDlg = previous;
    return dialog->Result;
}

bool CLobbyServices::IsWebDialogOpen() const
{
    return m_WebDlg != nullptr;
}

// Refused while any web dialog runs. Writes the ranking pages into the Kavrel folder and shows
// only the first file. Every written file is removed afterwards, even when no dialog was shown.
void CLobbyServices::ShowRankingLists(const std::string& rankingJson)
{
    if (m_WebDlg || !m_PageModel.data || !m_PageModel.players)
        return;
    CClientData& data = *m_PageModel.data;
    const RankingPageContext context{*m_PageModel.players, data.m_EnergyWord, m_PageModel.players->IsSelfAdmin(),
                                     CScreenScale(GetScreenDpi()), ReadTemplate(data, L"phb.html")};
    CreateFolders(WideToUtf8(KavrelFolder()));
    const RankingPagesWritten pages = WriteRankingPages(rankingJson, context, KavrelFolder());
    if (!pages.files.empty())
        RunWebDialog(WebContent::Url, pages.files.front(), pages.width, pages.height);
    for (const std::wstring& file : pages.files)
        std::remove(WideToUtf8(file).c_str());
    // The model may have been replaced during the modal run: read it again.
    if (m_PageModel.data)
        CountUsage(*m_PageModel.data, "dlg_rankinglist");
}

// Unlike the other pages, this one is not refused while a web dialog runs. It nests inside that
// dialog, and RunWebDialog restores the outer one when it ends.
void CLobbyServices::ShowUserDetails(const Json::Value& details)
{
    if (!m_PageModel.data || !m_PageModel.players)
        return;
    CClientData& data = *m_PageModel.data;
    CPlayerList& players = *m_PageModel.players;
    const CScreenScale scale(GetScreenDpi());
    const std::wstring page =
        BuildUserDetailsPage(details, UserDetailsContext{players, data.m_EnergyWord, players.IsSelfAdmin(), scale});
    const std::wstring path = UserDetailsPath(GetAppDataFolder(), players.m_Self->m_Uid);
    CreateFolders(WideToUtf8(KavrelFolder()));
    const bool written = WriteTextFile(page, path, kTextUtf8, true);
    // The path is recorded as a temp file before the write result is checked, so a failed,
    // possibly partial write is still among the temp files.
    data.m_TempFiles.insert(path);
    if (!written) {
        Log(4, "The user details page could not be written");
        return;
    }
    RunWebDialog(WebContent::Url, path, scale.Scale(UserDetailsWidth), scale.Scale(UserDetailsHeight));
}

// The page is built from the dwlist template and passed as HTML text, so no file is written. Usage
// is counted before the dialog opens.
void CLobbyServices::ShowLevelList()
{
    if (m_WebDlg || !m_PageModel.data || !m_PageModel.players)
        return;
    CClientData& data = *m_PageModel.data;
    const CScreenScale scale(GetScreenDpi());
    const std::wstring page =
        BuildLevelListPage(ReadTemplate(data, L"dwlist.html"), *m_PageModel.players, data, scale);
    CountUsage(data, "dlg_dw");
    RunWebDialog(WebContent::Html, page, scale.Scale(LevelListWidth), scale.Scale(LevelListHeight));
}

// Same pattern as the level list, using the match-list template, the cached match list, the player
// list's match id and the admin flag.
void CLobbyServices::ShowMatchList()
{
    if (m_WebDlg || !m_PageModel.data || !m_PageModel.players)
        return;
    CClientData& data = *m_PageModel.data;
    CPlayerList& players = *m_PageModel.players;
    const CScreenScale scale(GetScreenDpi());
    const std::wstring page = BuildMatchListPage(ReadTemplate(data, L"matchlist.html"), data.m_MatchList,
                                                 players.m_MatchId, players.IsSelfAdmin(), scale);
    CountUsage(data, "dlg_matchinfo");
    RunWebDialog(WebContent::Html, page, scale.Scale(MatchListWidth), scale.Scale(MatchListHeight));
}

// Shows the cached binary save list for uid. A missing entry, or one whose count is 0, gets the
// information box instead of the dialog. Refused while a save-list dialog runs.
void CLobbyServices::ShowSaveList(uint32_t uid)
{
    if (m_SaveListDlg || !m_PageModel.data || !m_PageModel.players)
        return;
    const CClientData& data = *m_PageModel.data;
    const auto cached = data.m_SaveLists.find(uid);
    if (cached == data.m_SaveLists.end() || cached->second.count == 0) {
        ShowMessageBox(MB_ICONINFORMATION, NoSavedGamesTimeoutMs, L"复盘", L"该玩家没有可复盘的对局。");
        return;
    }
    RunSaveListDialog(&cached->second, nullptr);
}

// The JSON form of the cached save list. Only a missing entry gets the information box; an entry
// that is present is shown whatever its text.
void CLobbyServices::ShowSaveListJson(uint32_t uid)
{
    if (m_SaveListDlg || !m_PageModel.data || !m_PageModel.players)
        return;
    const CClientData& data = *m_PageModel.data;
    const auto cached = data.m_SaveListJson.find(uid);
    if (cached == data.m_SaveListJson.end()) {
        ShowMessageBox(MB_ICONINFORMATION, NoSavedGamesTimeoutMs, L"复盘", L"该玩家没有可复盘的对局。");
        return;
    }
    RunSaveListDialog(nullptr, &cached->second);
}

// Expects exactly one of list and json. With no list, the dialog's list count is set to 0 and the
// JSON text carries the games. The model pointers are dereferenced unchecked, because both callers
// check them first.
void CLobbyServices::RunSaveListDialog(const qnp::CGameKavrelSaveList* list, const std::string* json)
{
    const CClientData& data = *m_PageModel.data;
    const CPlayerList& players = *m_PageModel.players;
    // Owned by this call for its modal run.
    auto dialog = std::make_unique<TFormSaveListDlg>(&m_MainWindow, GetScreenDpi());
    // The callback binds the client data by reference at this point, not through m_PageModel, so
    // it keeps using that object for the dialog's run.
    dialog->m_AskForRecording = [&asking = *m_PageModel.data](int64_t number) { AskForSavedGame(asking, number); };
    // Without an asked name, the caption falls back to the asked uid. For example, uid 10234 gives
    // "uid:10234".
    dialog->m_CaptionText =
        !data.m_AskedName.empty() ? data.m_AskedName : FormatStringW(L"uid:%I64d", static_cast<int64_t>(data.m_AskedUid));
    if (list)
        dialog->GetList() = *list;
    else
        dialog->GetList().count = 0;
    dialog->m_Json = json ? *json : std::string();
    dialog->editIdx->setVisible(players.IsSelfAdmin());
    dialog->m_OwnUid = players.m_Self->m_Uid;
    dialog->m_SaveFolder = KavrelFolder() + L"save/";
    dialog->m_StartReplay = m_PageModel.startReplay;
    const CScreenScale scale(GetScreenDpi());
    // On a scaled screen both the fixed size and every column width are scaled, so the columns
    // keep their share of the larger list.
    if (scale.IsDpiScaled()) {
        dialog->setFixedSize(scale.Scale(dialog->width()), scale.Scale(dialog->height()));
        for (int column = 0; column < dialog->ListViewMain->columnCount(); ++column)
            dialog->ListViewMain->setColumnWidth(column, scale.Scale(dialog->ListViewMain->columnWidth(column)));
    }
    m_SaveListDlg = dialog.get();
    dialog->exec();
    m_SaveListDlg = nullptr;
}

bool CLobbyServices::IsSaveListDialogOpen() const
{
    return m_SaveListDlg != nullptr;
}
