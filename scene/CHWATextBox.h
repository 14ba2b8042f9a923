#pragma once

#include <memory>
#include <string>

#include "scene/CHgeFont.h"
#include "scene/CHgeWindowAction.h"
#include "scene/SceneSize.h"

// Plain text over one CHgeFont, placed by its alignment: left at the
// window's top-left corner, centred in the window, or right-aligned at its
// top. The position is taken in the parent's units, so the box belongs
// directly under an unscaled parent at the origin.
//
// SetText appends: without Clear the new text is a further segment.
class CHWATextBox : public CHgeWindowAction {
public:
    CHWATextBox();
    ~CHWATextBox() override;

    // The window's behaviour as a text box; null when it is none.
    static CHWATextBox* FromWindow(CHgeWindow* window);

    // Makes the layout with the engine.
    void OnAttach() override;
    // Appends text as a segment; returns CHgeFont::AddText's result (0, 0
    // before the box is attached).
    SceneSize SetText(const std::wstring& text, DWORD color, int size, bool bold, bool italic, bool antialias,
                      const std::wstring& face);
    void Clear();
    // Everything appended since the last Clear.
    std::wstring GetText() const { return m_Text; }
    void SetAlign(int align);
    // The layout's top-left corner in the parent's units, and its size.
    ScenePoint GetTextPos() const;
    SceneSize GetTextSize() const;

    void Render() override;

private:
    std::unique_ptr<CHgeFont> m_Layout;  // made on attachment
    std::wstring m_Text;
};
