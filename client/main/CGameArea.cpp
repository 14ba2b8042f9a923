/*
 * Holds the game-area list and the guest-login, lobby and update addresses read from a JSON text,
 * falling back to built-in values. LoadJson always starts from Clear, reads each top-level key
 * through the tolerant readers below, and builds one CGArea per element of the areas array. When
 * nothing usable was read, it then fills in the built-in area, lobby server and update server. The
 * getters go through Area, which turns any out-of-range index into null, so each getter returns an
 * empty value instead.
 */
#include "client/main/CGameArea.h"

#include <json/value.h>

#include "qnp/json_helpers.h"
#include "util/textconv.h"
#include "util/textfile.h"

namespace {

// Each reader leaves target alone when the member is missing, null or of
// another type.
bool ReadWide(const Json::Value& object, const char* key, std::wstring& target)
{
    const Json::Value& value = qnp::JsonMember(object, key);
    if (!value.isString())
        return false;
    target = Utf8ToWide(value.asString());
    return true;
}

bool ReadBytes(const Json::Value& object, const char* key, std::string& target)
{
    const Json::Value& value = qnp::JsonMember(object, key);
    if (!value.isString())
        return false;
    target = value.asString();
    return true;
}

// The low 32 bits of an integer.
bool ReadLow32(const Json::Value& object, const char* key, int& target)
{
    const Json::Value& value = qnp::JsonMember(object, key);
    if (!qnp::JsonIsInteger(value))
        return false;
    // An integer wider than 32 bits keeps only its low bits, reinterpreted as int: 2^32 + 5 gives
    // 5, and 4294967295 gives -1.
    target = static_cast<int>(static_cast<uint32_t>(value.asInt64()));
    return true;
}

// The low 32 bits of an integer that is not negative.
bool ReadUnsignedLow32(const Json::Value& object, const char* key, int& target)
{
    const Json::Value& value = qnp::JsonMember(object, key);
    // A negative value fails here and leaves the target at its default, while a large positive one
    // can still come out negative after the low-32 step: 4294967295 becomes -1.
    if (!qnp::JsonIsInteger(value) || value.asInt64() < 0)
        return false;
    target = static_cast<int>(static_cast<uint32_t>(value.asInt64()));
    return true;
}

}  // namespace

CGameArea::CGameArea()
{
    SetDefault();
}

void CGameArea::Clear()
{
    // After Clear alone the area list is empty, so every per-area getter returns its empty value
    // until areas are loaded or SetDefault runs.
    m_Areas.clear();
    m_ButtonColor = DEFAULT_BUTTON_COLOR;
    m_ButtonBold = false;
    m_ButtonSelected = L" \u25C6 ";
    m_ButtonUnselected = L" \u3000 ";
    m_AnonymousHost.clear();
    m_AnonymousPort = 0;
    m_LobbyHost.clear();
    m_LobbyPort = 0;
    m_UpdateHost.clear();
    m_UpdatePort = 0;
    m_Timestamp = 0;
}

void CGameArea::SetDefault()
{
    // Clear runs first, so the single built-in area also resets the button style, timestamp and
    // all three server addresses; that is why LoadJson fills the lobby and update hosts only after
    // this call.
    Clear();
    CGArea area;
    area.m_Caption = DEFAULT_CAPTION;
    area.m_Host = DEFAULT_HOST;
    area.m_Port = DEFAULT_PORT;
    area.m_BgText = DEFAULT_BG_TEXT;
    area.m_BgTextFontName = DEFAULT_FONT_NAME;
    area.m_BgTextFontColor = DEFAULT_FONT_COLOR;
    area.m_BgTextFontSize = DEFAULT_FONT_SIZE;
    m_Areas.push_back(area);
}

