// The server's coloured seat texts ("ps_text"): four seat lines made of
// coloured segments and the top-left lines, drawn in place of the name lines
// and the information block.

#include "client/table/CTableTexts.h"

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/table/TableTexts.h"
#include "qnp/json_helpers.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"
#include "scene/GfxFont.h"

#include <cmath>
#include <optional>
#include <vector>

using tabletexts::JsonColour;
using tabletexts::JsonText;

namespace {

// The server's "pt" list must hold exactly this many seat entries.
constexpr int Seats = CHgeData::Seats;
// Pixels between a seat text and the edge of the root.
constexpr int EdgeGap = 5;
// A segment text of exactly these two characters starts a new line.
constexpr const wchar_t* LineBreakText = L"\\n";

// One coloured run of a seat line: its text after placeholder expansion, its colour, and its
// measured size, whose width is used as its advance.
struct Segment {
    std::wstring text;
    DWORD colour;
    SceneSize size;
};

}  // namespace

void CTableTexts::DrawSeatTexts()
{
    CHgeData& hge = m_Context.hgeData;
    // Nothing is drawn before the scene has its root and info font, or when "pt" does not hold
    // exactly one entry per seat.
    if (!hge.m_Root || !hge.m_InfoFont)
        return;
    GfxFont& font = *hge.m_InfoFont;
    const Json::Value& message = m_Context.clientData.m_SeatColorTexts;
    const Json::Value& seats = qnp::JsonArray(message, "pt");
    if (seats.size() != Seats)
        return;
    const float W = static_cast<float>(static_cast<int>(hge.m_Root->GetWidth()));
    const float H = static_cast<float>(static_cast<int>(hge.m_Root->GetHeight()));
    // Colours fall back from a part's "c" to the seat's "defcolor", then to the message's
    // "defcolor", then to white.
    const DWORD defaultColour = JsonColour(message, "defcolor").value_or(White);

    for (int view = 0; view < Seats; ++view) {
        // Drawn by view seat; each reads the server entry of the seat shown in that place.
        const Json::Value& seat = seats[static_cast<Json::ArrayIndex>(m_Context.players.ViewToSeat(view))];
        const DWORD seatColour = JsonColour(seat, "defcolor").value_or(defaultColour);
        std::vector<Segment> segments;
        std::wstring whole;
        for (const Json::Value& part : qnp::JsonArray(seat, "ts")) {
            Segment segment{ExpandSeatPlaceholders(JsonText(part, "t")), JsonColour(part, "c").value_or(seatColour),
                            {}};
            segment.size = font.MeasureText(segment.text);
            whole += segment.text;
            segments.push_back(std::move(segment));
        }
        // The whole line is measured once to place it; its width is the line's length along the
        // side it runs on.
        const SceneSize total = font.MeasureText(whole);
        const float TW = static_cast<float>(total.width);
        const float TH = static_cast<float>(total.height);
        float x = 0;
        float y = 0;
        switch (view) {
        case 0:
            x = std::trunc((W - TW) / 2);
            y = std::trunc(H - TH - EdgeGap);
            break;
        case 2:
            x = std::trunc((W - TW) / 2);
            y = EdgeGap;
            break;
        // View 1 runs upward along the right edge and is centred: with H 600 and TW 200 it starts
        // at y 400 and ends at y 200, and its x leaves TH plus the gap from the edge.
        case 1:
            x = std::trunc(W - EdgeGap - TH);
            y = std::trunc((H - TW) / 2 + TW);
            break;
        // View 3 runs downward along the left edge, from the top of the same centred span.
        default:
            x = TH + EdgeGap;
            y = std::trunc((H - TW) / 2);
            break;
        }
        for (const Segment& segment : segments) {
            font.SetColor(segment.colour);
            const float advance = static_cast<float>(segment.size.width);
            switch (view) {
            case 1:
                font.DrawUp(x, y, segment.text);
                y -= advance;
                break;
            case 3:
                font.DrawDown(x, y, segment.text);
                y += advance;
                break;
            default:
                font.Draw(x, y, segment.text);
                x += advance;
                break;
            }
        }
    }

    const Json::Value& lines = qnp::JsonMember(message, "ltt");
    if (lines.isNull())
        return;
    // Line height comes from the base font size: 16 gives 16 + 4 + 2 = 22.
    const int m = hge.m_BaseFontSize;
    const float lineHeight = static_cast<float>(m + m / 4 + 2);
    DWORD colour = JsonColour(lines, "defcolor").value_or(defaultColour);
    const float x = static_cast<float>(hge.m_InfoTextX);
    float y = static_cast<float>(hge.m_InfoTextY);
    for (const Json::Value& part : qnp::JsonArray(lines, "ts")) {
        // A part's colour carries over to the parts after it, even when the part's own text is
        // empty.
        if (const std::optional<uint32_t> own = JsonColour(part, "c"))
            colour = *own;
        const std::wstring text = JsonText(part, "t");
        if (text.empty())
            continue;
        // x never moves, so every new line starts at the same left edge.
        if (text == LineBreakText) {
            y += lineHeight;
            continue;
        }
        // One segment per line: a later one on the same line is drawn over it.
        font.SetColor(colour);
        font.Draw(x, y, text);
    }
}

// Uses the shared helper with this table's client data and players.
std::wstring CTableTexts::ExpandSeatPlaceholders(const std::wstring& text) const
{
    return tabletexts::ExpandSeatPlaceholders(text, m_Context.clientData, m_Context.players);
}
