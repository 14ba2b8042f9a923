#include "client/table/CTableServices.h"

#include "client/main/CClientData.h"
#include "client/main/ILobbyServices.h"
#include "qnp/log.h"
#include "scene/CHWAPicture.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"
#include "util/format.h"

namespace {

CHgeWindow* FindInTree(CHgeWindow* window, const std::wstring& name)
{
    if (!window)
        return nullptr;
    if (window->GetName() == name)
        return window;
    for (CHgeWindow* child : window->GetChildren()) {
        if (CHgeWindow* found = FindInTree(child, name))
            return found;
    }
    return nullptr;
}

}  // namespace

CTableServices::CTableServices(CTableContext context)
    : m_Context(std::move(context)),
      m_HgeData(m_Context.hgeData),
      m_ClientData(m_Context.clientData),
      m_Lobby(m_Context.lobby),
      m_Layout(m_Context, *this),
      m_Controls(m_Context, *this),
      m_Input(m_Context, *this),
      m_Scene(m_Context, *this)
{
}

CTableServices::~CTableServices()
{
    // The engine's callbacks and window procedure reach this object: they go
    // before its members do.
    m_Scene.DestroyScene();
}

int CTableServices::CreateScene(const std::wstring& logFile)
{
    return m_Scene.CreateScene(logFile);
}

void CTableServices::DestroyScene()
{
    m_Scene.DestroyScene();
}

void CTableServices::ResizeScene()
{
    m_Layout.ResizeScene();
}

bool CTableServices::UpdateScene()
{
    return m_Input.UpdateScene();
}

bool CTableServices::RenderScene()
{
    return m_Input.RenderScene();
}

int CTableServices::HandleSceneMessage(HWND window, UINT message, bool& handled, LPARAM lParam, WPARAM wParam)
{
    return m_Input.HandleSceneMessage(window, message, handled, lParam, wParam);
}

void CTableServices::OnTableButton(CHgeWindow*)
{
    NotBuilt("OnTableButton");
}

void CTableServices::OnSceneLButtonDown(WPARAM keyFlags)
{
    m_Input.OnSceneLButtonDown(keyFlags);
}

void CTableServices::OnSceneMouseMove(WPARAM keyFlags)
{
    m_Input.OnSceneMouseMove(keyFlags);
}

void CTableServices::OnSceneLButtonUp(WPARAM keyFlags)
{
    m_Input.OnSceneLButtonUp(keyFlags);
}

void CTableServices::OnSceneLButtonDblClk(WPARAM keyFlags)
{
    m_Input.OnSceneLButtonDblClk(keyFlags);
}

void CTableServices::OnSceneRButtonDown(WPARAM keyFlags)
{
    m_Input.OnSceneRButtonDown(keyFlags);
}

void CTableServices::OnSceneMButtonDown(WPARAM keyFlags)
{
    m_Input.OnSceneMButtonDown(keyFlags);
}

void CTableServices::OnSceneXButtonDown(WPARAM keyFlags)
{
    m_Input.OnSceneXButtonDown(keyFlags);
}

void CTableServices::OnSceneKeyDown(WPARAM virtualKey, LPARAM keyData)
{
    m_Input.OnSceneKeyDown(virtualKey, keyData);
}

void CTableServices::UpdateTurnClock()
{
    m_Input.UpdateTurnClock();
}

int CTableServices::HitTestHandCard() const
{
    return m_Input.HitTestHandCard();
}

void CTableServices::LayoutSceneWidgets()
{
    m_Layout.LayoutSceneWidgets();
}

void CTableServices::LayoutTableButtons()
{
    m_Controls.LayoutTableButtons();
}

int CTableServices::GetPlayToBeat(uint8_t* cards) const
{
    return m_Controls.GetPlayToBeat(cards);
}

int CTableServices::GetSelectedCards(uint8_t* cards) const
{
    return m_Controls.GetSelectedCards(cards);
}

bool CTableServices::CanPlaySelection() const
{
    return m_Controls.CanPlaySelection();
}

bool CTableServices::HasPlayToBeat() const
{
    return m_Controls.HasPlayToBeat();
}

