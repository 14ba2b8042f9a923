/*
 * Applies the table's play-step commands to client data: card rows per seat, selection flags, the
 * turn seat, seat texts, sounds, main-window placement and notices. Each seat number from the
 * server is checked against the seat range, then turned into a view index through the player list
 * before it indexes a row array. Integers are read through ReadInt, which clamps to int range so a
 * huge value cannot wrap into a valid seat.
 */
#include "client/main/CPlayStepCommands.h"

#include "client/main/CJsonDispatcher.h"
#include "client/main/CPlayerList.h"
#include "rules/card_text.h"
#include "client/main/ILobbyServices.h"
#include "client/main/ITableServices.h"
#include "client/main/WindowPlacement.h"
#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "util/textconv.h"

#include <json/value.h>

#include <algorithm>
#include <climits>
#include <cctype>
#include <optional>

namespace {

constexpr int Seats = CClientData::SEATS;
constexpr int RowSlots = CClientData::SEAT_CARDS;
constexpr int FullVolume = 100;
constexpr int MaxPan = 100;

bool IsSeat(int seat)
{
    return seat >= 0 && seat < Seats;
}

}  // namespace

CPlayStepCommands::CPlayStepCommands(CClientData& data, CPlayerList& players, ITableServices& table,
                                     ILobbyServices& lobby)
    : m_Data(data), m_Players(players), m_Table(table), m_Lobby(lobby)
{
}

void CPlayStepCommands::RegisterWith(CJsonDispatcher& dispatcher)
{
    const auto bind = [this](void (CPlayStepCommands::*handler)(const Json::Value&)) {
        return [this, handler](const std::string&, const Json::Value& command, IClientSocket*) {
            (this->*handler)(command);
        };
    };
    // rows binds one shared handler to a target array captured by reference, so "ps_pai", "ps_out"
    // and "ps_prev" fill m_Hands, m_Played and m_PrevPlayed respectively.
    const auto rows = [this](CClientData::SeatRows& target) {
        return [this, &target](const std::string&, const Json::Value& command, IClientSocket*) {
            OnCardRows(command, target);
        };
    };
    dispatcher.Register("ps_pai", rows(m_Data.m_Hands));
    dispatcher.Register("ps_out", rows(m_Data.m_Played));
    dispatcher.Register("ps_prev", rows(m_Data.m_PrevPlayed));
    dispatcher.Register("ps_select", bind(&CPlayStepCommands::OnSelect));
    dispatcher.Register("ps_currout", bind(&CPlayStepCommands::OnCurrentOut));
    dispatcher.Register("ps_text", bind(&CPlayStepCommands::OnText));
    dispatcher.Register("ps_snd", bind(&CPlayStepCommands::OnSound));
    // These two are registered with empty handlers, so they are accepted and change nothing.
    dispatcher.Register("ps_backup", [](const std::string&, const Json::Value&, IClientSocket*) {});
    dispatcher.Register("ps_restore", [](const std::string&, const Json::Value&, IClientSocket*) {});
    dispatcher.Register("move_game_window", bind(&CPlayStepCommands::OnMoveGameWindow));
    dispatcher.Register("result_text", bind(&CPlayStepCommands::OnResultText));
    dispatcher.Register("kavrel_continue", bind(&CPlayStepCommands::OnKavrelContinue));
}

int CPlayStepCommands::ReadInt(const Json::Value& object, const char* key)
{
    // Example: 5000000000 clamps to INT_MAX instead of wrapping through the cast.
    return static_cast<int>(std::clamp<int64_t>(qnp::JsonInt64(object, key, 0), INT_MIN, INT_MAX));
}

void CPlayStepCommands::ReplaceRow(const std::string& text, CClientData::CardRow& row)
{
    // The row is cleared first, so text longer than the row leaves it empty instead of keeping the
    // old cards.
    row.fill(0);
    if (text.size() <= row.size())
        DecodeCards(text, row);
}

void CPlayStepCommands::OnCardRows(const Json::Value& command, CClientData::SeatRows& rows)
{
    for (const Json::Value& element : qnp::JsonArray(command, "list")) {
        // An element that is no object is no seat entry at all (its "sit"
        // would read as seat 0).
        const int seat = element.isObject() ? ReadInt(element, "sit") : -1;
        if (!IsSeat(seat))
            continue;
        ReplaceRow(qnp::JsonString(element, "pai"), rows[m_Players.SeatToView(seat)]);
    }
}

