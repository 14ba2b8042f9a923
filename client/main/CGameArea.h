#pragma once
// CGameArea: the game areas (each a game server with its caption and the
// look of its table background text) and the guest-login, lobby and update
// servers, from gameareas.json (UTF-8, one object), else a built-in list.
//
// A key whose value is null or of the wrong type counts as missing. A list
// without areas gives the built-in list (and loses every other key). A port
// is read only when its host key is present. An index is valid when, taken
// as unsigned, it is below the number of areas.
//
// A plain value; every user owns its own.

#include <cstdint>
#include <string>
#include <vector>

struct CGArea {
    std::wstring m_Caption;
    std::wstring m_Hint;
    std::string m_Host;
    int m_Port = 0;
    std::wstring m_Url;
    std::wstring m_BgText;
    std::wstring m_BgTextFontName;
    int m_BgTextFontColor = 0;
    int m_BgTextFontSize = 0;
};

class CGameArea {
public:
    // The built-in values.
    static constexpr const wchar_t* DEFAULT_CAPTION = L"本地服务器";
    static constexpr const char* DEFAULT_HOST = "127.0.0.1";
    static constexpr int DEFAULT_PORT = 6310;
    static constexpr const wchar_t* DEFAULT_BG_TEXT = L"欢迎来到Tessoran";
    static constexpr const char* DEFAULT_LOBBY_HOST = "127.0.0.1";
    static constexpr int DEFAULT_LOBBY_PORT = 3300;
    static constexpr const char* DEFAULT_UPDATE_HOST = "127.0.0.1";
    static constexpr int DEFAULT_UPDATE_PORT = 3100;
    static constexpr const wchar_t* DEFAULT_FONT_NAME = L"楷体";
    static constexpr int DEFAULT_FONT_COLOR = 0x7FFFFFFF;
    static constexpr int DEFAULT_FONT_SIZE = -15;
    static constexpr int DEFAULT_BUTTON_COLOR = 0x008000;

    CGameArea();

    void Clear();
    void SetDefault();
    void LoadJson(const std::wstring& text);
    // A missing or unreadable file reads as an empty text.
    void LoadFile(const std::wstring& path);

    bool IsEmpty() const { return m_Areas.empty(); }
    int GetCount() const { return static_cast<int>(m_Areas.size()); }
    // The first area whose caption equals caption exactly; -1 when none.
    int FindArea(const std::wstring& caption) const;
    std::wstring GetCaption(int index) const;
    std::wstring GetHint(int index) const;
    std::wstring GetUrl(int index) const;
    std::wstring GetBgText(int index) const;
    std::wstring GetBgTextFontName(int index) const;
    std::string GetHost(int index) const;
    int GetPort(int index) const;  // -1 for an invalid index
    int GetBgTextFontColor(int index) const;
    int GetBgTextFontSize(int index) const;
    std::wstring GetButtonSelected() const { return m_ButtonSelected; }
    std::wstring GetButtonUnselected() const { return m_ButtonUnselected; }
    int GetButtonColor() const { return m_ButtonColor; }
    bool IsButtonBold() const { return m_ButtonBold; }
    int64_t GetTimestamp() const { return m_Timestamp; }
    std::string GetAnonymousHost() const { return m_AnonymousHost; }
    int GetAnonymousPort() const { return m_AnonymousPort; }
    std::string GetLobbyHost() const { return m_LobbyHost; }
    int GetLobbyPort() const { return m_LobbyPort; }
    std::string GetUpdateHost() const { return m_UpdateHost; }
    int GetUpdatePort() const { return m_UpdatePort; }

private:
    const CGArea* Area(int index) const;

    std::vector<CGArea> m_Areas;
    int m_ButtonColor = DEFAULT_BUTTON_COLOR;  // a VCL colour, 0x00BBGGRR
    bool m_ButtonBold = false;
    std::wstring m_ButtonSelected;
    std::wstring m_ButtonUnselected;
    std::string m_AnonymousHost;
    int m_AnonymousPort = 0;
    std::string m_LobbyHost;
    int m_LobbyPort = 0;
    std::string m_UpdateHost;
    int m_UpdatePort = 0;
    int64_t m_Timestamp = 0;
};
