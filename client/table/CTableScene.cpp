#include "client/table/CTableScene.h"

#include "platform/hge/enginewindow.h"
#include "qnp/log.h"
#include "scene/CHWAPicture.h"
#include "scene/CHWATextBox.h"
#include "scene/CHgeData.h"
#include "scene/CHgeFont.h"
#include "scene/CHgeWindow.h"

#include <QWidget>

namespace {

// Two for every character above U+007F, one for the others, halved (at
// least 1), plus 8: the root height divided by this is the automatic size.
int AutomaticSizeBase(const std::wstring& text)
{
    int units = 0;
    for (wchar_t c : text)
        units += c > 0x7F ? 2 : 1;
    const int half = units / 2;
    return (half == 0 ? 1 : half) + 8;
}

}  // namespace

CTableScene::CTableScene(CHgeData& data, HWND panelLeft, std::wstring imageFolder)
    : m_Data(data), m_PanelLeft(panelLeft), m_ImageFolder(std::move(imageFolder))
{
}

CTableScene::~CTableScene()
{
    DestroyScene();
}

bool CTableScene::HasScene() const
{
    return m_Data.m_Engine && m_Data.m_Root;
}

int CTableScene::CreateScene(const std::wstring& logFile)
{
    if (HasScene())
        return 0;
    HGE* engine = m_Data.m_Engine ? m_Data.m_Engine : hgeCreate(HGE_VERSION);
    m_Data.m_Engine = engine;
    if (!engine) {
        Log(3, "The table scene cannot be created: no engine of version %d", HGE_VERSION);
        return 1;
    }
    engine->System_SetState(HGE_FRAMEFUNC, [this] { return FrameFunc(); });
    engine->System_SetState(HGE_RENDERFUNC, [this] { return RenderFunc(); });
    engine->System_SetState(HGE_HIDEMOUSE, false);
    engine->System_SetState(HGE_WINDOWED, true);
    engine->System_SetState(HGE_SHOWSPLASH, false);
    engine->System_SetState(HGE_HWNDPARENT, m_PanelLeft);
    if (!logFile.empty())
        engine->System_SetState(HGE_LOGFILE, logFile.c_str());
    if (!engine->System_Initiate()) {
        Log(3, "The table scene cannot be created: %s", std::string(engine->System_GetErrorMessage()));
        return 1;
    }
    m_Data.m_ArrowCursor = LoadCursor(nullptr, IDC_ARROW);
    m_Data.m_HandCursor = LoadCursor(nullptr, IDC_HAND);
    SetEngineWindowClassCursor(engine->System_GetState(HGE_HWND), nullptr);

    CHgeWindow::SetEngine(engine);
    auto* background = new CHWAPicture;
    background->SetDrawMode(3);
    m_Data.m_Root = new CHgeWindow(background, nullptr, L"root", RootKind, 0, nullptr);
    // Loaded once attached: the picture loads through its window's engine.
    background->LoadPicture(m_ImageFolder + BackgroundImage);

    auto* message = new CHWATextBox;
    m_MessageWindow = new CHgeWindow(message, m_Data.m_Root, L"background system message",
                                     BackgroundMessageKind, 0, nullptr);
    message->SetAlign(CHgeFont::AlignCentre);
    m_Data.m_BackgroundMessage = m_MessageWindow;
    m_Data.m_Root->SetDefaultCursor(m_Data.m_ArrowCursor);
    return 0;
}

void CTableScene::DestroyScene()
{
    if (m_Data.m_Root) {
        delete m_Data.m_Root;
        m_Data.m_Root = nullptr;
        m_MessageWindow = nullptr;
        m_Data.m_BackgroundMessage = nullptr;
    }
    if (m_Data.m_Engine) {
        // The engine may outlive this scene (another part still holding it):
        // its callbacks must not reach the scene any more.
        m_Data.m_Engine->System_SetState(HGE_FRAMEFUNC, hgeCallback());
        m_Data.m_Engine->System_SetState(HGE_RENDERFUNC, hgeCallback());
        m_Data.m_Engine->System_Shutdown();
        m_Data.m_Engine->Release();
        m_Data.m_Engine = nullptr;
        CHgeWindow::SetEngine(nullptr);
    }
}

void CTableScene::ResizeScene()
{
    if (!HasScene())
        return;
    QWidget* panel = GetWindowWidget(m_PanelLeft);
    if (!panel)
        return;
    const int width = panel->width();
    const int height = panel->height();
    MoveEngineWindow(m_Data.m_Engine->System_GetState(HGE_HWND), 0, 0, width, height);
    m_Data.m_Root->SetRect(0, 0, static_cast<float>(width), static_cast<float>(height));
    if (m_MessageWindow) {
        m_MessageWindow->SetRect(0, 0, static_cast<float>(width), static_cast<float>(height));
        if (CHWATextBox* box = CHWATextBox::FromWindow(m_MessageWindow))
            box->Clear();
    }
    LayoutDesktopMessage();
    m_Data.m_Engine->System_Start();
}

void CTableScene::LayoutDesktopMessage()
{
    CHWATextBox* box = CHWATextBox::FromWindow(m_MessageWindow);
    if (!box || !m_Data.m_Root)
        return;
    const CDesktopBGMsg* message = &m_Data.m_TableMessage;
    if (message->m_Text.empty())
        message = &m_Data.m_FallbackMessage;
    if (message->m_Text.empty()) {
        box->Clear();
        return;
    }
    const std::wstring& shown = message->m_DisplayText.empty() ? message->m_Text : message->m_DisplayText;
    if (box->GetText() == shown)
        return;
    box->Clear();
    const DWORD color = message->m_Color == 0 ? 0x3FFFFFFFu : static_cast<DWORD>(message->m_Color);
    const std::wstring face = message->m_Face.empty() ? std::wstring(CHgeData::FallbackFace) : message->m_Face;
    const int rootHeight = static_cast<int>(m_Data.m_Root->GetHeight());
    int size = message->m_Size;
    if (size < 0)
        size = rootHeight / -size;
    else if (size == 0)
        size = rootHeight / AutomaticSizeBase(message->m_Text);
    box->SetText(shown, color, size, true, false, true, face);
}

bool CTableScene::FrameFunc()
{
    HGE* engine = m_Data.m_Engine;
    if (!engine || !m_Data.m_Root)
        return false;
    m_Data.m_FrameTime = engine->Timer_GetDelta();
    LayoutDesktopMessage();
    m_Data.m_Root->Update(m_Data.m_FrameTime);
    return false;
}

bool CTableScene::RenderFunc()
{
    HGE* engine = m_Data.m_Engine;
    if (!engine || !m_Data.m_Root)
        return false;
    ++m_Data.m_FrameCount;
    if (engine->Gfx_BeginScene(0)) {
        m_Data.m_Root->Render();
        engine->Gfx_EndScene();
    }
    return false;
}
