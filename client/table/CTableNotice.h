#pragma once
// The notice box and the server's rich text (TFormMainFrame::FillHgeFont,
// ShowNoticeBox, ShowPartnerInfo, AppendJsonChat): JSON arrays of text
// segments turned into the notice box's title and body (the result box
// "virtual box") and into chat lines of the lobby's rich edits.
//
// Notice segments: "t" text (UTF-8; exactly backslash-n ends the line), "s"
// size (below 24 counts as 24; times the scale, truncated, at most
// MaxSegmentSize), "c" ARGB colour (0 or absent: opaque black), "b" bold and
// "i" italic (not 0), "f" face ("宋体" when empty); antialiased above 16
// pixels. Chat segments: "t", "c" (a Windows colour; absent: the line's
// "dc"), "sp" style letters b, i, u and l (links).
//
// Every member is read through the typed helpers: a wrong type reads as
// absent and takes the default.
//
// It works through the table's own services (box texts, title gap, cup,
// visibility and fades, EndGame) and the lobby's AppendRichText, so it runs
// against recording fakes too. UI thread only.

#include <cstdint>
#include <string>

#include <json/value.h>

#include "client/main/ITableServices.h"
#include "client/main/RichEdit.h"

class CHgeData;
class CHgeFont;
class CPlayerList;
class ILobbyServices;

// What FillHgeFont writes into: a CHgeFont, one of the box's two texts, or a
// test's recorder.
class IRichTextTarget {
public:
    virtual ~IRichTextTarget() = default;
    virtual void Clear() = 0;
    virtual void NewLine() = 0;
    virtual void AddText(const std::wstring& text, uint32_t colour, int size, bool bold, bool italic, bool antialias,
                         const std::wstring& face) = 0;
};

// A CHgeFont as a target.
class CHgeFontTarget : public IRichTextTarget {
public:
    explicit CHgeFontTarget(CHgeFont& font) : m_Font(font) {}
    void Clear() override;
    void NewLine() override;
    void AddText(const std::wstring& text, uint32_t colour, int size, bool bold, bool italic, bool antialias,
                 const std::wstring& face) override;

private:
    CHgeFont& m_Font;  // the caller's
};

// The result box's title or body through the table services.
class CBoxTextTarget : public IRichTextTarget {
public:
    CBoxTextTarget(ITableServices& table, ITableServices::BoxFont font) : m_Table(table), m_Font(font) {}
    void Clear() override;
    void NewLine() override;
    void AddText(const std::wstring& text, uint32_t colour, int size, bool bold, bool italic, bool antialias,
                 const std::wstring& face) override;

private:
    ITableServices& m_Table;  // the caller's
    ITableServices::BoxFont m_Font;
};

// Replaces the target's content with the segments of a JSON array (an
// absent, null, value counts as an empty array); any other value leaves the
// target untouched.
void FillHgeFont(const Json::Value& segments, IRichTextTarget& font, float scale);
void FillHgeFont(const Json::Value& segments, CHgeFont& font, float scale);

class CTableNotice {
public:
    static constexpr int MinSegmentSize = 24;
    // A huge size would make glyph textures without end.
    static constexpr int MaxSegmentSize = 256;
    static constexpr int MinTitleGap = 12;
    static constexpr float FadeSeconds = 1.0f;
    static constexpr const wchar_t* BoxWindow = L"virtual box";

    // The desktop's scale is read from the drawing data's "virtual desktop"
    // window (1 while there is none). Everything referenced outlives this.
    CTableNotice(const CHgeData& hgeData, ITableServices& table, ILobbyServices& lobby, const CPlayerList& players);

    void ShowNoticeBox(const Json::Value& notice);
    void ShowPartnerInfo(const Json::Value& partner);
    void AppendJsonChat(const Json::Value& line, RichEdit box);

    // "left" 0, "right" 2, anything else 1 (centred).
    static int AlignmentOf(const std::string& word);

private:
    float DesktopScale() const;

    const CHgeData& m_HgeData;
    ITableServices& m_Table;
    ILobbyServices& m_Lobby;
    const CPlayerList& m_Players;
};
