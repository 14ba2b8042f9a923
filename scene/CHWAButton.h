#pragma once

#include <array>
#include <memory>
#include <string>

#include "scene/CHWAPicture.h"
#include "scene/CSceneImage.h"
#include "scene/ITipText.h"

// Posted to the engine's child window when a button is clicked:
// wParam 0 for a mouse click, 1 for a press from code (CHWAButton::Click);
// lParam the button window's reference (CHgeWindow::GetReference), which the
// receiver resolves with CHgeWindow::FromReference and drops when stale.
// Only the engine's child window receives this number with this meaning.
constexpr UINT WM_HWA_BUTTON_CLICK = WM_USER + 1110;

// The table's image button: four state images, a press-and-release click
// posted as WM_HWA_BUTTON_CLICK, a hover tip that fades in and out, and an
// optional small icon. It lives in a window of CHgeWindow::ButtonKind and
// draws in mode 7 (its image at the window's position, at its own size times
// the effective scale).
//
// The button needs its owner and engine (it is attached) before LoadImages,
// SetTip and SetIcon.
class CHWAButton : public CHWAPicture {
public:
    enum State { Normal = 0, Focus = 1, Pushed = 2, Disabled = 3 };

    // Where the tip stands; any other value centres it on the button.
    enum TipPosition {
        AboveRightAligned = 1,
        AboveCentred = 2,
        AboveLeftAligned = 3,
        LeftOf = 4,
        RightOf = 5,
        BelowRightAligned = 6,
        BelowCentred = 7,
        BelowLeftAligned = 8,
    };

    CHWAButton();
    ~CHWAButton() override;

    // The window's behaviour as a button; null when it is none.
    static CHWAButton* FromWindow(CHgeWindow* window);

    // Draw mode 7; frees the state images and the icon; clears pressed.
    void FreeImages();
    // The longest state path: longer ones are cut to this many characters.
    static constexpr size_t MaximumPathLength = 4095;

    // Empty paths load nothing. The window takes the normal image's size.
    void LoadImages(const std::wstring& normal, const std::wstring& focus, const std::wstring& pushed,
                    const std::wstring& disabled);

    // The tip is laid out in "宋体" at max(size, 16) pixels, antialiased from
    // 24 pixels; an empty text shows no tip.
    void SetTip(const std::wstring& text, int size, DWORD color);
    std::wstring GetTip() const { return m_Tip; }
    void SetTipPosition(int position) { m_TipPosition = position; }
    int GetTipPosition() const { return m_TipPosition; }
    int GetTipAlpha() const { return m_TipAlpha; }
    // The object that lays out and draws the tip text; without one the tip
    // fades but draws nothing. Takes ownership.
    void SetTipText(std::unique_ptr<ITipText> tipText);

    // Loads the icon drawn at (x, y) in the button's unscaled units while
    // shown; an empty path or a failed load leaves no icon.
    void SetIcon(const std::wstring& path, int x, int y);
    void ShowIcon(bool show) { m_IconShown = show; }
    bool IsIconShown() const { return m_IconShown; }

    bool IsPressed() const { return m_Pressed; }
    // A press from code: posts the click (wParam 1) when the window is
    // enabled; clears pressed in any case.
    void Click();
    // Clears the pressed flag of every button in the owner's tree.
    void ReleaseAll();

    void OnMouseLeave() override;
    bool OnLButtonDown(int x, int y) override;
    bool OnLButtonUp(int x, int y) override;
    void Update(float dt) override;
    void Render() override;
    // The tip fades in or out.
    bool IsAnimating() const override;

private:
    HWND EngineWindow() const;
    void PostClick(WPARAM source);
    State ShownState() const;
    void RenderIcon();
    void RenderTip();

    std::array<CSceneImage, 4> m_StateImages;  // by State; each a texture with a sprite over it
    bool m_Pressed = false;
    std::unique_ptr<ITipText> m_TipText;
    std::wstring m_Tip;
    int m_TipPosition = BelowCentred;
    int m_TipAlpha = 0;
    CSceneImage m_Icon;
    bool m_IconShown = false;
    int m_IconX = 0;
    int m_IconY = 0;
};
