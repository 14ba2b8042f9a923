/*
 * Turns the server's JSON rich text into font contents, and fills and shows the table's notice and
 * partner boxes and JSON chat lines. FillHgeFont reads an array of segments (text t, size s,
 * colour c, face f, bold b, italic i) and feeds them to an IRichTextTarget, so one parser fills
 * either a scene font directly through CHgeFontTarget or one of the table's box fonts through
 * CBoxTextTarget. CTableNotice scales sizes by the desktop, fills the box's title and body, then
 * makes the box visible and fades it in. Chat lines go to a lobby rich edit with style letters per
 * segment.
 */
#include "client/table/CTableNotice.h"

#include "client/main/CPlayerList.h"
#include "client/main/ILobbyServices.h"
#include "client/table/TableTexts.h"
#include "qnp/json_helpers.h"
#include "scene/CHgeData.h"
#include "scene/CHgeFont.h"
#include "scene/CHgeWindow.h"
#include "util/format.h"

#include <algorithm>
#include <cmath>

using tabletexts::JsonColour;
using tabletexts::JsonInt;
using tabletexts::JsonText;

namespace {

constexpr uint32_t Black = 0xFF000000;
constexpr uint32_t White = 0xFFFFFFFF;
constexpr int AntialiasedAbove = 16;
constexpr int SpacerSize = 12;
constexpr const wchar_t* DefaultFace = L"宋体";
constexpr const wchar_t* LineBreakText = L"\\n";

}  // namespace

void CHgeFontTarget::Clear()
{
    m_Font.Clear();
}

void CHgeFontTarget::NewLine()
{
    m_Font.NewLine();
}

void CHgeFontTarget::AddText(const std::wstring& text, uint32_t colour, int size, bool bold, bool italic,
                             bool antialias, const std::wstring& face)
{
    m_Font.AddText(text, colour, size, bold, italic, antialias, face);
}

void CBoxTextTarget::Clear()
{
    m_Table.ClearBoxText(m_Font);
}

void CBoxTextTarget::NewLine()
{
    m_Table.NewBoxLine(m_Font);
}

void CBoxTextTarget::AddText(const std::wstring& text, uint32_t colour, int size, bool bold, bool italic,
                             bool antialias, const std::wstring& face)
{
    m_Table.AddBoxText(m_Font, text, colour, size, bold, italic, antialias, face);
}

void FillHgeFont(const Json::Value& segments, IRichTextTarget& font, float scale)
{
    // A value that is neither null nor an array leaves the font as it was; null clears it and adds
    // nothing.
    if (!segments.isNull() && !segments.isArray())
        return;
    font.Clear();
    if (segments.isNull())
        return;
    for (const Json::Value& segment : segments) {
        const std::wstring text = JsonText(segment, "t");
        // The marker is the two characters backslash and n, not a newline character; such a
        // segment only breaks the line.
        if (text == LineBreakText) {
            font.NewLine();
            continue;
        }
        // The requested size is raised to MinSegmentSize, scaled, truncated and capped at
        // MaxSegmentSize. Example: s = 20 at scale 1.25 gives 25, or MaxSegmentSize if that is
        // smaller; sizes above AntialiasedAbove are antialiased.
        const int requested = std::max(JsonInt(segment, "s", 0), CTableNotice::MinSegmentSize);
        const float scaled = std::trunc(static_cast<float>(requested) * scale);
        const int size = scaled >= CTableNotice::MaxSegmentSize ? CTableNotice::MaxSegmentSize
                                                                : std::max(0, static_cast<int>(scaled));
        // A missing or zero colour becomes opaque black, so no segment is drawn fully transparent.
        const uint32_t colour = JsonColour(segment, "c").value_or(0);
        std::wstring face = JsonText(segment, "f");
        if (face.empty())
            face = DefaultFace;
        font.AddText(text, colour == 0 ? Black : colour, size, JsonInt(segment, "b", 0) != 0,
                     JsonInt(segment, "i", 0) != 0, size > AntialiasedAbove, face);
    }
}

void FillHgeFont(const Json::Value& segments, CHgeFont& font, float scale)
{
    CHgeFontTarget target(font);
    FillHgeFont(segments, target, scale);
}

CTableNotice::CTableNotice(const CHgeData& hgeData, ITableServices& table, ILobbyServices& lobby,
                           const CPlayerList& players)
    : m_HgeData(hgeData), m_Table(table), m_Lobby(lobby), m_Players(players)
{
}

// Any word but "left" (0) or "right" (2), an empty or missing one included, gives 1.
int CTableNotice::AlignmentOf(const std::string& word)
{
    if (word == "left")
        return 0;
    if (word == "right")
        return 2;
    return 1;
}

float CTableNotice::DesktopScale() const
{
    // Without a desktop, sizes stay unscaled.
    return m_HgeData.m_Desktop ? m_HgeData.m_Desktop->GetScale() : 1.0f;
}

