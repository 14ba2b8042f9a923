#pragma once
// The finished files: what each file the downloads (CFileDownloads) complete
// becomes, by connection, name, path and the remembered kind. The first
// matching row applies:
//
//   update  name "_SETUP_SINGLE_KAVREL"   the self-update (CSelfUpdate)
//   update  name "_HTML_LOGIN"            <data>/kavrelL/loginstart.html when
//                                         newer (page version, or equal with
//                                         another text); the login dialog
//                                         shows it and is captioned "登录游戏"
//   update  name "_JSON_GAME_AREA"        <data>/kavrelL/gameareas.json when
//                                         newer (timestamp, or equal with
//                                         another text); the dialog reloads
//   game    path begins "proto/json"      a JSON command, sub-id atol(name)
//                                         cut to 16 bits
//   game    path begins "html/"           a pushed page: "$URL" (the data is
//                                         an address, http/https only) or a
//                                         save-path template (SaveHtml.h);
//                                         "html/popup…" in a web dialog,
//                                         "html/open…" with the desktop
//                                         (a written page only .htm/.html)
//   game    kind "ad.html"/"qndlg…",      a requested page, written as
//           name "html/<page>"            <data>/kavrelL/u<uid>_<page>; the
//                                         page must be one plain name, else
//                                         the file is ignored
//   game    "_RANKINGLIST_",              the ranking lists
//           "_BACKUP_RANKINGLIST_"
//   anything else                         nothing
//
// Advertisement and pushed pages join the temporary files (deleted when the
// window closes); a "qndlg" page is deleted when its dialog closes, and only
// when it was written here. An unwritable pushed page shows "文件保存失败！".
//
// The file-reply hooks for the setup go to the self-update. Dialogs run
// nested loops: nothing read before one is trusted after it.
//
// UI thread only.

#include <cstdint>
#include <string>

#include "client/main/CFileDownloads.h"
#include "client/main/SaveHtml.h"
#include "platform/core/clock.h"

class CClientData;
class CJsonDispatcher;
class CPlayerList;
class CSelfUpdate;
class ILobbyServices;

// Splits text at the first (or, fromEnd, the last) separator; false with
// both parts empty when text or separator is empty or it does not occur.
bool SplitAt(const std::string& text, std::string& before, std::string& after, const std::string& separator,
             bool fromEnd);
// A pop-up page's size from its path ("width=…;" "height=…;") or, failing
// that, the page's "<!-- WS=[WIDTH=… HEIGHT=…] -->" within its first 50
// bytes; both must lie in 11..9999. False leaves width and height alone.
bool GetPopupSize(int& width, int& height, const std::string& path, const std::string& page);

class CReceivedFiles final : public IFileReceiver {
public:
    static constexpr int PopupWidth = 900;
    static constexpr int PopupHeight = 600;

    CReceivedFiles(CClientData& data, CPlayerList& players, ILobbyServices& lobby, IClock& clock,
                   CSelfUpdate& selfUpdate, CJsonDispatcher& json);

    void OnFileInfo(IClientSocket* socket, uint32_t serial, const std::string& name, const std::string& path,
                    uint32_t versionWord, const std::string& kind) override;
    void OnFileInfoFailed(IClientSocket* socket, uint32_t serial, const std::string& name, int result) override;
    void OnFileProgress(IClientSocket* socket, uint32_t serial, const CFileRecvBuff& download) override;
    void OnFileFailed(IClientSocket* socket, uint32_t serial, const std::string& name, int code) override;
    void OnFileReceived(IClientSocket* socket, uint32_t serial, const std::string& name, const std::string& path,
                        const std::string& data, uint32_t infoWord, const std::string& kind) override;

    // The folders and numbers SaveHtml uses now.
    SaveHtmlContext MakeSaveHtmlContext();

private:
    void OnLoginPage(const std::string& text);
    void OnGameAreas(const std::string& text);
    void OnPushedPage(const std::string& name, const std::string& path, const std::string& text);
    void OnRequestedPage(const std::string& name, const std::string& text, const std::string& kind);
    void CaptionLoginDialog();

    CClientData& m_Data;
    CPlayerList& m_Players;
    ILobbyServices& m_Lobby;
    IClock& m_Clock;
    CSelfUpdate& m_SelfUpdate;
    CJsonDispatcher& m_Json;
};
