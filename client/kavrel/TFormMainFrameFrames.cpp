// When the main window draws the table (see client/main/FrameDemand.h): the
// changes that wake the frames up again.

#include "client/kavrel/TFormMainFrame.h"

#include "client/main/CClientData.h"
#include "client/main/FramePumpThread.h"
#include "platform/hge/enginewindow.h"
#include "platform/hge/hge.h"
#include "scene/CHWAButton.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"

#include <QApplication>
#include <QEvent>

#include <functional>
#include <utility>

namespace {

// A user action anywhere in the program (a click, a key, the wheel) may run
// a command that changes the table: a lobby menu, a dialog's button.
class CUserActionWatch final : public QObject {
public:
    CUserActionWatch(QObject* parent, std::function<void()> touch) : QObject(parent), m_Touch(std::move(touch)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            m_Touch();
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<void()> m_Touch;
};

// What a pointer move can change on the table: the hovered button (it lights
// up, its tip fades in; no other node looks different under the pointer) and
// the cards selected (a drag across the own hand). A move that leaves both as
// they were shows nothing new, so it wants no frame.
struct CPointerShown {
    LPARAM hoveredButton = 0;
    CClientData::SeatRows selected{};

    bool operator==(const CPointerShown&) const = default;
};

CPointerShown PointerShown(const CClientData* data)
{
    CPointerShown shown;
    CHgeWindow* hovered = CHgeWindow::GetHoverWindow();
    if (hovered && CHWAButton::FromWindow(hovered))
        shown.hoveredButton = hovered->GetReference();
    if (data)
        shown.selected = data->m_Selected;
    return shown;
}

}  // namespace

void TFormMainFrame::TouchScene()
{
    if (m_FrameDemand.Touch() && m_HgeData && m_HgeData->m_Engine)
        m_HgeData->m_Engine->Timer_Restart();
    if (m_FramePump)
        m_FramePump->SetActive(true);
}

void TFormMainFrame::WatchSceneChanges()
{
    // Every message of the engine window (pointer, keys, the table buttons'
    // clicks) passes here before the table's procedure sees it. A pointer
    // move is a change only when it changed what the pointer shows.
    if (m_HgeData->m_Engine) {
        const HWND engineWindow = m_HgeData->m_Engine->System_GetState(HGE_HWND);
        m_SceneProcedure = SetEngineWindowProcedure(
            engineWindow, [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
                if (message != WM_MOUSEMOVE) {
                    TouchScene();
                    return m_SceneProcedure ? m_SceneProcedure(window, message, wParam, lParam) : 0;
                }
                const CPointerShown before = PointerShown(m_ClientData.get());
                const LRESULT result = m_SceneProcedure ? m_SceneProcedure(window, message, wParam, lParam) : 0;
                if (PointerShown(m_ClientData.get()) != before)
                    TouchScene();
                return result;
            });
    }
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(new CUserActionWatch(this, [this] { TouchScene(); }));
}
