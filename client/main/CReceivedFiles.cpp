/*
 * Decides what each download becomes once the file receiver reports it. Info, progress and failure
 * calls pass straight on to the self-update. OnFileReceived first picks a route by socket (update
 * connection, game connection, or nothing for any other), then by path, kind and name. Update
 * files refresh the setup, the cached login page or the game-area list; game files become JSON
 * commands, pushed pages, requested pages or ranking lists. Written pages join the client data's
 * temporary-file set, and MakeSaveHtmlContext consults that same set to decide which existing
 * files SaveHtml may replace. SplitAt and GetPopupSize are free helpers that the pop-up sizing
 * uses.
 */
#include "client/main/CReceivedFiles.h"

#include <QDir>

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "client/main/CClientData.h"
#include "client/main/CGameArea.h"
#include "client/main/CJsonDispatcher.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "client/main/CSelfUpdate.h"
#include "client/main/ILobbyServices.h"
#include "client/main/PageDialogSize.h"
#include "client/main/ScreenScale.h"
#include "platform/core/messagebox_style.h"
#include "platform/net/IClientSocket.h"
#include "qnp/log.h"
#include "util/files.h"
#include "util/htmlmarkers.h"
#include "util/numbers.h"
#include "util/paths.h"
#include "util/runtime_rand.h"
#include "util/strings.h"
#include "util/textconv.h"
#include "util/textfile.h"

namespace {

constexpr const char* LoginPageName = "_HTML_LOGIN";
constexpr const char* GameAreaName = "_JSON_GAME_AREA";
constexpr const char* RankingName = "_RANKINGLIST_";
constexpr const char* BackupRankingName = "_BACKUP_RANKINGLIST_";
constexpr const char* AdKind = "ad.html";
constexpr const char* DialogKindPrefix = "qndlg";
constexpr unsigned SaveFailedTimeoutMs = 5000;
// Pop-up width and height are accepted only within 11..9999, bounds included.
constexpr int PopupSizeMin = 11;
constexpr int PopupSizeMax = 9999;
// Only the first 50 bytes of a page are searched for the size marker.
constexpr size_t PageMarkerWindow = 50;

bool BeginsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix compares unequal and gives false; an empty prefix always
    // gives true.
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool InPopupRange(int value)
{
    return value >= PopupSizeMin && value <= PopupSizeMax;
}

}  // namespace

bool SplitAt(const std::string& text, std::string& before, std::string& after, const std::string& separator,
             bool fromEnd)
{
    // Both outputs are cleared first, so every false return leaves them empty.
    before.clear();
    after.clear();
    if (text.empty() || separator.empty())
        return false;
    const size_t at = fromEnd ? text.rfind(separator) : text.find(separator);
    if (at == std::string::npos)
        return false;
    before = text.substr(0, at);
    // For example, "a b c" split at " " gives "a" and "b c"; with fromEnd it gives "a b" and "c".
    after = text.substr(at + separator.size());
    return true;
}

bool GetPopupSize(int& width, int& height, const std::string& path, const std::string& page)
{
    // The path is tried first, so "width=640;height=480;" yields 640 and 480; if either value is
    // outside the range, the page marker is tried instead.
    int w = ParseLeadingInt32(GetTextBetween(path, "width=", ";"));
    int h = ParseLeadingInt32(GetTextBetween(path, "height=", ";"));
    if (InPopupRange(w) && InPopupRange(h)) {
        width = w;
        height = h;
        return true;
    }
    // For example, a page beginning "<!-- WS=[WIDTH=700 HEIGHT=500] -->" gives the marker
    // "WIDTH=700 HEIGHT=500", which is split at its first space.
    const std::string marker = GetTextBetween(page.substr(0, PageMarkerWindow), "<!-- WS=[", "] -->");
    std::string first;
    std::string second;
    if (marker.empty() || !SplitAt(marker, first, second, " ", false) || first.empty() || second.empty())
        return false;
    std::string ignored;
    std::string value;
    // A missing label yields 0, which then fails the range check.
    w = SplitAt(first, ignored, value, "WIDTH=", false) ? ParseLeadingInt32(value) : 0;
    h = SplitAt(second, ignored, value, "HEIGHT=", false) ? ParseLeadingInt32(value) : 0;
    if (!InPopupRange(w) || !InPopupRange(h))
        return false;
    width = w;
    height = h;
    return true;
}

CReceivedFiles::CReceivedFiles(CClientData& data, CPlayerList& players, ILobbyServices& lobby, IClock& clock,
                               CSelfUpdate& selfUpdate, CJsonDispatcher& json)
    : m_Data(data), m_Players(players), m_Lobby(lobby), m_Clock(clock), m_SelfUpdate(selfUpdate), m_Json(json)
{
}

