/*
 * Drives the own turn's hint and card analysis. ShowHint advances the hint index and lets
 * ApplyHint select the cards of that suggestion, asking the card-hint library only while no answer
 * is kept. ApplyHint passes for the player when the library finds no play that beats. AnalyseCards
 * reapplies a kept analysis or asks the server for one.
 */
#include "client/table/CTableHints.h"

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/CUsageRecord.h"
#include "client/main/ClientStateHelpers.h"
#include "client/main/JsonToString.h"
#include "client/table/CTableServices.h"
#include "platform/net/IClientSocket.h"
#include "rules/card_codes.h"
#include "rules/dlpco.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"

#include <string_view>
#include <vector>

namespace {

constexpr int SeatCards = CClientData::SEAT_CARDS;
constexpr int ButtonTipsCounter = 8;
// Ties the counter index to the "btn_tips" counter name, so a reordered name table stops the build
// instead of counting under the wrong name.
static_assert(std::string_view(UsageCounterNames[ButtonTipsCounter]) == "btn_tips");
// The analysis asks the server's computer player of this level.
constexpr int AnalysisLevel = 11;

}  // namespace

CTableHints::CTableHints(CTableContext& context, CTableServices& table) : m_Context(context), m_Table(table) {}

void CTableHints::PlaySelectEffect()
{
    m_Table.PlayEffect(m_Context.hgeData.m_Effects[CHgeData::EffectSelect], 100, 0, 1.0f, false);
}

void CTableHints::ShowHint()
{
    CClientData& data = m_Context.clientData;
    // The index is raised before ApplyHint, so the first press after a new answer selects
    // suggestion 1.
    ++data.m_HintIndex;
    m_Table.ApplyHint();
    ++data.m_Usage.m_Counters[ButtonTipsCounter];
}

void CTableHints::ApplyHint()
{
    CClientData& data = m_Context.clientData;
    if (!data.m_CardTip.IsLoaded() || !IsMyTurn(data, m_Context.players))
        return;
    const int turn = data.m_TurnSeat;
    if (turn < 0 || turn >= CClientData::SEATS)
        return;
    const CClientData::CardRow& hand = data.m_Hands[turn];
    const int handCount = CountCards(hand.data(), SeatCards);

    // A zero count marks no kept answer, so the library is asked once and its answer reused on
    // later presses.
    if (data.m_HintResult[0] == 0) {
        uint8_t toBeat[SeatCards] = {};
        const int toBeatCount = m_Table.GetPlayToBeat(toBeat);
        uint8_t handRanks[kRankIndexCount] = {};
        uint8_t toBeatRanks[kRankIndexCount] = {};
        CountRanks(toBeat, toBeatCount, toBeatRanks);
        CountRanks(hand.data(), handCount, handRanks);
        data.m_HintResult = data.m_CardTip.GetTips(handRanks, toBeatRanks);
        if (data.m_HintResult[0] == 0) {
            const CHgeWindow* pass = m_Context.hgeData.m_Buttons[CHgeData::ButtonCancel];
            if (pass && pass->IsVisible() && pass->IsEnabled())
                m_Table.PassTurn();
            return;
        }
    }

    const int suggestions = data.m_HintResult[0];
    // With 2 suggestions the index steps 1, 2, then 3 becomes 0 (nothing selected); a negative
    // index goes to 2.
    if (suggestions < data.m_HintIndex)
        data.m_HintIndex = 0;
    if (data.m_HintIndex < 0)
        data.m_HintIndex = suggestions;

    m_Table.ClearSelection(turn);
    if (data.m_HintIndex > 0) {
        CClientData::CardRow& selected = data.m_Selected[turn];
        for (uint8_t rank : TipSuggestion(data.m_HintResult, data.m_HintIndex)) {
            // Each rank of the suggestion takes the highest-slot unselected card of that rank, so
            // repeated ranks pick distinct slots.
            for (int slot = handCount - 1; slot >= 0; --slot) {
                if (!selected[slot] && CardToRankIndex(hand[slot]) == rank) {
                    selected[slot] = 1;
                    break;
                }
            }
        }
    }
    m_Table.UpdateButtons();
    PlaySelectEffect();
}

void CTableHints::AnalyseCards()
{
    CClientData& data = m_Context.clientData;
    PlaySelectEffect();
    if (!data.m_PaiAnalysis.empty()) {
        m_Table.ApplyPaiAnalysis();
        return;
    }
    // Without a game connection (never made) nothing goes out, as when it is
    // down.
    if (IClientSocket* game = data.m_GameSocket) {
        Json::Value request(Json::objectValue);
        request["proto"] = "req_pai_analyse";
        request["ai"] = AnalysisLevel;
        game->SendJSON(0, JsonToString(request));
    }
}
