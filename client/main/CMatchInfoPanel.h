#pragma once
// The match-information panel at the top of the chat column (panelMatchInfo
// with its browser cwbMatchInfo): it shows the day's tasks.
//
// ShowTodayTask builds the task page from the template "matchinfo.html" of
// the template folder and the client data's task document
// (TodayTaskPage.h), writes it as "<data folder>kavrelL/todaytask.html"
// (UTF-8 with a byte-order mark) and shows it; with no page to show, no file
// is written and the panel hides. ShowMatchInfo hides the panel.
//
// UI thread only.

#include <string>

class CClientData;
class ILobbyServices;

class CMatchInfoPanel {
public:
    static constexpr const wchar_t* TemplateName = L"matchinfo.html";
    static constexpr const wchar_t* PageName = L"kavrelL/todaytask.html";

    CMatchInfoPanel(CClientData& data, ILobbyServices& lobby);

    void ShowTodayTask();
    void ShowMatchInfo();

    // The page file in the data folder.
    static std::wstring PagePath();

private:
    CClientData& m_Data;
    ILobbyServices& m_Lobby;
};
