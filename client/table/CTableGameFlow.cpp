/*
 * Starts and ends games on the table and sends the table's game messages. NewRound resets every
 * per-hand field and puts the table in the dealing state. BeginGame charges the player's stored
 * points or energy by the start's option, sets the local engine's computer levels and starts a new
 * round, except for the resign option. EndGame returns to idle and flushes the usage report. The
 * remaining two methods route one outgoing message to the local engine or through SendGameMessage.
 */
#include "client/table/CTableGameFlow.h"

#include "client/main/CClientData.h"
#include "client/main/ClientStateHelpers.h"
#include "client/main/CGameData.h"
#include "client/main/CPlayerList.h"
#include "client/main/CUsageRecord.h"
#include "client/main/LevelTables.h"
#include "client/table/CTableServices.h"
#include "client/table/GameStates.h"
#include "client/table/UsageReport.h"
#include "platform/net/IClientSocket.h"
#include "qnp/log.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"
#include "util/runtime_rand.h"

namespace {

constexpr int Seats = CClientData::SEATS;

// A writable reference into the own player's stored game items, so assignments and subtractions
// change the stored values directly.
int64_t& Item(CPlayerList& players, CGameData::StorageIndex index)
{
    return players.m_Self->m_GameData.m_Items[index];
}

}  // namespace

qnp::CGameKavrelSingleLevel LevelRow(const CPlayerList& players, int64_t level)
{
    // Levels above 255 or below 0 read as an all-zero row rather than being cut to a byte.
    if (level < 0 || level > 255)
        return {};
    return GetLevelInfo(players, static_cast<uint8_t>(level));
}

CTableGameFlow::CTableGameFlow(CTableContext& context, CTableServices& table) : m_Context(context), m_Table(table)
{
}

void CTableGameFlow::NewRound()
{
    CClientData& data = m_Context.clientData;
    CHgeData& hge = m_Context.hgeData;
    data.m_PaiAnalysis.clear();
    data.m_TimeoutCount = 0;
    data.m_HintResult[0] = 0;
    data.m_HintIndex = 0;
    data.m_PlayHistory.clear();
    data.m_CardCounterValue = 0;
    data.m_CardCounterRound = 0;
    data.m_CardCounterTime = 0;
    data.m_ZeroRound = 0;
    for (int seat = 0; seat < Seats; ++seat)
        data.m_Selected[seat].fill(0);
    data.m_PrevTrickShown = false;
    for (int seat = 0; seat < Seats; ++seat) {
        data.m_Hands[seat].fill(0);
        data.m_Played[seat].fill(0);
        data.m_PrevPlayed[seat].fill(0);
    }
    data.m_PendingPlay.nextSeat = 0;
    // The state turns to dealing here; FinishDeal sets it to playing once the hands are filled.
    data.m_GameState = GameDealing;
    data.m_PlaysThisHand = 0;
    if (hge.m_ResultBox)
        hge.m_ResultBox->SetVisible(false);
    if (hge.m_Welcome)
        m_Table.SetDesktopBGMsg(L"", L"", L"", 0, 0);
    if (!data.m_Online)
        m_Table.SetDesktopBGMsg(OfflineLines[WinRand() % 3], L"", L"", 0, 0);
}

void CTableGameFlow::BeginGame(const qnp::CGameClientStart& start)
{
    CClientData& data = m_Context.clientData;
    CPlayerList& players = m_Context.players;
    const qnp::CGameKavrelSingleLevel level = LevelRow(players, Item(players, CGameData::Dw));
    const uint8_t option = start.option;
    // Both ids are cut to one byte to compare with the one-byte option: a status id of 255 gives
    // 255 and a charged id of 0.
    const uint8_t statusId = static_cast<uint8_t>(data.m_Placement.m_StatusId & 0xFF);
    const uint8_t statusIdCharged = static_cast<uint8_t>((data.m_Placement.m_StatusId + 1) & 0xFF);
    // Resign clears both challenge scores and starts no new round, but the redeal and swap buttons
    // are still hidden below.
    if (option == ResignOption) {
        Item(players, CGameData::ChallengeSelf) = 0;
        Item(players, CGameData::ChallengeAdversary) = 0;
    } else {
        // Options 1 and 2 are tested first, so they count as challenges even when they equal the
        // placement ids.
        if (option == ChallengeWithPoints || option == ChallengeWithEnergy) {
            Item(players, CGameData::ChallengeAdversary) = level.challenge_jf_adversary;
            Item(players, CGameData::ChallengeSelf) = level.challenge_jf_self;
            if (option == ChallengeWithPoints)
                Item(players, CGameData::Jf) -= level.challenge_expense;
            else
                Item(players, CGameData::Energy) -= level.challenge_expense_energy;
        } else if (data.m_Placement.m_StatusId > 0 && (option == statusId || option == statusIdCharged)) {
            Item(players, CGameData::ChallengeSelf) = data.m_Placement.m_InitJf;
            Item(players, CGameData::ChallengeAdversary) = data.m_Placement.m_InitJf;
            if (option == statusIdCharged && option != statusId)
                Item(players, CGameData::Energy) -= data.m_Placement.m_PlacementEnergy;
        }
        // The levels depend on whether the player is in a challenge after the item changes above.
        if (players.IsInChallenge())
            data.m_LocalGame.SetAILevels(level.challenge_ai_adversary, level.challenge_ai_self, false);
        else
            data.m_LocalGame.SetAILevels(level.ai_adversary, level.ai_self, false);
        m_Table.NewRound();
    }
    m_Context.hgeData.m_ShowRedealButton = false;
    m_Context.hgeData.m_ShowSwapCardButton = false;
    m_Table.UpdateButtons();
}

void CTableGameFlow::EndGame()
{
    CClientData& data = m_Context.clientData;
    data.m_HintResult[0] = 0;
    data.m_HintIndex = 0;
    data.m_PlayLatency = 0;
    data.m_GameState = GameIdle;
    // The report goes out only when one is pending and the connection exists, but the counters are
    // reset either way.
    if (data.m_Usage.m_ReportPending != 0) {
        if (IClientSocket* game = data.m_GameSocket)
            game->SendJSON(0, BuildUsageReport(data.m_Usage));
        ResetUsageCounters(data.m_Usage);
    }
    m_Table.UpdateButtons();
}

bool CTableGameFlow::SendToLocalGame(qnp::IProtocol* message)
{
    CKavrelLogic& engine = m_Context.clientData.m_LocalGame;
    // A start is always accepted by the engine; a play returns the engine's own answer.
    if (auto* start = dynamic_cast<qnp::CGameClientStart*>(message)) {
        engine.OnClientStart(*start);
        return true;
    }
    if (auto* play = dynamic_cast<qnp::CPaiOutPai*>(message))
        return engine.OnOutPai(*play, false);
    return false;
}

bool CTableGameFlow::SendGameMsg(qnp::IProtocol* message)
{
    return SendGameMessage(m_Context.clientData, m_Table, message);
}
