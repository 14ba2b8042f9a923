/*
 * Test double for a window behaviour. Each callback the window tree makes appends one line to a
 * log the test owns, so a test can compare that log with the exact order of calls across several
 * windows. Whether button events are taken is fixed when the object is built.
 */
#pragma once

#include <string>
#include <vector>

#include "scene/CHgeWindowAction.h"

// A behaviour that writes every call it gets into a log shared by a test,
// as "<name>:<event>" lines, and takes button events when told to.
class RecordingAction : public CHgeWindowAction {
public:
    RecordingAction(std::string name, std::vector<std::string>& log, bool takesButtons = false)
        : m_Name(std::move(name)), m_Log(log), m_TakesButtons(takesButtons)
    {
    }
    // Logging in the destructor lets tests check when a window frees its behaviour, relative to
    // the "detach" line.
    ~RecordingAction() override { Write("destroyed"); }

    void OnAttach() override { Write("attach"); }
    void OnDetach() override { Write("detach"); }
    void Update(float) override { Write("update"); }
    void Render() override { Write("render"); }
    void OnMouseMove(int x, int y) override { Write("move " + std::to_string(x) + "," + std::to_string(y)); }
    void OnMouseEnter() override { Write("enter"); }
    void OnMouseLeave() override { Write("leave"); }
    bool OnLButtonDown(int x, int y) override { return Button("down", x, y); }
    bool OnLButtonUp(int x, int y) override { return Button("up", x, y); }
    bool OnLButtonDblClk(int x, int y) override { return Button("dblclk", x, y); }

private:
    void Write(const std::string& event) { m_Log.push_back(m_Name + ":" + event); }
    bool Button(const std::string& event, int x, int y)
    {
        Write(event + " " + std::to_string(x) + "," + std::to_string(y));
        // Returning false here makes the window tree offer the event to the parent window next, as
        // the button-walk tests show.
        return m_TakesButtons;
    }

    std::string m_Name;
    // Held by reference, so the log must outlive every action that writes to it, including the
    // writes made by their destructors.
    std::vector<std::string>& m_Log;
    bool m_TakesButtons;
};
