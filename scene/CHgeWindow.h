#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/win32.h"
#include "platform/hge/enginewindow.h"
#include "scene/CHgeAction.h"

class HGE;
class CHgeWindow;
class CHgeWindowAction;

using CHgeWindowList = std::vector<CHgeWindow*>;

// An integer rectangle: left and top inclusive, right and bottom exclusive.
struct SceneRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A rectangular node of the scene's window tree. A node holds geometry,
// flags, a kind (id) and a tag for the tree's owner, an optional behaviour
// that draws it and answers input, and a queue of timed motion steps.
//
// Ownership: a node owns its children (created with `new` and this node as
// parent; a child removes itself from the list when destroyed) and its
// behaviour. The tree's owner destroys the root, which frees everything.
//
// Coordinates: x and y are relative to the parent's top-left corner in the
// parent's unscaled units; width and height are in the node's own unscaled
// units. Screen values are pixels of the engine's child window.
//
// Two values are shared by all nodes: the engine and the hovered node.
// Thread affinity: the user-interface thread that runs the engine's frame.
class CHgeWindow {
public:
    // Kind of the table's buttons; the button behaviour relies on it.
    static constexpr int ButtonKind = 2;

    CHgeWindow(CHgeWindowAction* action, CHgeWindow* parent, const std::wstring& name, int id, int tag,
               HGE* engine);
    ~CHgeWindow();
    CHgeWindow(const CHgeWindow&) = delete;
    CHgeWindow& operator=(const CHgeWindow&) = delete;

    // Takes ownership of action (may be null); the old behaviour is detached
    // and destroyed first.
    void SetAction(CHgeWindowAction* action);
    CHgeWindowAction* GetAction() const { return m_Action.get(); }

    CHgeWindow* GetParent() const { return m_Parent; }
    const CHgeWindowList& GetChildren() const { return m_Children; }
    const std::wstring& GetName() const { return m_Name; }
    int GetId() const { return m_Id; }
    int GetTag() const { return m_Tag; }
    bool IsVisible() const { return m_Visible; }
    bool IsEnabled() const { return m_Enabled; }
    int GetAlpha() const { return m_Alpha; }
    float GetX() const { return m_X; }
    float GetY() const { return m_Y; }
    float GetWidth() const { return m_Width; }
    float GetHeight() const { return m_Height; }
    float GetOwnScale() const { return m_Scale; }
    HCURSOR GetCursor() const { return m_Cursor; }
    int64_t GetUserData() const { return m_UserData; }

    void SetVisible(bool visible) { m_Visible = visible; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    void SetAlpha(int alpha) { m_Alpha = alpha; }
    void SetX(float x) { m_X = x; }
    void SetY(float y) { m_Y = y; }
    void SetPos(float x, float y);
    void SetWidth(float width) { m_Width = width; }
    void SetHeight(float height) { m_Height = height; }
    void SetRect(float x, float y, float width, float height);
    void SetScale(float scale) { m_Scale = scale; }
    void SetMinScale(float scale) { m_MinScale = scale; }
    void SetCursor(HCURSOR cursor) { m_Cursor = cursor; }
    void SetUserData(int64_t value) { m_UserData = value; }

    CHgeWindow* GetRoot();
    // Appends, in pre-order, every node of this subtree whose id is kind.
    void FindById(int kind, CHgeWindowList& list);

    // Effective scale: own scale times the parent's (the parent's alone when
    // the own scale is 0), at least the minimum scale. A root's parent counts
    // as 1.
    float GetScale() const;
    float GetScreenX() const;
    float GetScreenY() const;
    float GetScreenWidth() const;
    float GetScreenHeight() const;
    float GetScreenRight() const;
    float GetScreenBottom() const;
    // Where this node's left (top) edge would lie if its x (y) had that value.
    float ToScreenX(float x) const;
    float ToScreenY(float y) const;
    bool HitTest(int px, int py) const;
    // Parent-relative, unscaled, each side truncated.
    SceneRect GetRect() const;
    // Centres the node in its parent's (truncated) size or, for a root, in
    // the engine window's size; nothing when that size is not positive.
    void CenterInParent();
    // Every node of the subtree without a cursor takes this one.
    void SetDefaultCursor(HCURSOR cursor);

    // Queues a motion step; see CHgeAction for the keep marks.
    void AddAction(float time, float x, float y, float width, float height, int alpha);
    // jump false: drops every step, values stay. jump true: the last queued
    // step (or the current one) is applied at once; earlier targets are not.
    void FinishActions(bool jump);
    // Ends all steps (jumping), then fades alpha from 0 to 255 over time.
    void FadeIn(float time);

    // Runs the motion step, the behaviour's update and the children's, in
    // that order; nothing at all when dt <= 0. Hidden and disabled nodes are
    // updated too.
    void Update(float dt);
    // Draws the behaviour, then the children in order; nothing when hidden.
    void Render();
    // A motion step is running or queued here or below, or a behaviour of
    // the subtree animates (hidden nodes too: Update moves them as well).
    bool IsAnimating() const;

    // Pointer input in engine-window pixels, called on the root. The move
    // returns the deepest visible, enabled node under the point and makes it
    // the hovered node; the buttons offer the event to the hovered node and
    // then its parents until a behaviour takes it, and return that node.
    CHgeWindow* OnMouseMove(int px, int py);
    CHgeWindow* OnLButtonDown(int px, int py);
    CHgeWindow* OnLButtonUp(int px, int py);
    CHgeWindow* OnLButtonDblClk(int px, int py);

    static CHgeWindow* GetHoverWindow() { return s_HoverWindow; }
    // The pointer left the tree (it is outside the root, or the window lost
    // the focus): the hovered node's behaviour gets OnMouseLeave and no node
    // is hovered any more.
    static void LeaveHover();
    static HGE* GetEngine() { return s_Engine; }
    // The scene builder sets the shared engine (and clears it at tear-down).
    static void SetEngine(HGE* engine) { s_Engine = engine; }

    // A number naming this node that is never reused while the process runs;
    // posted messages carry it instead of the node's address.
    LPARAM GetReference() const { return m_Reference; }
    // The live node with that reference, or null when it has been destroyed
    // (or never existed).
    static CHgeWindow* FromReference(LPARAM reference);

private:
    enum class ButtonEvent { Down, Up, DoubleClick };

    void StepMotion(float dt);
    // Moves every value the step does not keep by fraction of the way to its
    // target, or (land) onto the target exactly.
    void MoveByStep(const CHgeAction& step, float fraction, bool land);
    CHgeWindow* OfferButtonEvent(ButtonEvent event, int px, int py);
    // The point relative to this node's rounded screen position.
    int RelativeX(int px) const;
    int RelativeY(int py) const;
    float ParentScale() const;

    CHgeWindow* m_Parent;           // owns this node; null for a root
    CHgeWindowList m_Children;      // owned, in drawing order
    bool m_Visible = true;
    bool m_Enabled = true;
    float m_X = 0;
    float m_Y = 0;
    float m_Width = 0;
    float m_Height = 0;
    float m_Scale = 0;
    float m_MinScale = 0;
    std::wstring m_Name;
    int m_Id;
    int m_Tag;
    int64_t m_UserData = 0;
    std::unique_ptr<CHgeWindowAction> m_Action;
    HCURSOR m_Cursor = nullptr;
    int m_Alpha = 255;
    CHgeAction m_CurrentAction;
    std::vector<CHgeAction> m_ActionQueue;
    LPARAM m_Reference;

    static HGE* s_Engine;
    static CHgeWindow* s_HoverWindow;
};
