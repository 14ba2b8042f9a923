/*
 * Implements the scene's window tree. Each node links itself to its parent and enters a
 * process-wide reference table. It derives screen geometry by walking up through its parents'
 * positions and scales. Update runs queued motion steps, which interpolate position, size and
 * alpha over time, before the behaviour and the children. Pointer moves descend from the root to
 * find the topmost node under the point and store it as the shared hovered node. Button events
 * then rise from that node through its parents.
 */
#include "scene/CHgeWindow.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/hge/hge.h"
#include "scene/CHgeWindowAction.h"

HGE* CHgeWindow::s_Engine = nullptr;
CHgeWindow* CHgeWindow::s_HoverWindow = nullptr;

namespace {

// Live nodes by reference. References count up from 1 and are never reused,
// so a message naming a destroyed node finds nothing, even when a new node
// took its address.
std::unordered_map<LPARAM, CHgeWindow*>& LiveWindows()
{
    // A function-local static is built on first use.
    static std::unordered_map<LPARAM, CHgeWindow*> windows;
    return windows;
}

LPARAM NextReference()
{
    // Starts at 0, so the first reference is 1.
    static LPARAM next = 0;
    return ++next;
}

int RoundedScreen(float screen)
{
    // Adds 0.5 and truncates, so 2.5 becomes 3 and 2.4 becomes 2.
    return static_cast<int>(screen + 0.5f);
}

}  // namespace

CHgeWindow::CHgeWindow(CHgeWindowAction* action, CHgeWindow* parent, const std::wstring& name, int id, int tag,
                       HGE* engine)
    : m_Parent(parent), m_Name(name), m_Id(id), m_Tag(tag), m_Reference(NextReference())
{
    // Only a non-null engine replaces the shared one, so later nodes may pass null.
    if (engine)
        s_Engine = engine;
    if (m_Parent)
        m_Parent->m_Children.push_back(this);
    LiveWindows()[m_Reference] = this;
    SetAction(action);
}