void CReceivedFiles::OnFileInfo(IClientSocket* socket, uint32_t, const std::string& name, const std::string&,
                                uint32_t versionWord, const std::string&)
{
    // Passes on the socket, name and version word, and drops the serial, path and kind.
    m_SelfUpdate.OnFileInfo(socket, name, versionWord);
}

void CReceivedFiles::OnFileInfoFailed(IClientSocket* socket, uint32_t, const std::string& name, int)
{
    m_SelfUpdate.OnFileInfoFailed(socket, name);
}

void CReceivedFiles::OnFileProgress(IClientSocket* socket, uint32_t, const CFileRecvBuff& download)
{
    m_SelfUpdate.OnFileProgress(socket, download);
}

// Logs the failure with its serial and code, which the self-update call does not receive.
void CReceivedFiles::OnFileFailed(IClientSocket* socket, uint32_t serial, const std::string& name, int code)
{
    Log(6, "Download %u (%s) failed with %d", serial, name, code);
    m_SelfUpdate.OnFileFailed(socket, name);
}

void CReceivedFiles::OnFileReceived(IClientSocket* socket, uint32_t, const std::string& name,
                                    const std::string& path, const std::string& data, uint32_t,
                                    const std::string& kind)
{
    if (!socket)
        return;
    // The data text: the file read as a zero-terminated byte string.
    const std::string text(data.c_str());
    // The setup file gets the full data, while every other route gets the text cut at the first
    // zero byte.
    if (socket == m_Data.m_UpdateSocket) {
        if (name == SetupFileName)
            m_SelfUpdate.OnSetupReceived(data);
        else if (name == LoginPageName)
            OnLoginPage(text);
        else if (name == GameAreaName)
            OnGameAreas(text);
        // Update-connection files never reach the game routes, even when their name matches no
        // row.
        return;
    }
    if (socket != m_Data.m_GameSocket)
        return;
    if (BeginsWith(path, "proto/json")) {
        // For example, the name "1234" gives sub-id 1234, and "70000" keeps only its low 16 bits,
        // giving 4464.
        const auto subId = static_cast<uint16_t>(ParseLeadingInt32(name) & 0xFFFF);
        m_Json.OnJsonText(subId, socket, text);
    } else if (BeginsWith(path, "html/")) {
        OnPushedPage(name, path, text);
    } else if ((kind == AdKind || BeginsWith(kind, DialogKindPrefix)) && BeginsWith(name, "html/")) {
        OnRequestedPage(name, text, kind);
    } else if (name == RankingName || name == BackupRankingName) {
        m_Lobby.ShowRankingLists(text);
    }
}

void CReceivedFiles::CaptionLoginDialog()
{
    // The caption is set only while the login dialog is open.
    if (m_Lobby.IsLoginDialogOpen())
        m_Lobby.SetLoginDialogCaption(L"登录游戏");
}

void CReceivedFiles::OnLoginPage(const std::string& text)
{
    const std::wstring file = GetAppDataFolder() + L"kavrelL/loginstart.html";
    const std::wstring present = ReadTextFile(file, kTextUtf8);
    const std::wstring received = Utf8ToWide(text);
    const int presentVersion = GetHtmlFileVersion(present);
    const int receivedVersion = GetHtmlFileVersion(received);
    // A received version 3 replaces version 2, and equal versions replace only when the texts
    // differ; an older version is never written. The dialog shows the page only after a successful
    // write, and the caption is set in every case.
    if (receivedVersion > presentVersion || (receivedVersion == presentVersion && received != present)) {
        if (WriteTextFile(received, file, kTextUtf8, true) && m_Lobby.IsLoginDialogOpen())
            m_Lobby.LoginDialogShowLoginPage();
    }
    CaptionLoginDialog();
}

void CReceivedFiles::OnGameAreas(const std::string& text)
{
    const std::wstring file = GetAppDataFolder() + L"kavrelL/gameareas.json";
    const std::wstring present = ReadTextFile(file, kTextUtf8);
    const std::wstring received = Utf8ToWide(text);
    CGameArea presentAreas;
    CGameArea receivedAreas;
    presentAreas.LoadJson(present);
    receivedAreas.LoadJson(received);
    const int64_t presentStamp = presentAreas.GetTimestamp();
    const int64_t receivedStamp = receivedAreas.GetTimestamp();
    // Follows the same rule as the login page, with the area list's timestamp in place of the page
    // version.
    if (receivedStamp > presentStamp || (receivedStamp == presentStamp && received != present)) {
        if (WriteTextFile(received, file, kTextUtf8, true) && m_Lobby.IsLoginDialogOpen()) {
            m_Lobby.LoginDialogLoadGameAreas();
            m_Lobby.LoginDialogRefreshAreaButtons();
        }
    }
    CaptionLoginDialog();
}

