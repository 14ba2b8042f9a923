/*
 * Handles three server commands about props and card analysis. RegisterWith binds each command
 * name to a member handler, and each handler reads its fields from the JSON command and then acts
 * on the table, the shared client data or the chat box. A confirmed "redeal" ends the game and
 * restarts it. A "swappai" edits the recorded deal, deals it again and selects the received card.
 * Counts are merged into the player list's map and summarised, and an analysis text is stored
 * before the table applies it. All text output goes through AppendText.
 */
#include "client/main/CPropCommands.h"

#include "client/main/CClientData.h"
#include "client/main/CJsonDispatcher.h"
#include "client/main/CPlayerList.h"
#include "rules/card_text.h"
#include "client/main/CommandFields.h"
#include "client/main/ILobbyServices.h"
#include "client/main/ITableServices.h"
#include "qnp/json_helpers.h"
#include "util/format.h"
#include "util/textconv.h"

#include <json/value.h>

#include <string>

namespace {

// Pairs a prop's key in the command fields with the text shown for that prop in the count summary.
struct PropName {
    const char* key;
    const wchar_t* shown;
};
// Both loops of OnPropCount walk this array in order, so it fixes which count keys are read and
// the order of the summary lines.
constexpr PropName Props[] = {{"redeal", L"重发"}, {"swappai", L"换牌"}};

}  // namespace

CPropCommands::CPropCommands(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby)
    : m_Data(data), m_Players(players), m_Table(table), m_Lobby(lobby)
{
}

void CPropCommands::RegisterWith(CJsonDispatcher& dispatcher)
{
    // Adapts a handler that takes only the command to the dispatcher's three-argument callback,
    // dropping the command name and the connection; the captured this must outlive the
    // registrations.
    const auto bind = [this](void (CPropCommands::*handler)(const Json::Value&)) {
        return [this, handler](const std::string&, const Json::Value& command, IClientSocket*) {
            (this->*handler)(command);
        };
    };
    dispatcher.Register("daoju_result", bind(&CPropCommands::OnPropResult));
    dispatcher.Register("daoju_count", bind(&CPropCommands::OnPropCount));
    dispatcher.Register("resp_pai_analyse", bind(&CPropCommands::OnPaiAnalysis));
}

void CPropCommands::OnPropResult(const Json::Value& command)
{
    // Any flag text other than "ok" leaves the table untouched, and an unknown func is ignored as
    // well.
    if (qnp::JsonString(command, "flag") != "ok")
        return;
    const std::string function = qnp::JsonString(command, "func");
    if (function == "redeal")
        Redeal();
    else if (function == "swappai")
        SwapCard(qnp::JsonString(command, "data"), qnp::JsonString(command, "newdata"));
}

void CPropCommands::Redeal()
{
    // The start button is checked only after EndGame, and it is pressed only when visible and
    // enabled; otherwise the table is left waiting.
    m_Table.EndGame();
    if (m_Table.IsVisible(StartButton) && m_Table.IsEnabled(StartButton))
        m_Table.ClickButton(StartButton);
}

void CPropCommands::SwapCard(const std::string& given, const std::string& received)
{
    if (given.empty() || received.empty())
        return;
    // Only the first character of each text is read, so "AB" counts as 'A'.
    const uint8_t oldCard = CardFromChar(given.front());
    const uint8_t newCard = CardFromChar(received.front());
    // A character that is no card would put an empty slot into the deal.
    if (oldCard == 0 || newCard == 0)
        return;
    // Table seat 0's cards are every fourth of the deal record.
    auto& cards = m_Data.m_StartPai.cards;
    // Visits indices 0, SEATS, 2*SEATS and so on, and replaces only the first match, so a second
    // equal card in seat 0's share stays as it was.
    for (size_t i = 0; i < cards.size(); i += CClientData::SEATS) {
        if (cards[i] == oldCard) {
            cards[i] = newCard;
            break;
        }
    }
    // NewRound and StartDeal must run after the record is edited, so that m_Hands holds the new
    // deal before the search below.
    m_Table.NewRound();
    m_Table.StartDeal(false);
    const CClientData::CardRow& hand = m_Data.m_Hands[0];
    // Selects the first slot of row 0 that holds the received card; if the deal does not contain
    // it, nothing is selected.
    for (size_t slot = 0; slot < hand.size(); ++slot) {
        if (hand[slot] == newCard) {
            m_Data.m_Selected[0][slot] = 1;
            break;
        }
    }
    // The buttons are refreshed last, after the selection has been set.
    m_Table.UpdateButtons();
}

void CPropCommands::OnPropCount(const Json::Value& command)
{
    for (const PropName& prop : Props) {
        for (const char* suffix : {"_gift", "_buy"}) {
            const std::string key = std::string(prop.key) + suffix;
            // Only members present in the command are stored, so an absent key keeps its earlier
            // value in m_PropCounts.
            if (qnp::JsonMember(command, key.c_str()).isNull())
                continue;
            StoreField(m_Players.m_PropCounts[key], CommandInteger(command, key.c_str()));
        }
    }

    AppendText(SummaryGreen, L"\n道具剩余次数\n", false);
    // A key never stored counts as 0.
    const auto count = [this](const std::string& key) {
        const auto found = m_Players.m_PropCounts.find(key);
        return found == m_Players.m_PropCounts.end() ? 0 : found->second;
    };
    for (const PropName& prop : Props) {
        const int gift = count(std::string(prop.key) + "_gift");
        const int buy = count(std::string(prop.key) + "_buy");
        // A prop with neither count above zero gets no summary line; for example, gift 0 and buy
        // -1 is skipped.
        if (gift <= 0 && buy <= 0)
            continue;
        AppendText(SummaryGreen, prop.shown, false);
        AppendText(SummaryGreen, L": ", false);
        // Summed in 64 bits: two large counts do not overflow.
        std::wstring total = FormatStringW(L"%I64d", int64_t{gift} + buy);
        if (gift > 0)
            total += FormatStringW(L" (赠送%d次)", gift);
        AppendText(CountBlue, total, true);
        AppendText(Black, L"\n", false);
    }
}

void CPropCommands::OnPaiAnalysis(const Json::Value& command)
{
    const std::string analysis = qnp::JsonString(command, "data");
    AppendText(Black, Utf8ToWide("analyse = [" + analysis + "]\n"), false);
    m_Data.m_PaiAnalysis = analysis;
    m_Table.ApplyPaiAnalysis();
    // The table is handed the error marker by ApplyPaiAnalysis before it is cleared, so afterwards
    // the stored analysis is empty.
    if (m_Data.m_PaiAnalysis == AnalysisError)
        m_Data.m_PaiAnalysis.clear();
}

void CPropCommands::AppendText(uint32_t colour, const std::wstring& text, bool bold)
{
    // Writes to whichever chat box the table reports as active at the moment of the call, with the
    // three trailing flags off.
    m_Lobby.AppendRichText(m_Table.ActiveChatBox(), colour, text, bold, false, false, false);
}