void CGameArea::LoadJson(const std::wstring& text)
{
    Clear();
    Json::Value root;
    // An empty text skips parsing, and an unparsable one becomes a null root; either way every
    // read below fails and the built-in values are used.
    if (!text.empty() && !qnp::ParseJson(WideToUtf8(text), root))
        root = Json::Value();

    const Json::Value& timestamp = qnp::JsonMember(root, "timestamp");
    if (qnp::JsonIsInteger(timestamp))
        m_Timestamp = timestamp.asInt64();
    ReadLow32(root, "buttoncolor", m_ButtonColor);
    const Json::Value& bold = qnp::JsonMember(root, "buttonbold");
    if (bold.isBool())
        m_ButtonBold = bold.asBool();
    ReadWide(root, "buttonselected", m_ButtonSelected);
    ReadWide(root, "buttonunselected", m_ButtonUnselected);
    // A port is read only after its host; a host given as an empty string still counts here, but
    // it is then replaced, together with its port, by the built-in lobby or update values below.
    if (ReadBytes(root, "anonymous_host", m_AnonymousHost))
        ReadLow32(root, "anonymous_port", m_AnonymousPort);
    if (ReadBytes(root, "lobby_host", m_LobbyHost))
        ReadLow32(root, "lobby_port", m_LobbyPort);
    if (ReadBytes(root, "update_host", m_UpdateHost))
        ReadLow32(root, "update_port", m_UpdatePort);

    const Json::Value& areas = qnp::JsonArray(root, "areas");
    // Every element adds an area, even one with none of the keys: its font name, colour and size
    // start at the built-in values, while the texts and host start empty and the port at 0.
    for (Json::ArrayIndex i = 0; i < areas.size(); ++i) {
        const Json::Value& element = areas[i];
        CGArea area;
        area.m_BgTextFontName = DEFAULT_FONT_NAME;
        area.m_BgTextFontColor = DEFAULT_FONT_COLOR;
        area.m_BgTextFontSize = DEFAULT_FONT_SIZE;
        ReadWide(element, "caption", area.m_Caption);
        ReadWide(element, "hint", area.m_Hint);
        ReadBytes(element, "host", area.m_Host);
        ReadLow32(element, "port", area.m_Port);
        ReadWide(element, "url", area.m_Url);
        ReadWide(element, "bgtext", area.m_BgText);
        ReadWide(element, "bgtext_fontname", area.m_BgTextFontName);
        ReadUnsignedLow32(element, "bgtext_fontcolor", area.m_BgTextFontColor);
        ReadLow32(element, "bgtext_fontsize", area.m_BgTextFontSize);
        m_Areas.push_back(std::move(area));
    }

    // Reached only when the array is missing or empty; SetDefault also drops the timestamp, button
    // and guest-login values read above.
    if (m_Areas.empty())
        SetDefault();
    if (m_LobbyHost.empty()) {
        m_LobbyHost = DEFAULT_LOBBY_HOST;
        m_LobbyPort = DEFAULT_LOBBY_PORT;
    }
    if (m_UpdateHost.empty()) {
        m_UpdateHost = DEFAULT_UPDATE_HOST;
        m_UpdatePort = DEFAULT_UPDATE_PORT;
    }
}

void CGameArea::LoadFile(const std::wstring& path)
{
    LoadJson(ReadTextFile(path, kTextUtf8));
}

const CGArea* CGameArea::Area(int index) const
{
    // The unsigned cast turns a negative index into a huge value, so one comparison rejects both
    // sides; -1 fails against any list size.
    if (static_cast<unsigned>(index) >= m_Areas.size())
        return nullptr;
    return &m_Areas[static_cast<size_t>(index)];
}

int CGameArea::FindArea(const std::wstring& caption) const
{
    for (size_t i = 0; i < m_Areas.size(); ++i)
        if (m_Areas[i].m_Caption == caption)
            return static_cast<int>(i);
    return -1;
}

std::wstring CGameArea::GetCaption(int index) const
{
    const CGArea* area = Area(index);
    return area ? area->m_Caption : std::wstring();
}

std::wstring CGameArea::GetHint(int index) const
{
    const CGArea* area = Area(index);
    return area ? area->m_Hint : std::wstring();
}

std::wstring CGameArea::GetUrl(int index) const
{
    const CGArea* area = Area(index);
    return area ? area->m_Url : std::wstring();
}

std::wstring CGameArea::GetBgText(int index) const
{
    const CGArea* area = Area(index);
    return area ? area->m_BgText : std::wstring();
}

std::wstring CGameArea::GetBgTextFontName(int index) const
{
    const CGArea* area = Area(index);
    return area ? area->m_BgTextFontName : std::wstring();
}

std::string CGameArea::GetHost(int index) const
{
    const CGArea* area = Area(index);
    return area ? area->m_Host : std::string();
}

int CGameArea::GetPort(int index) const
{
    const CGArea* area = Area(index);
    // -1 rather than 0 marks an invalid index, because 0 is also what an area without a port key
    // holds.
    return area ? area->m_Port : -1;
}

int CGameArea::GetBgTextFontColor(int index) const
{
    const CGArea* area = Area(index);
    return area ? area->m_BgTextFontColor : 0;
}

int CGameArea::GetBgTextFontSize(int index) const
{
    const CGArea* area = Area(index);
    return area ? area->m_BgTextFontSize : 0;
}
