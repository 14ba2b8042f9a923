#pragma once
// The card table's frame, render and input (TFormMainFrame::UpdateScene,
// RenderScene, UpdateTurnClock, HandleSceneMessage, the OnScene... gestures,
// OnSceneKeyDown, HitTestHandCard and the sound helpers PlayEffect,
// PlayBeepSound and PlayPrivateChatSound).
//
// The engine window's messages arrive through HandleSceneMessage, which the
// table's window procedure calls before passing every message on to the
// engine's own. The gestures on the own hand: a press toggles a card, a drag
// paints the pressed card's new state over the cards it crosses, a second
// quick click spreads a card's state over its equal neighbours; the right
// and middle buttons press "play" and "pass", the side buttons step through
// the hints; in a replay the arrow, Home and End keys run the replay
// buttons and five F12 presses in a row show the card record.
//
// Every entry point does nothing once the scene's root is gone (the close
// pumps messages after the teardown).
// UI thread only.

#include "client/table/CTableContext.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CTableServices;
class CTimeLed;

class CTableInput {
public:
    // Card position of a hand card under the pointer: seat * 100 + slot.
    static constexpr int NoCard = -1;

    CTableInput(CTableContext& context, CTableServices& table);

    bool UpdateScene();
    bool RenderScene();
    std::optional<uint32_t> NextSceneChangeIn() const;
    // Milliseconds from elapsed until the turn clock's bar looks different,
    // elapsed milliseconds into a turn of deadline (elapsed < deadline).
    static uint32_t TurnClockChangeIn(const CTimeLed& clock, uint32_t elapsed, uint32_t deadline);
    void UpdateTurnClock();
    // Always 0; handled is never set, so the engine sees every message too.
    int HandleSceneMessage(HWND window, UINT message, bool& handled, LPARAM lParam, WPARAM wParam);

    void OnSceneMouseMove(WPARAM keyFlags);
    void OnSceneLButtonDown(WPARAM keyFlags);
    void OnSceneLButtonUp(WPARAM keyFlags);
    void OnSceneLButtonDblClk(WPARAM keyFlags);
    void OnSceneRButtonDown(WPARAM keyFlags);
    void OnSceneMButtonDown(WPARAM keyFlags);
    void OnSceneXButtonDown(WPARAM keyFlags);
    void OnSceneKeyDown(WPARAM virtualKey, LPARAM keyData);
    // The own hand card under the pointer, NoCard when none.
    int HitTestHandCard() const;

    // The engine's channel; 0 (nothing played) with the sound off.
    uint32_t PlayEffect(uint32_t effect, int volume, int pan, float pitch, bool loop);
    void PlayBeepSound();
    void PlayPrivateChatSound();

    // An absolute http or https address with a host: the only links the
    // table opens.
    static bool IsWebLink(const std::wstring& link);

private:
    // Where the widgets the match panel places (the own line's bar and
    // buttons, the score bars, the tips) stand, and whether they show.
    std::vector<float> PanelWidgetPlaces() const;
    // Stores a pointer position that changed and runs the move for it.
    void TrackPointer(LPARAM lParam, WPARAM keyFlags);
    bool IsLeftButtonDown() const;
    void ClickButtonFromGesture(int buttonIndex, int gestureCounter, int buttonCounter);
    void Count(int counter, int step = 1);

    CTableContext& m_Context;
    CTableServices& m_Table;
    // The last frame's panel moved a widget the tree had already drawn.
    bool m_PanelMovedWidgets = false;
};
