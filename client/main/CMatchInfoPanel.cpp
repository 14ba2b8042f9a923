/*
 * Builds the day's task page from the template and the stored task document, writes it to the data
 * folder and shows it in the match-information browser, or hides the panel when no page can be
 * built.
 */
#include "client/main/CMatchInfoPanel.h"

#include "client/main/CClientData.h"
#include "client/main/ILobbyServices.h"
#include "client/main/ScreenScale.h"
#include "client/main/TodayTaskPage.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/textfile.h"

#include <optional>

CMatchInfoPanel::CMatchInfoPanel(CClientData& data, ILobbyServices& lobby) : m_Data(data), m_Lobby(lobby) {}

std::wstring CMatchInfoPanel::PagePath()
{
    return GetAppDataFolder() + PageName;
}

void CMatchInfoPanel::ShowTodayTask()
{
    const std::wstring pageTemplate = ReadTextFile(m_Data.m_TemplateFolder + TemplateName, kTextDetect);
    // The scale is the lobby's dpi divided by DefaultScreenDpi, so a dpi twice the default scales
    // the page by 2.0.
    const float screenScale = static_cast<float>(m_Lobby.GetScreenDpi()) / static_cast<float>(DefaultScreenDpi);
    const std::optional<std::wstring> page = BuildTodayTaskPage(pageTemplate, m_Data.m_TodayTask, screenScale);
    if (page) {
        // A page that cannot be written is not reported: the browser opens
        // what the path holds.
        const std::wstring path = PagePath();
        // The kavrelL folder is created before the write, so even the first write finds its
        // folder.
        CreateFolders(NativePath(GetAppDataFolder() + L"kavrelL"));
        WriteTextFile(*page, path, kTextUtf8, true);
        m_Lobby.NavigateMatchInfoBrowser(path);
    }
    // The panel is shown exactly when a page was built.
    m_Lobby.ShowMatchInfoPanel(page.has_value());
}

void CMatchInfoPanel::ShowMatchInfo()
{
    m_Lobby.ShowMatchInfoPanel(false);
}
