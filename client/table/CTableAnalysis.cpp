/*
 * Turns the server's card-analysis answer into a selection in the own hand, and shows the
 * card-record dump of a replay seat. ApplyPaiAnalysis reads the answer from the client data and
 * gets the current selection through the table services. It reports both in the active chat box,
 * marks hand slots in the selected row, and then refreshes the buttons. ShowCardRecordDump builds
 * its text from the turn seat's replay computer player, shows it in a modal box, and then hands
 * the keyboard focus back to the engine window.
 */
#include "client/table/CTableAnalysis.h"

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "rules/card_text.h"
#include "client/main/ClientStateHelpers.h"
#include "client/main/ILobbyServices.h"
#include "client/table/CTableServices.h"
#include "client/table/CardAnalysisText.h"
#include "platform/core/messagebox_style.h"
#include "platform/hge/enginewindow.h"
#include "platform/hge/hge.h"
#include "rules/card_ai.h"
#include "rules/card_codes.h"
#include "scene/CHgeData.h"
#include "util/textconv.h"

#include <QWidget>

#include <algorithm>
#include <array>

namespace {

constexpr int Seats = CClientData::SEATS;
constexpr int SeatCards = CClientData::SEAT_CARDS;
// The chat colours are Windows COLORREF values.
constexpr uint32_t Black = 0x000000;
constexpr uint32_t DarkRed = 0x00007F;  // a Windows colour, 0x00BBGGRR
constexpr const char* ErrorAnswer = "!";
constexpr const char* NoPlayAnswer = "-";

}  // namespace

CTableAnalysis::CTableAnalysis(CTableContext& context, CTableServices& table) : m_Context(context), m_Table(table) {}

void CTableAnalysis::AppendChat(uint32_t colour, const std::string& text)
{
    m_Context.lobby.AppendRichText(m_Table.ActiveChatBox(), colour, Utf8ToWide(text), false, false, false, false);
}

void CTableAnalysis::ApplyPaiAnalysis()
{
    CClientData& data = m_Context.clientData;
    // The answer is copied, because the message box and chat calls below run while the client data
    // can change.
    const std::string answer = data.m_PaiAnalysis;
    if (answer.empty() || answer == NoPlayAnswer)
        return;
    if (answer == ErrorAnswer) {
        AppendChat(DarkRed, "分析功能服务器提示出错！\n");
        return;
    }
    // Off the own turn the function returns before clearing anything, so the current selection and
    // the answer stay as they were.
    if (!IsMyTurn(data, m_Context.players))
        return;
    const int turn = data.m_TurnSeat;
    if (turn < 0 || turn >= Seats)
        return;

    uint8_t selectedCards[SeatCards] = {};
    // GetSelectedCards fills the buffer and returns the count, and CardsToText turns exactly that
    // many cards into text.
    std::string selection = CardsToText(selectedCards, m_Table.GetSelectedCards(selectedCards));
    std::string proposed = answer;
    // Both strings are sorted, so a selection that differs from the answer only in card order
    // counts as the same.
    std::sort(selection.begin(), selection.end());
    std::sort(proposed.begin(), proposed.end());
    // The selection is cleared in both cases, including when it already equals the answer.
    m_Table.ClearSelection(turn);
    AppendChat(Black, "Btn = [" + selection + "] [" + proposed + "]\n");

    if (selection == proposed) {
        AppendChat(Black, "Same\n");
    } else {
        AppendChat(Black, "Select\n");
        std::array<uint8_t, SeatCards> codes{};
        // The decoded count is capped at SeatCards, so the loop never reads past the code array.
        const int decoded = std::min(DecodeCards(answer, codes), SeatCards);
        const CClientData::CardRow& hand = data.m_Hands[turn];
        CClientData::CardRow& selected = data.m_Selected[turn];
        const int handCount = CountCards(hand.data(), SeatCards);
        for (int i = 0; i < decoded; ++i) {
            // A card code whose rank index is 0 is skipped.
            const int rank = CardToRankIndex(codes[i]);
            if (rank == 0)
                continue;
            // Slots are scanned from the last filled one down. Slots already marked are skipped,
            // so two cards of one rank in the answer mark two different slots.
            for (int slot = handCount - 1; slot >= 0; --slot) {
                if (!selected[slot] && CardToRankIndex(hand[slot]) == rank) {
                    selected[slot] = 1;
                    break;
                }
            }
        }
    }
    // The buttons are refreshed, so Out is enabled or disabled for the new selection.
    m_Table.UpdateButtons();
}

void CTableAnalysis::ShowCardRecordDump()
{
    const CClientData& data = m_Context.clientData;
    const int turn = data.m_TurnSeat;
    if (!data.IsReplayMode() || turn < 0 || turn >= Seats)
        return;
    // The flag is 1 when an earlier play stands to be beaten, and 0 otherwise.
    const int isFirst = m_Table.GetPlayToBeat(nullptr) > 0 ? 1 : 0;
    // This dereferences the record of the turn seat's replay computer player, so a record must
    // exist for that seat.
    const std::string text = CardRecordDumpText(*data.m_ReplayAI[turn].GetRecord(), isFirst, CCardAI::MapSeat(turn),
                                                data.m_Replay.m_SeatLevels[turn]);
    m_Context.lobby.ShowMessageBox(MB_OK, 0, L"FP", Utf8ToWide(text));
    // The box took the keyboard: the engine window gets it back.
    const CHgeData& hge = m_Context.hgeData;
    if (hge.m_Engine) {
        // The engine's window handle is mapped back to its Qt widget; nothing happens when no
        // widget is found.
        if (QWidget* widget = GetWindowWidget(hge.m_Engine->System_GetState(HGE_HWND)))
            widget->setFocus();
    }
}
