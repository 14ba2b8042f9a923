#pragma once
// The start and end of games on the table (TFormMainFrame::NewRound,
// BeginGame, EndGame) and the send path of the table's game messages (the
// main window's one route, SendGameMessage: offline to SendToLocalGame, the
// local rules engine; online to the game connection).
//
// BeginGame applies the server's (or the engine's) echo of a start by its
// option: 9 ends the running challenge; 1 and 2 start a challenge paid with
// points or energy; the placement status id (or it plus 1, when the placement
// energy was charged) starts the placement match. Options compare as low
// bytes, since the start carries one byte.
//
// UI thread only.

#include "client/table/CTableContext.h"

#include "qnp/messages_game.h"
#include "qnp/protocolbase.h"

#include <string>

class CTableServices;

class CTableGameFlow {
public:
    static constexpr uint8_t ResignOption = 9;
    static constexpr uint8_t ChallengeWithPoints = 1;
    static constexpr uint8_t ChallengeWithEnergy = 2;
    // The background lines of a new offline hand, one chosen at random.
    static constexpr const wchar_t* OfflineLines[3] = {L"想挑战更高的智能？登录网络版试试吧！",
                                                      L"za人机挑战赛，奖品多多，等你来拿！",
                                                      L"打za赢手机，快来参加每月一场的人机挑战赛！"};

    CTableGameFlow(CTableContext& context, CTableServices& table);

    void NewRound();
    void BeginGame(const qnp::CGameClientStart& start);
    void EndGame();
    // 13503 to CKavrelLogic::OnClientStart, 14202 to CKavrelLogic::OnOutPai;
    // false for any other message and for a play the engine refuses.
    bool SendToLocalGame(qnp::IProtocol* message);
    bool SendGameMsg(qnp::IProtocol* message);

private:
    CTableContext& m_Context;
    CTableServices& m_Table;
};

// GetLevelInfo for a level number of the game data; a number outside 0..255
// or a missing row reads as zeros.
qnp::CGameKavrelSingleLevel LevelRow(const class CPlayerList& players, int64_t level);