SaveHtmlContext CReceivedFiles::MakeSaveHtmlContext()
{
    SaveHtmlContext context;
    context.tempFolder = QDir::tempPath().toStdWString();
    context.dataPath = GetAppDataFolder() + L"kavrelL";
    // Serial and random value are callbacks, so SaveHtml can draw a fresh one on each call, while
    // time, uid and ids are fixed when the context is built.
    context.nextSerial = [this] { return m_Data.NextRequestSerial(); };
    context.nextRand = [] { return WinRand(); };
    context.now = m_Clock.Now();
    context.uid = m_Players.m_Self->m_Uid;
    context.threadId = static_cast<int64_t>(::syscall(SYS_gettid));
    context.processId = static_cast<int64_t>(::getpid());
    // SaveHtml may overwrite only a path already held in the temporary-file set.
    context.mayReplace = [this](const std::wstring& path) { return m_Data.m_TempFiles.count(path) != 0; };
    return context;
}

void CReceivedFiles::OnPushedPage(const std::string& name, const std::string& path, const std::string& text)
{
    enum class Display { None, Popup, Open };
    auto displayFor = [&] {
        if (BeginsWith(path, "html/popup"))
            return Display::Popup;
        if (BeginsWith(path, "html/open"))
            return Display::Open;
        return Display::None;
    };
    const std::wstring wideText = Utf8ToWide(text);
    std::wstring target;
    Display display = Display::None;
    bool isAddress = false;
    // With "$URL" the text itself is the address and nothing is saved; when the path names no
    // display, the target stays empty and nothing is shown.
    if (name == "$URL") {
        display = displayFor();
        isAddress = true;
        if (display != Display::None)
            target = wideText;
    } else {
        target = SaveHtml(MakeSaveHtmlContext(), Utf8ToWide(name), wideText);
        if (target.empty()) {
            Log(4, "A pushed page could not be saved");
            m_Lobby.ShowMessageBox(MB_OK | MB_ICONERROR, SaveFailedTimeoutMs, L"SaveHtml", L"文件保存失败！");
            return;
        }
        // The file is recorded before it is displayed, so it joins the temporary files even when
        // display fails, and later pushes may replace it.
        m_Data.m_TempFiles.insert(target);
        display = displayFor();
    }

    if (display == Display::Popup) {
        // 900 by 600 stays when GetPopupSize finds no valid size; either size is then scaled for
        // the screen's DPI.
        int width = PopupWidth;
        int height = PopupHeight;
        GetPopupSize(width, height, path, text);
        const CScreenScale scale(m_Lobby.GetScreenDpi());
        m_Lobby.RunWebDialog(ILobbyServices::WebContent::Url, target, scale.Scale(width), scale.Scale(height));
    } else if (display == Display::Open) {
        // An address only as an http/https link; a written page only as a
        // page file (.htm/.html), never anything the desktop would run.
        if (isAddress)
            m_Lobby.OpenLink(target);
        else if (IsPageFileName(target))
            m_Lobby.OpenPageFile(target);
        else
            Log(4, "A pushed file that is not a page is not opened");
    }
}

void CReceivedFiles::OnRequestedPage(const std::string& name, const std::string& text, const std::string& kind)
{
    // Drops the five characters of "html/", which the caller has already checked.
    const std::string page = name.substr(5);
    const std::string folder = NativePath(GetAppDataFolder() + L"kavrelL");
    const std::string fileName = "u" + std::to_string(m_Players.m_Self->m_Uid) + "_" + page;
    const std::optional<std::string> checked = page.empty() ? std::nullopt : SafeChildPath(folder, fileName);
    // The page is dropped if it is empty, if SafeChildPath returns nothing, or if it holds '/',
    // '\' or ':'; for example, "html/a/b.html" is ignored.
    if (!checked || page.find_first_of("/\\:") != std::string::npos) {
        Log(4, "A requested page with an unsafe name is ignored");
        return;
    }
    const std::wstring file = Utf8ToWide(*checked);
    const std::wstring wideText = Utf8ToWide(text);
    // An advertisement is shown only after a successful write, but it joins the temporary files
    // either way.
    if (kind == AdKind) {
        if (WriteTextFile(wideText, file, kTextUtf8, true))
            m_Lobby.NavigateAdBrowser(file);
        m_Data.m_TempFiles.insert(file);
        return;
    }
    // While a web dialog is open, a dialog page is dropped before anything is written.
    if (m_Lobby.IsWebDialogOpen())
        return;
    if (!WriteTextFile(wideText, file, kTextUtf8, true))
        return;
    // The kind's text after "qndlg" chooses the dialog size.
    const PageDialogSize size = PageDialogSizeFromText(kind.substr(std::string(DialogKindPrefix).size()));
    const CScreenScale scale(m_Lobby.GetScreenDpi());
    m_Lobby.RunWebDialog(ILobbyServices::WebContent::Url, file, scale.Scale(size.m_Width),
                         scale.Scale(size.m_Height));
    // The file is removed once the dialog has returned; only this branch removes it, and only
    // after its own write succeeded.
    std::remove(NativePath(file).c_str());
}
