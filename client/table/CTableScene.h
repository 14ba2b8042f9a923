#pragma once
// The card table's scene in the main window's left panel: the engine as a
// child window of the panel, the root window with the felt
// ("backgrounds\bg.png", stretched) and the background text over it.
//
// This is the table as far as it stands before its card windows, buttons and
// input exist: it builds, fits, draws and tears down the scene. The drawing
// data (CHgeData) belongs to the main window and outlives the scene.
//
// Thread affinity: UI thread.

#include "platform/core/win32.h"

#include <string>

class CHgeData;
class CHgeWindow;

class CTableScene {
public:
    static constexpr const wchar_t* BackgroundImage = L"backgrounds\\bg.png";
    static constexpr int RootKind = 1;
    static constexpr int BackgroundMessageKind = 11;

    // panelLeft names the window whose widget hosts the engine window;
    // imageFolder ends with a separator.
    CTableScene(CHgeData& data, HWND panelLeft, std::wstring imageFolder);
    ~CTableScene();
    CTableScene(const CTableScene&) = delete;
    CTableScene& operator=(const CTableScene&) = delete;

    // 0 when the scene stands, 1 when the engine cannot start (logged with
    // the engine's reason). An empty log file leaves the engine's log off.
    int CreateScene(const std::wstring& logFile);
    // Frees the window tree and the engine and clears their pointers in the
    // drawing data; a second call, or one without a scene, does nothing.
    void DestroyScene();
    // Fits the engine window and the root window to the panel, refills the
    // background text and draws one frame.
    void ResizeScene();
    // The engine's frame and render functions.
    bool FrameFunc();
    bool RenderFunc();
    // The background text box from the drawing data's table message (or the
    // fallback message when the table's is empty), refilled when it changed.
    void LayoutDesktopMessage();

    bool HasScene() const;

private:
    CHgeData& m_Data;
    const HWND m_PanelLeft;
    const std::wstring m_ImageFolder;
    CHgeWindow* m_MessageWindow = nullptr;  // in the tree the root owns
};
