#pragma once
// The main window as the connection and login families see it
// (IConnectionHost): its closing flag, the posted reconnect message, one step
// of a responsive wait, the engine window's focus. Shared by the window's
// source files only.

#include "client/kavrel/TFormMainFrame.h"
#include "client/main/IConnectionHost.h"

// The families' view of the window.
class TFormMainFrame::CConnectionHost final : public IConnectionHost {
public:
    explicit CConnectionHost(TFormMainFrame& form) : m_Form(form) {}
    bool IsClosing() const override { return m_Form.m_Closing; }
    void PostReconnect(IClientSocket* connection) override
    {
        PostMessage(m_Form.m_Handle, WM_RECONNECT, 0, reinterpret_cast<LPARAM>(connection));
    }
    void WaitStep(DWORD milliseconds) override
    {
        ProcessMessages();
        if (!m_Form.m_Closing)
            Sleep(milliseconds);
    }
    void FocusEngineWindow() override
    {
        if (m_Form.panelLeft)
            m_Form.panelLeft->setFocus();
    }

private:
    TFormMainFrame& m_Form;
};