bool CTableServices::CanSwapCard() const
{
    return m_Controls.CanSwapCard();
}

void CTableServices::ApplyHint()
{
    NotBuilt("ApplyHint");
}

void CTableServices::DrawMatchPanel()
{
    NotBuilt("DrawMatchPanel");
}

void CTableServices::DrawSeatTexts()
{
    NotBuilt("DrawSeatTexts");
}

void CTableServices::LayoutDesktopMessage()
{
    m_Layout.LayoutDesktopMessage();
}

void CTableServices::LayoutCards()
{
    m_Layout.LayoutCards();
}

void CTableServices::ShowRightPanel(bool show)
{
    m_Controls.ShowRightPanel(show);
}

uint32_t CTableServices::PlayEffect(uint32_t effect, int volume, int pan, float pitch, bool loop)
{
    return m_Input.PlayEffect(effect, volume, pan, pitch, loop);
}

uint32_t CTableServices::GetEffect(const std::wstring& sound) const
{
    for (size_t i = 0; i < CHgeData::EffectSounds.size(); ++i) {
        if (sound == CHgeData::EffectSounds[i])
            return m_HgeData.m_Effects[i];
    }
    for (int seconds = 1; seconds <= CHgeData::CountdownTicks; ++seconds) {
        if (sound == FormatStringW(CHgeData::CountdownTickFormat, seconds))
            return m_HgeData.m_CountdownTicks[seconds - 1];
    }
    return 0;
}

void CTableServices::PlayBeepSound()
{
    m_Input.PlayBeepSound();
}

void CTableServices::PlayPrivateChatSound()
{
    m_Input.PlayPrivateChatSound();
}

void CTableServices::ResetHgeData()
{
    m_HgeData.Reset();
}

void CTableServices::ResetTable()
{
    m_HgeData.ResetTable();
}

void CTableServices::SetDesktopBGMsg(const std::wstring& text, const std::wstring& displayText,
                                     const std::wstring& faceList, int color, int size)
{
    m_HgeData.SetDesktopBGMsg(text, displayText, faceList, color, size);
}

void CTableServices::SetWelcome(bool welcome)
{
    m_HgeData.m_Welcome = welcome;
}

std::wstring CTableServices::ChooseFontFace(const std::wstring& faceList) const
{
    return m_HgeData.ChooseFontFace(faceList);
}

CHgeWindow* CTableServices::FindWindow(const std::wstring& name) const
{
    return FindInTree(m_HgeData.m_Root, name);
}

std::wstring CTableServices::GetPicturePath(const std::wstring& window) const
{
    const CHWAPicture* picture = CHWAPicture::FromWindow(FindWindow(window));
    return picture ? picture->GetPath() : std::wstring();
}

void CTableServices::LoadPicture(const std::wstring& window, const std::wstring& path)
{
    if (CHWAPicture* picture = CHWAPicture::FromWindow(FindWindow(window)))
        picture->LoadPicture(path);
}

void CTableServices::SetVisible(const std::wstring& window, bool visible)
{
    if (CHgeWindow* found = FindWindow(window))
        found->SetVisible(visible);
}

bool CTableServices::IsVisible(const std::wstring& window) const
{
    const CHgeWindow* found = FindWindow(window);
    return found && found->IsVisible();
}

bool CTableServices::IsEnabled(const std::wstring& window) const
{
    const CHgeWindow* found = FindWindow(window);
    return found && found->IsEnabled();
}

void CTableServices::FadeIn(const std::wstring& window, float seconds)
{
    if (CHgeWindow* found = FindWindow(window))
        found->FadeIn(seconds);
}

void CTableServices::ShowIcon(const std::wstring&, bool)
{
    NotBuilt("ShowIcon");
}

void CTableServices::SetTitleGap(int)
{
    NotBuilt("SetTitleGap");
}

void CTableServices::ShowCup(bool)
{
    NotBuilt("ShowCup");
}

void CTableServices::SetTextColor(const std::wstring&, uint32_t)
{
    NotBuilt("SetTextColor");
}

