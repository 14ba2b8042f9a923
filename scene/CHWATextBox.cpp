/*
 * Attaches a text layout to a window and draws it at a point chosen by the layout's alignment.
 * OnAttach makes the layout; before that, SetText only records the text and the size and position
 * queries return zeros. Clear empties both the recorded text and the layout. Render gets the
 * corner from GetTextPos and passes the owner's alpha to the layout.
 */
#include "scene/CHWATextBox.h"

#include "scene/CHgeWindow.h"

CHWATextBox::CHWATextBox() = default;

CHWATextBox::~CHWATextBox() = default;

CHWATextBox* CHWATextBox::FromWindow(CHgeWindow* window)
{
    return window ? dynamic_cast<CHWATextBox*>(window->GetAction()) : nullptr;
}

void CHWATextBox::OnAttach()
{
    m_Layout = std::make_unique<CHgeFont>(m_Engine, 0, 0);
}

SceneSize CHWATextBox::SetText(const std::wstring& text, DWORD color, int size, bool bold, bool italic,
                               bool antialias, const std::wstring& face)
{
    // Appended even without a layout, so GetText can hold text the layout never received.
    m_Text += text;
    if (!m_Layout)
        return {};
    return m_Layout->AddText(text, color, size, bold, italic, antialias, face);
}

void CHWATextBox::Clear()
{
    m_Text.clear();
    if (m_Layout)
        m_Layout->Clear();
}

void CHWATextBox::SetAlign(int align)
{
    if (m_Layout)
        m_Layout->SetAlign(align);
}

SceneSize CHWATextBox::GetTextSize() const
{
    return m_Layout ? m_Layout->GetSize() : SceneSize{};
}

ScenePoint CHWATextBox::GetTextPos() const
{
    if (!m_Layout || !m_Owner)
        return {};
    const SceneSize text = m_Layout->GetSize();
    const int x = static_cast<int>(m_Owner->GetX());
    const int y = static_cast<int>(m_Owner->GetY());
    const int width = static_cast<int>(m_Owner->GetWidth());
    const int height = static_cast<int>(m_Owner->GetHeight());
    switch (m_Layout->GetAlign()) {
    // E.g. a 200x100 window at (10, 0) with 80x20 text gives (70, 40).
    case CHgeFont::AlignCentre: return {x + (width - text.width) / 2, y + (height - text.height) / 2};
    case CHgeFont::AlignRight: return {x + width - text.width, y};
    default: return {x, y};
    }
}

void CHWATextBox::Render()
{
    if (!m_Engine || !m_Owner || !m_Layout || !m_Owner->IsVisible() || m_Owner->GetAlpha() <= 0)
        return;
    const ScenePoint position = GetTextPos();
    m_Layout->Render(position.x, position.y, m_Owner->GetAlpha());
}