void CTableNotice::ShowNoticeBox(const Json::Value& notice)
{
    using BoxFont = ITableServices::BoxFont;
    const float scale = DesktopScale();
    // The title gap is the notice's fontsize, at least MinSegmentSize, times the scale, and never
    // below MinTitleGap.
    const int gap = std::max(JsonInt(notice, "fontsize", 0), MinSegmentSize);
    m_Table.SetTitleGap(std::max(static_cast<int>(scale * static_cast<float>(gap)), MinTitleGap));

    m_Table.SetBoxTextAlign(BoxFont::Title, AlignmentOf(qnp::JsonString(notice, "captionalign")));
    CBoxTextTarget title(m_Table, BoxFont::Title);
    FillHgeFont(qnp::JsonMember(notice, "caption"), title, scale);
    m_Table.SetBoxTextAlign(BoxFont::Body, AlignmentOf(qnp::JsonString(notice, "textalign")));
    CBoxTextTarget body(m_Table, BoxFont::Body);
    FillHgeFont(qnp::JsonMember(notice, "text"), body, scale);
    m_Table.ShowCup(qnp::JsonBool(notice, "showcup"));

    m_Table.SetVisible(BoxWindow, true);
    m_Table.FadeIn(BoxWindow, FadeSeconds);
    // The start and challenge buttons fade in with the box.
    m_Table.FadeIn(CHgeData::Buttons[CHgeData::ButtonStart].name, FadeSeconds);
    m_Table.FadeIn(CHgeData::Buttons[CHgeData::ButtonChallenge].name, FadeSeconds);
    // The hand is over once its result is shown.
    m_Table.EndGame();
}

void CTableNotice::ShowPartnerInfo(const Json::Value& partner)
{
    using BoxFont = ITableServices::BoxFont;
    // Every line uses the box's current text size, and the title gap equals that size.
    const int size = m_Table.GetBoxTextSize();
    const bool antialias = size > AntialiasedAbove;
    const auto add = [&](BoxFont font, const std::wstring& text, bool bold) {
        m_Table.AddBoxText(font, text, Black, size, bold, false, antialias, DefaultFace);
    };
    // A spacer is a line holding a white space of SpacerSize between two line breaks, which puts a
    // gap between the text lines.
    const auto spacer = [&] {
        m_Table.NewBoxLine(BoxFont::Body);
        m_Table.AddBoxText(BoxFont::Body, L" ", White, SpacerSize, false, false, false, DefaultFace);
        m_Table.NewBoxLine(BoxFont::Body);
    };

    m_Table.SetTitleGap(size);
    m_Table.ClearBoxText(BoxFont::Title);
    add(BoxFont::Title, L"搭档基本信息", true);

    m_Table.ClearBoxText(BoxFont::Body);
    m_Table.SetBoxTextAlign(BoxFont::Body, 1);
    add(BoxFont::Body, L"玩家：", false);
    add(BoxFont::Body, JsonText(partner, "username"), true);
    spacer();

    const int64_t level = qnp::JsonInt64(partner, "dw", 0);
    const int ranking = JsonInt(partner, "ranking", 0);
    // A ranking of 0 or below shows the not-counted text instead of a number.
    const std::wstring rank = ranking > 0 ? FormatStringW(L"%d", ranking) : std::wstring(L"未统计");
    add(BoxFont::Body,
        FormatStringW(L"积分：%s%I64d  排名：%s", tabletexts::GetLevelTitle(m_Players, level),
                      qnp::JsonInt64(partner, "jf", 0), rank),
        false);
    spacer();

    const int win = JsonInt(partner, "win", 0);
    const int lose = JsonInt(partner, "lose", 0);
    const int draw = JsonInt(partner, "draw", 0);
    const int escape = JsonInt(partner, "escape", 0);
    add(BoxFont::Body,
        FormatStringW(L"胜：%d%s   负：%d", win, tabletexts::RateText(tabletexts::WinRate(win, lose, draw)), lose),
        false);
    spacer();
    add(BoxFont::Body,
        FormatStringW(L"和：%d   逃：%d%s", draw, escape,
                      tabletexts::RateText(tabletexts::EscapeRate(escape, win, lose, draw))),
        false);

    m_Table.SetVisible(BoxWindow, true);
    m_Table.FadeIn(BoxWindow, FadeSeconds);
}

void CTableNotice::AppendJsonChat(const Json::Value& line, RichEdit box)
{
    const Json::Value& segments = qnp::JsonMember(line, "text");
    // Only an array in "text" adds anything.
    if (!segments.isArray())
        return;
    // Each segment takes its own colour, else the line's dc colour, else 0.
    const uint32_t lineColour = JsonColour(line, "dc").value_or(0);
    for (const Json::Value& segment : segments) {
        const std::string style = qnp::JsonString(segment, "sp");
        // The letters b, i, u and l anywhere in sp switch on their four styles, in any order.
        const auto has = [&style](char letter) { return style.find(letter) != std::string::npos; };
        m_Lobby.AppendRichText(box, JsonColour(segment, "c").value_or(lineColour), JsonText(segment, "t"), has('b'),
                               has('i'), has('u'), has('l'));
    }
}
