#pragma once
// A card table for whole online hands end to end: it keeps the hands the
// server tells it, records the deal, what it sent and every play the server
// relayed (seats turned back into table seats), and plays the own seat's
// turns by a script: the lowest single when it must lead; with following on,
// after a single the lowest single of a higher rank, else a pass. A refused
// pass is answered with the lowest single, a refused single with a pass.

#include "client/kavrel/TFormMainFrame.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "qnp/messages_game.h"
#include "ScriptPlay.h"
#include "rules/card_codes.h"
#include "server/saved_game_record.h"
#include "tests/client/support/CRecordingTableServices.h"

#include <QTimer>

#include <vector>

class CScriptTable : public CRecordingTableServices {
public:
    explicit CScriptTable(bool followSingles = false) : m_FollowSingles(followSingles) {}

    void Attach(TFormMainFrame& form) { m_Form = &form; }

    void StartDeal(bool animated) override
    {
        CRecordingTableServices::StartDeal(animated);
        CClientData& data = *m_Form->GetClientData();
        const CPlayerList& players = *m_Form->GetPlayerList();
        for (auto& row : data.m_Hands)
            row.fill(0);
        for (size_t i = 0; i < data.m_StartPai.cards.size(); ++i) {
            const int view = players.SeatToView(static_cast<int>(i % 4));
            data.m_Hands[view][i / 4] = data.m_StartPai.cards[i];
        }
        m_Deal = data.m_StartPai;
        m_Dealt = data.m_Hands[0];
        data.m_GameState = 2;
        m_LastPlayer = -1;
        m_LastCards = qnp::CPaiOutPai{};
        m_Attempt = Attempt::None;
        // The deal ends with the first seat's turn, as the table's deal does.
        SetTurn(players.SeatToView(data.m_StartPai.firstSeat));
    }

    void ApplyPlay(const qnp::CPaiOutPai& play, bool fromServer) override
    {
        CRecordingTableServices::ApplyPlay(play, fromServer);
        CClientData& data = *m_Form->GetClientData();
        if (fromServer) {
            SavedGamePlay relayed;
            relayed.seat = static_cast<uint8_t>(m_Form->GetPlayerList()->ViewToSeat(play.seat));
            relayed.cards.assign(play.cards.begin(), play.cards.begin() + play.count);
            m_Relayed.push_back(relayed);
        }
        if (play.seat == 0) {
            m_Attempt = Attempt::None;
            if (play.count > 0) {
                RemoveCards(data.m_Hands[0].data(), CClientData::SEAT_CARDS, play.cards.data(), play.count);
                CompactCards(data.m_Hands[0].data(), CClientData::SEAT_CARDS);
            }
        }
        if (play.count > 0) {
            m_LastPlayer = play.seat;
            m_LastCards = play;
        }
        if (play.nextSeat >= 0)
            SetTurn(play.nextSeat);
    }

    void SetTurn(int viewSeat) override
    {
        CRecordingTableServices::SetTurn(viewSeat);
        m_Form->GetClientData()->m_TurnSeat = viewSeat;
        if (viewSeat == 0)
            QTimer::singleShot(0, [this] { PlayOwnTurn(); });
    }

    void EndGame() override
    {
        CRecordingTableServices::EndGame();
        m_Form->GetClientData()->m_GameState = 0;
    }

    qnp::CGameKavrelStartPai m_Deal;
    CClientData::CardRow m_Dealt{};
    std::vector<qnp::CPaiOutPai> m_Sent;
    std::vector<SavedGamePlay> m_Relayed;
    int m_Refusals = 0;

private:
    enum class Attempt { None, Pass, Cards };

    // A refusal gives the turn back with the own play still unrelayed.
    void PlayOwnTurn()
    {
        CClientData& data = *m_Form->GetClientData();
        // A watched seat's turn is not the window's to play, as at the real table.
        if (data.m_GameState != 2 || data.m_TurnSeat != 0 || m_Form->GetPlayerList()->m_MasterUid != 0)
            return;
        qnp::CPaiOutPai play;
        play.seat = static_cast<int16_t>(m_Form->GetPlayerList()->m_Seat);
        play.nextSeat = -1;
        const Attempt refused = m_Attempt;
        if (refused != Attempt::None)
            ++m_Refusals;
        const bool mustLead = m_LastPlayer < 0 || m_LastPlayer == 0 || refused == Attempt::Pass;
        const bool followSingle = m_FollowSingles && refused != Attempt::Cards && m_LastCards.count == 1;
        const uint8_t chosen = ScriptCard(data.m_Hands[0], mustLead, followSingle ? m_LastCards.cards[0] : 0);
        if (mustLead && chosen == 0)
            return;
        if (chosen != 0) {
            play.count = 1;
            play.cards[0] = chosen;
        }
        m_Attempt = chosen != 0 ? Attempt::Cards : Attempt::Pass;
        data.m_TurnSeat = -1;
        m_Sent.push_back(play);
        m_Form->SendGameMsg(&play);
    }

    const bool m_FollowSingles;
    TFormMainFrame* m_Form = nullptr;
    int m_LastPlayer = -1;  // view seat of the last play with cards this trick
    qnp::CPaiOutPai m_LastCards;
    Attempt m_Attempt = Attempt::None;
};
