#pragma once

class HGE;
class CHgeWindow;

// The behaviour of one scene window: how it is drawn and how it answers
// pointer input. The base draws nothing and passes every button event on to
// the window's parents.
//
// A behaviour belongs to exactly one window from attachment until the window
// replaces or destroys it; the window sets m_Engine and m_Owner right before
// OnAttach.
class CHgeWindowAction {
public:
    virtual ~CHgeWindowAction();

    virtual void OnAttach();
    virtual void OnDetach();
    virtual void Update(float dt);
    virtual void Render();
    // Whether the next Update or Render would change what the behaviour
    // draws with time alone (no input, no call from outside): while any
    // behaviour of the scene says so, the window keeps drawing frames.
    virtual bool IsAnimating() const;
    // Pointer positions are relative to the owner's rounded screen position.
    virtual void OnMouseMove(int x, int y);
    virtual void OnMouseEnter();
    virtual void OnMouseLeave();
    // True takes the event: it is not offered to the owner's parents.
    virtual bool OnLButtonDown(int x, int y);
    virtual bool OnLButtonUp(int x, int y);
    virtual bool OnLButtonDblClk(int x, int y);

    HGE* GetEngine() const { return m_Engine; }
    CHgeWindow* GetOwner() const { return m_Owner; }

protected:
    HGE* m_Engine = nullptr;        // the scene's shared engine; not owned
    CHgeWindow* m_Owner = nullptr;  // the window that owns this behaviour

private:
    friend class CHgeWindow;
};