void CPlayStepCommands::OnSelect(const Json::Value& command)
{
    for (const Json::Value& element : qnp::JsonArray(command, "list")) {
        const int seat = element.isObject() ? ReadInt(element, "sit") : -1;
        if (!IsSeat(seat))
            continue;
        CClientData::CardRow& flags = m_Data.m_Selected[m_Players.SeatToView(seat)];
        flags.fill(0);
        const std::string selection = qnp::JsonString(element, "sel");
        // Characters past the row's slots are ignored, and a short string leaves the rest
        // unselected. For example, "1t0x" selects slots 0 and 1.
        const size_t count = std::min<size_t>(selection.size(), RowSlots);
        for (size_t i = 0; i < count; ++i) {
            const char c = selection[i];
            flags[i] = (c == '1' || c == 'T' || c == 't') ? 1 : 0;
        }
    }
}

void CPlayStepCommands::OnCurrentOut(const Json::Value& command)
{
    // The turn seat indexes the table's rows: a seat outside 0..3 (or -1, no
    // turn) would point past them.
    const int seat = ReadInt(command, "sit");
    // -1 passes this check as the no-turn value.
    if (seat != -1 && !IsSeat(seat)) {
        Log(5, "A turn seat %d is no seat; ignored", seat);
        return;
    }
    m_Data.m_TurnSeat = m_Players.SeatToView(seat);
}

void CPlayStepCommands::OnText(const Json::Value& command)
{
    m_Data.m_SeatColorTexts = command;
    // The document is stored first and replaced by null on "clear", so a clear command leaves no
    // texts and is not kept itself.
    if (qnp::JsonString(command, "type") == "clear")
        m_Data.m_SeatColorTexts = Json::Value();
}

std::wstring CPlayStepCommands::SoundFileOf(const std::string& name)
{
    std::string lower = name;
    // Names match without regard to case: "Bomb" and "BOMB" both give pai\bomb.wav.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const char* const TableSounds[] = {"start", "select", "ready", "pass", "out", "deal", "bomb"};
    for (const char* sound : TableSounds) {
        if (lower == sound)
            return L"pai\\" + Utf8ToWide(lower) + L".wav";
    }
    if (lower == "beep" || lower == "privatechat")
        return L"common\\" + Utf8ToWide(lower) + L".wav";
    // Single digits 1 to 5 map to common\r1.wav through common\r5.wav. Anything else, including
    // "0" or "6", plays nothing.
    if (lower.size() == 1 && lower[0] >= '1' && lower[0] <= '5')
        return L"common\\r" + Utf8ToWide(lower) + L".wav";
    return {};
}

void CPlayStepCommands::OnSound(const Json::Value& command)
{
    int volume = ReadInt(command, "vol");
    // A missing, zero or negative volume means full volume, and anything above 100 is cut to 100.
    // So 150 plays at 100, and 0 also plays at 100.
    if (volume < 1)
        volume = FullVolume;
    volume = std::min(volume, FullVolume);
    const int pan = std::clamp(ReadInt(command, "pan"), -MaxPan, MaxPan);
    const std::wstring sound = SoundFileOf(qnp::JsonString(command, "name"));
    if (sound.empty())
        return;
    const uint32_t effect = m_Table.GetEffect(sound);
    // Only a nonzero effect id is played.
    if (effect != 0)
        m_Table.PlayEffect(effect, volume, pan, 1.0f, false);
}

void CPlayStepCommands::OnMoveGameWindow(const Json::Value& command)
{
    const Json::Value& mode = qnp::JsonMember(command, "mode");
    // Integer and string modes take different routes. A string that is no known placement name, or
    // a mode of any other kind, does nothing.
    if (qnp::JsonIsInteger(mode)) {
        // A code beyond int's range is no placement code either: it only
        // restores the normal state, as every other code outside 0..8.
        m_Lobby.PlaceMainWindow(ReadInt(command, "mode"));
    } else if (mode.isString()) {
        if (const std::optional<int> code = PlacementCodeFromName(mode.asString()))
            m_Lobby.PlaceMainWindow(*code);
    }
}

void CPlayStepCommands::OnResultText(const Json::Value& command)
{
    m_Table.ShowNoticeBox(command);
}