CHgeWindow::~CHgeWindow()
{
    // Each child removes itself from m_Children, so walk a copy.
    const CHgeWindowList children = m_Children;
    // Children go first; each erases itself from m_Children through its m_Parent.
    for (CHgeWindow* child : children)
        delete child;
    if (m_Action) {
        m_Action->OnDetach();
        m_Action.reset();
    }
    // Clearing the hovered pointer keeps later events from reaching a destroyed node.
    if (s_HoverWindow == this)
        s_HoverWindow = nullptr;
    LiveWindows().erase(m_Reference);
    if (m_Parent) {
        CHgeWindowList& siblings = m_Parent->m_Children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

CHgeWindow* CHgeWindow::FromReference(LPARAM reference)
{
    const auto found = LiveWindows().find(reference);
    return found == LiveWindows().end() ? nullptr : found->second;
}

void CHgeWindow::SetAction(CHgeWindowAction* action)
{
    if (m_Action) {
        m_Action->OnDetach();
        m_Action.reset();
    }
    m_Action.reset(action);
    if (m_Action) {
        // The engine and owner are set before OnAttach so the behaviour can use them there.
        m_Action->m_Engine = s_Engine;
        m_Action->m_Owner = this;
        m_Action->OnAttach();
    }
}

void CHgeWindow::SetPos(float x, float y)
{
    m_X = x;
    m_Y = y;
}

void CHgeWindow::SetRect(float x, float y, float width, float height)
{
    SetPos(x, y);
    m_Width = width;
    m_Height = height;
}

CHgeWindow* CHgeWindow::GetRoot()
{
    CHgeWindow* node = this;
    while (node->m_Parent)
        node = node->m_Parent;
    return node;
}

void CHgeWindow::FindById(int kind, CHgeWindowList& list)
{
    if (m_Id == kind)
        list.push_back(this);
    for (CHgeWindow* child : m_Children)
        child->FindById(kind, list);
}

float CHgeWindow::ParentScale() const
{
    return m_Parent ? m_Parent->GetScale() : 1.0f;
}

float CHgeWindow::GetScale() const
{
    const float parentScale = ParentScale();
    // For example, an own scale of 0 with a parent scale of 2 gives 2, and 0.5 gives 1. A minimum
    // scale of 1.5 would raise either result to 1.5.
    const float scale = m_Scale != 0 ? m_Scale * parentScale : parentScale;
    return scale < m_MinScale ? m_MinScale : scale;
}

float CHgeWindow::ToScreenX(float x) const
{
    // For example, with the parent at screen x 100 and parent scale 2, x 10 lies at 120.
    return (m_Parent ? m_Parent->GetScreenX() : 0.0f) + x * ParentScale();
}

float CHgeWindow::ToScreenY(float y) const
{
    return (m_Parent ? m_Parent->GetScreenY() : 0.0f) + y * ParentScale();
}

float CHgeWindow::GetScreenX() const
{
    return ToScreenX(m_X);
}

float CHgeWindow::GetScreenY() const
{
    return ToScreenY(m_Y);
}

float CHgeWindow::GetScreenWidth() const
{
    return m_Width * GetScale();
}

float CHgeWindow::GetScreenHeight() const
{
    return m_Height * GetScale();
}

float CHgeWindow::GetScreenRight() const
{
    return GetScreenX() + GetScreenWidth();
}

float CHgeWindow::GetScreenBottom() const
{
    return GetScreenY() + GetScreenHeight();
}

bool CHgeWindow::HitTest(int px, int py) const
{
    const float x = static_cast<float>(px);
    const float y = static_cast<float>(py);
    // Right and bottom edges are excluded, so adjacent nodes never both contain a point.
    return GetScreenX() <= x && x < GetScreenRight() && GetScreenY() <= y && y < GetScreenBottom();
}

SceneRect CHgeWindow::GetRect() const
{
    return SceneRect{static_cast<int>(m_X), static_cast<int>(m_Y), static_cast<int>(m_X + m_Width),
                     static_cast<int>(m_Y + m_Height)};
}

void CHgeWindow::CenterInParent()
{
    int width = 0;
    int height = 0;
    if (m_Parent) {
        width = static_cast<int>(m_Parent->m_Width);
        height = static_cast<int>(m_Parent->m_Height);
    } else if (s_Engine && !GetEngineWindowSize(s_Engine->System_GetState(HGE_HWND), &width, &height)) {
        width = height = 0;
    }
    if (width <= 0 || height <= 0)
        return;
    // For example, a node 100 wide in a parent 300 wide gets x 100.
    m_X = (width - m_Width) * 0.5f;
    m_Y = (height - m_Height) * 0.5f;
}

void CHgeWindow::SetDefaultCursor(HCURSOR cursor)
{
    // Existing cursors are kept, but the walk still reaches their children.
    if (!m_Cursor)
        m_Cursor = cursor;
    for (CHgeWindow* child : m_Children)
        child->SetDefaultCursor(cursor);
}

void CHgeWindow::AddAction(float time, float x, float y, float width, float height, int alpha)
{
    CHgeAction action;
    action.m_X = x;
    action.m_Y = y;
    action.m_Width = width;
    action.m_Height = height;
    action.m_Time = time;
    action.m_Alpha = alpha;
    action.m_InUse = true;
    m_ActionQueue.push_back(action);
}

void CHgeWindow::FinishActions(bool jump)
{
    if (!jump) {
        m_ActionQueue.clear();
        m_CurrentAction = CHgeAction{};
        return;
    }
    if (!m_ActionQueue.empty())
        m_CurrentAction = m_ActionQueue.back();
    m_ActionQueue.clear();
    // A dt longer than the remaining time makes StepMotion cap the fraction and land every value
    // exactly.
    StepMotion(std::fabs(m_CurrentAction.m_Time) + 1);
}

void CHgeWindow::FadeIn(float time)
{
    FinishActions(true);
    // Alpha starts at 0, so the queued step interpolates from 0 to 255.
    m_Alpha = 0;
    AddAction(time, CHgeAction::KeepPosition, CHgeAction::KeepPosition, -1, -1, 255);
}

void CHgeWindow::MoveByStep(const CHgeAction& step, float fraction, bool land)
{
    // The fraction is dt over the time left, which gives linear motion. For example, going from 0
    // to 100 in 1 s at dt 0.25 gives 25, then 0.25/0.75 of the remaining 75 gives 50.
    const auto move = [fraction, land](float& value, float target) {
        value = land ? target : value + (target - value) * fraction;
    };
    if (!step.KeepsX())
        move(m_X, step.m_X);
    if (!step.KeepsY())
        move(m_Y, step.m_Y);
    if (!step.KeepsWidth())
        move(m_Width, step.m_Width);
    if (!step.KeepsHeight())
        move(m_Height, step.m_Height);
    if (!step.KeepsAlpha())
        m_Alpha = land ? step.m_Alpha : static_cast<int>(m_Alpha + (step.m_Alpha - m_Alpha) * fraction);
}

void CHgeWindow::StepMotion(float dt)
{
    CHgeAction& step = m_CurrentAction;
    if (step.m_Time > 0) {
        // A frame longer than the time left ends the step below, which sets
        // every value exactly; capping the fraction keeps the intermediate
        // alpha inside the int range.
        if (step.m_InUse)
            MoveByStep(step, std::min(dt / step.m_Time, 1.0f), false);
        step.m_Time -= dt;
        if (step.m_Time <= 0 && step.m_InUse)
            MoveByStep(step, 1.0f, true);
    } else if (!m_ActionQueue.empty()) {
        // When the current step is over, the next one starts and receives this frame's whole dt.
        m_CurrentAction = m_ActionQueue.front();
        m_ActionQueue.erase(m_ActionQueue.begin());
        StepMotion(dt);
    }
}

void CHgeWindow::Update(float dt)
{
    if (dt <= 0)
        return;
    StepMotion(dt);
    // The behaviour updates after the motion, so it sees this frame's values.
    if (m_Action)
        m_Action->Update(dt);
    // A behaviour may add children while updating; index the live list.
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->Update(dt);
}

void CHgeWindow::Render()
{
    if (!m_Visible)
        return;
    if (m_Action)
        m_Action->Render();
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->Render();
}

bool CHgeWindow::IsAnimating() const
{
    if (m_CurrentAction.m_Time > 0 || !m_ActionQueue.empty())
        return true;
    if (m_Action && m_Action->IsAnimating())
        return true;
    for (const auto& child : m_Children) {
        if (child->IsAnimating())
            return true;
    }
    return false;
}

int CHgeWindow::RelativeX(int px) const
{
    // For example, a screen x of 10.6 rounds to 11, so px 20 gives 9.
    return px - RoundedScreen(GetScreenX());
}

int CHgeWindow::RelativeY(int py) const
{
    return py - RoundedScreen(GetScreenY());
}

void CHgeWindow::LeaveHover()
{
    CHgeWindow* left = s_HoverWindow;
    // The pointer is cleared before OnMouseLeave, so the behaviour already sees no hovered node.
    s_HoverWindow = nullptr;
    if (left && left->m_Action)
        left->m_Action->OnMouseLeave();
}

CHgeWindow* CHgeWindow::OnMouseMove(int px, int py)
{
    // A miss here skips the whole subtree, including children reaching outside this node.
    if (!m_Visible || !m_Enabled || !HitTest(px, py))
        return nullptr;
    // Children are tried last-drawn first, so the one on top wins.
    for (auto child = m_Children.rbegin(); child != m_Children.rend(); ++child) {
        if (CHgeWindow* hit = (*child)->OnMouseMove(px, py))
            return hit;
    }
    // Enter and leave fire only when the hovered node changes, leave before enter.
    if (s_HoverWindow != this) {
        if (s_HoverWindow && s_HoverWindow->m_Action)
            s_HoverWindow->m_Action->OnMouseLeave();
        s_HoverWindow = this;
        if (m_Action)
            m_Action->OnMouseEnter();
    }
    if (m_Action)
        m_Action->OnMouseMove(RelativeX(px), RelativeY(py));
    if (m_Cursor)
        ::SetCursor(m_Cursor);
    return this;
}

CHgeWindow* CHgeWindow::OfferButtonEvent(ButtonEvent event, int px, int py)
{
    // Starts at the hovered node regardless of the point. Nodes without a behaviour pass the event
    // on, and each behaviour gets coordinates relative to its own node.
    for (CHgeWindow* node = s_HoverWindow; node; node = node->m_Parent) {
        CHgeWindowAction* action = node->m_Action.get();
        if (!action)
            continue;
        const int x = node->RelativeX(px);
        const int y = node->RelativeY(py);
        bool taken = false;
        switch (event) {
        case ButtonEvent::Down: taken = action->OnLButtonDown(x, y); break;
        case ButtonEvent::Up: taken = action->OnLButtonUp(x, y); break;
        case ButtonEvent::DoubleClick: taken = action->OnLButtonDblClk(x, y); break;
        }
        if (taken)
            return node;
    }
    return nullptr;
}

CHgeWindow* CHgeWindow::OnLButtonDown(int px, int py)
{
    return OfferButtonEvent(ButtonEvent::Down, px, py);
}

CHgeWindow* CHgeWindow::OnLButtonUp(int px, int py)
{
    return OfferButtonEvent(ButtonEvent::Up, px, py);
}

CHgeWindow* CHgeWindow::OnLButtonDblClk(int px, int py)
{
    return OfferButtonEvent(ButtonEvent::DoubleClick, px, py);
}