void CTableServices::SetValue(const std::wstring&, int)
{
    NotBuilt("SetValue");
}

void CTableServices::SetMax(const std::wstring&, int)
{
    NotBuilt("SetMax");
}

void CTableServices::SetText(const std::wstring&, const std::wstring&)
{
    NotBuilt("SetText");
}

void CTableServices::StartGame(int)
{
    NotBuilt("StartGame");
}

void CTableServices::PlayCards()
{
    NotBuilt("PlayCards");
}

void CTableServices::PassTurn()
{
    NotBuilt("PassTurn");
}

void CTableServices::AutoPass()
{
    NotBuilt("AutoPass");
}

void CTableServices::ApplyPlay(const qnp::CPaiOutPai&, bool)
{
    NotBuilt("ApplyPlay");
}

void CTableServices::SetTurn(int)
{
    NotBuilt("SetTurn");
}

void CTableServices::SetTurnControlsAlpha(int)
{
    NotBuilt("SetTurnControlsAlpha");
}

void CTableServices::ShowPreviousTrick()
{
    NotBuilt("ShowPreviousTrick");
}

void CTableServices::SortHand(int, bool)
{
    NotBuilt("SortHand");
}

void CTableServices::StartDeal(bool)
{
    NotBuilt("StartDeal");
}

void CTableServices::LayoutDealDeck()
{
    NotBuilt("LayoutDealDeck");
}

void CTableServices::FinishDeal()
{
    NotBuilt("FinishDeal");
}

void CTableServices::NewRound()
{
    NotBuilt("NewRound");
}

void CTableServices::BeginGame(const qnp::CGameClientStart&)
{
    NotBuilt("BeginGame");
}

void CTableServices::EndGame()
{
    NotBuilt("EndGame");
}

void CTableServices::UpdateButtons()
{
    m_Controls.UpdateButtons();
}

void CTableServices::UpdatePlayerInfo()
{
    NotBuilt("UpdatePlayerInfo");
}

bool CTableServices::SendToLocalGame(qnp::IProtocol*)
{
    NotBuilt("SendToLocalGame");
    return false;
}

void CTableServices::ShowHint()
{
    NotBuilt("ShowHint");
}

void CTableServices::ReplayRestart()
{
    NotBuilt("ReplayRestart");
}

void CTableServices::ShowCardRecordDump()
{
    NotBuilt("ShowCardRecordDump");
}

void CTableServices::ApplyPaiAnalysis()
{
    NotBuilt("ApplyPaiAnalysis");
}

void CTableServices::ShowNoticeBox(const Json::Value&)
{
    NotBuilt("ShowNoticeBox");
}

void CTableServices::ShowPartnerInfo(const Json::Value&)
{
    NotBuilt("ShowPartnerInfo");
}

void CTableServices::ShowUserSettings()
{
    NotBuilt("ShowUserSettings");
}

void CTableServices::UseRedealProp()
{
    NotBuilt("UseRedealProp");
}

void CTableServices::UseSwapCardProp()
{
    NotBuilt("UseSwapCardProp");
}

void CTableServices::ShowEnergyMarket()
{
    NotBuilt("ShowEnergyMarket");
}

void CTableServices::ChangePassword()
{
    NotBuilt("ChangePassword");
}

bool CTableServices::Relogin(bool)
{
    NotBuilt("Relogin");
    return false;
}

void CTableServices::RequestRankingList()
{
    NotBuilt("RequestRankingList");
}

RichEdit CTableServices::ActiveChatBox()
{
    if (m_Lobby.IsRichEditVisible(RichEdit::reChatLobby))
        return RichEdit::reChatLobby;
    if (m_Lobby.IsRichEditVisible(RichEdit::reChatTable))
        return RichEdit::reChatTable;
    return RichEdit::reChatLobby;
}

void CTableServices::AppendJsonChat(const Json::Value&, RichEdit)
{
    NotBuilt("AppendJsonChat");
}

void CTableServices::NotBuilt(const char* operation) const
{
    if (m_LoggedOperations.insert(operation).second)
        Log(6, "Table: %s is not available yet; nothing done", std::string(operation));
}
