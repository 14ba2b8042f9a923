#pragma once
// The card table's scene build and teardown (TFormMainFrame::CreateScene and
// TFormMainFrame::DestroyScene): the engine as a child window of panelLeft
// with the table's frame, render and window procedures installed, the card
// sheets and the 58-sprite table, the window tree of 494 windows with their
// widgets and the 34 buttons, the result font, the sound effects; and their
// release.
//
// Everything made here is held by the drawing data (CHgeData, owned by the
// main window): the tree through its root, sprites and fonts by value, the
// engine's textures and effects by handle. The scene is built once and torn
// down once; a second teardown does nothing.
//
// UI thread only.

#include "client/table/CTableContext.h"

#include <string>

class CHgeWindow;
class ITableServices;

class CTableScene {
public:
    static constexpr int RootKind = 1;
    static constexpr int ButtonKind = 2;
    static constexpr int HandCardKind = 3;
    static constexpr int PlayedCardKind = 4;
    static constexpr int PreviousTrickKind = 5;
    static constexpr int DealCardKind = 6;
    static constexpr int BackgroundMessageKind = 11;
    static constexpr int WindowCount = 494;

    static constexpr const wchar_t* BackgroundImage = L"backgrounds\\bg.png";

    // table receives the engine's frame and render calls, the engine
    // window's messages and the first UpdateButtons.
    CTableScene(CTableContext& context, ITableServices& table);
    ~CTableScene();
    CTableScene(const CTableScene&) = delete;
    CTableScene& operator=(const CTableScene&) = delete;

    // 0 when the scene stands, 1 when the engine cannot start (logged with
    // the engine's reason; the engine interface stays in the drawing data and
    // nothing else is made). An empty log file leaves the engine's log off.
    int CreateScene(const std::wstring& logFile);
    // Frees the window tree, the sprites, the card textures, the effects and
    // the fonts, shuts the engine down and releases it, and clears every
    // pointer of the drawing data that named them. Nothing without an engine.
    void DestroyScene();

    bool HasScene() const;

private:
    void BuildWindowTree();
    void BuildCardWindows(CHgeWindow* desktop);
    void BuildButtons(CHgeWindow* parent, bool onDesktop);
    void BuildBars(CHgeWindow* root);
    void LoadCardSprites();
    void LoadEffects();
    std::wstring Image(const wchar_t* name) const;
    std::wstring Sound(const std::wstring& name) const;

    CTableContext& m_Context;
    ITableServices& m_Table;
    // The engine window's procedure before the table's; the table's passes
    // every message on to it.
    WindowProcedure m_EngineProcedure;
};
