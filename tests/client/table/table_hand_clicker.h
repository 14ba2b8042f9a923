#pragma once
// Plays the own seat of the real main window's card table by clicks, as a
// person would: left clicks through the engine widget on a button or on the
// visible part of an own hand card, and the first play the rules propose
// against the play on the table.

#include "client/kavrel/TFormMainFrame.h"
#include "client/main/CClientData.h"
#include "client/table/CTableServices.h"
#include "platform/hge/enginewindow.h"
#include "rules/play_proposals.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"
#include "tests/client/kavrel/main_window_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <vector>

class CTableClicker {
public:
    CTableClicker(CHgeData& hge, CClientData& data, CTableServices& table) : m_Hge(hge), m_Data(data), m_Table(table)
    {
    }

    // A left click at a place of the engine window, as the mouse makes it.
    bool Click(QPointF place)
    {
        QWidget* widget = GetWindowWidget(m_Hge.m_Engine->System_GetState(HGE_HWND));
        if (!widget)
            return false;
        const QPointF global = widget->mapToGlobal(place);
        QMouseEvent move(QEvent::MouseMove, place, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QMouseEvent press(QEvent::MouseButtonPress, place, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, place, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
        QApplication::processEvents();
        return true;
    }
    bool ClickWindow(const CHgeWindow* window)
    {
        return Click(QPointF(window->GetScreenX() + window->GetScreenWidth() / 2,
                             window->GetScreenY() + window->GetScreenHeight() / 2));
    }
    // The own hand card of slot: a point of its face that the next card does
    // not cover, in its upper part (a raised card stands above its row).
    bool ClickHandCard(int slot)
    {
        const CHgeWindow* card = m_Hge.m_HandCards[0][slot];
        return Click(QPointF(card->GetScreenX() + 4 * card->GetScale(), card->GetScreenY() + 90 * card->GetScale()));
    }
    bool OwnTurn() const
    {
        return m_Data.m_GameState == 2 && m_Data.m_TurnSeat == 0 && m_Hge.m_Buttons[CHgeData::ButtonOut]->IsVisible();
    }
    // The slots of the own hand for the first play the rules propose against
    // the play on the table; empty when none beats it.
    std::vector<int> ProposedSlots() const
    {
        uint8_t toBeatCards[27] = {};
        const int toBeatCount = m_Table.GetPlayToBeat(toBeatCards);
        RankCounts handCounts{}, beatCounts{};
        const CClientData::CardRow& own = m_Data.m_Hands[0];
        const int handCount = CountCards(own.data(), 27);
        CountRanks(own.data(), handCount, handCounts.data());
        CountRanks(toBeatCards, toBeatCount, beatCounts.data());
        std::vector<PlayProposal> proposals;
        ProposeBeats(handCounts, beatCounts, proposals);
        if (proposals.empty())
            return {};
        uint8_t ranks[27] = {};
        const int count = RankIndexesOf(proposals.front(), ranks);
        std::vector<int> cardSlots;
        for (int i = 0; i < count; ++i) {
            for (int slot = 0; slot < handCount; ++slot) {
                if (CardToRankIndex(own[slot]) == ranks[i] &&
                    std::find(cardSlots.begin(), cardSlots.end(), slot) == cardSlots.end()) {
                    cardSlots.push_back(slot);
                    break;
                }
            }
        }
        return cardSlots;
    }
    std::vector<int> SelectedSlots() const
    {
        std::vector<int> selected;
        for (int slot = 0; slot < 27; ++slot) {
            if (m_Data.m_Selected[0][slot])
                selected.push_back(slot);
        }
        return selected;
    }

private:
    CHgeData& m_Hge;
    CClientData& m_Data;
    CTableServices& m_Table;
};
