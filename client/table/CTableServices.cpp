/*
 * Implements the table's service interface as one object that owns the table's parts and forwards
 * each call to the part that handles it. Every part is built with the shared context and with this
 * object, so the parts reach one another only through these calls. A few calls act on the drawing
 * data directly: they find a window of the scene tree by name, cast it to its widget, and do
 * nothing when the window is absent or of another kind, which is the case for every lookup before
 * the scene is created. The scene part owns the engine, and the destructor takes the scene down
 * before any part is destroyed.
 */
#include "client/table/CTableServices.h"

#include "client/main/CClientData.h"
#include "client/main/ILobbyServices.h"
#include "client/main/RoomTablesRequest.h"
#include "client/table/TableGeometry.h"
#include "qnp/log.h"
#include "scene/CHWAFlyMsg.h"
#include "scene/CHWABox.h"
#include "scene/CHWAButton.h"
#include "scene/CHWAProgress.h"
#include "scene/CHWAPicture.h"
#include "scene/CHgeData.h"
#include "scene/CHgeFont.h"
#include "scene/CHgeWindow.h"
#include "scene/GfxFont.h"
#include "util/format.h"

#include <algorithm>

namespace {

// Searches depth first by exact name, checking the window itself before its children, and returns
// the first match. Several windows share a name, such as the card windows and the four seat bars,
// so for those only the first one found can be reached. A null root gives null.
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

// m_HgeData, m_ClientData and m_Lobby bind into m_Context, the copy this object holds, not the
// argument it was moved from. Each part receives *this while this object is still being built,
// before the members after it exist.
CTableServices::CTableServices(CTableContext context)
    : m_Context(std::move(context)),
      m_HgeData(m_Context.hgeData),
      m_ClientData(m_Context.clientData),
      m_Lobby(m_Context.lobby),
      m_Layout(m_Context, *this),
      m_Controls(m_Context, *this),
      m_Input(m_Context, *this),
      m_ButtonCommands(m_Context, *this),
      m_StartCommands(m_Context, *this),
      m_PlayCommands(m_Context, *this),
      m_Turns(m_Context, *this),
      m_GameFlow(m_Context, *this),
      m_Deal(m_Context, *this),
      m_Texts(m_Context, *this),
      m_PlayerInfo(m_Context, *this),
      m_Hints(m_Context, *this),
      m_Analysis(m_Context, *this),
      m_Replay(m_Context, *this),
      m_Notice(m_HgeData, *this, m_Lobby, m_Context.players),
      m_AccountCommands(m_Context, *this),
      m_MarketCommands(m_Context, *this),
      m_Scene(m_Context, *this)
{
}

CTableServices::~CTableServices()
{
    // The engine's callbacks and window procedure reach this object: they go
    // before its members do.
    m_Scene.DestroyScene();
}

// Passes on CreateScene's result: 0 when the scene stands, 1 when the engine fails.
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

// The result goes back to the engine's frame callback, where in HGE a true return ends the loop.
bool CTableServices::UpdateScene()
{
    return m_Input.UpdateScene();
}

bool CTableServices::RenderScene()
{
    return m_Input.RenderScene();
}

std::optional<uint32_t> CTableServices::NextSceneChangeIn() const
{
    return m_Input.NextSceneChangeIn();
}

// The order handled, lParam, wParam matches what the scene's window procedure passes in.
int CTableServices::HandleSceneMessage(HWND window, UINT message, bool& handled, LPARAM lParam, WPARAM wParam)
{
    return m_Input.HandleSceneMessage(window, message, handled, lParam, wParam);
}

void CTableServices::OnTableButton(CHgeWindow* window)
{
    m_ButtonCommands.OnTableButton(window);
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
    m_Hints.ApplyHint();
}

void CTableServices::DrawMatchPanel()
{
    m_Texts.DrawMatchPanel();
}

void CTableServices::DrawSeatTexts()
{
    m_Texts.DrawSeatTexts();
}

std::wstring CTableServices::ExpandSeatPlaceholders(const std::wstring& text) const
{
    return m_Texts.ExpandSeatPlaceholders(text);
}

std::wstring CTableServices::GetLevelTitle(int64_t level) const
{
    return m_PlayerInfo.GetLevelTitle(level);
}

void CTableServices::LayoutDesktopMessage()
{
    m_Layout.LayoutDesktopMessage();
}

void CTableServices::KeepInformationClear()
{
    m_Layout.KeepInformationClear();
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

// Checks the effect names first, by the same index the scene loaded them with, then the countdown
// tick names, where n seconds maps to slot n - 1. An unknown name, or one whose sound failed to
// load, gives 0.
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

// Walks the whole tree on each call.
CHgeWindow* CTableServices::FindWindow(const std::wstring& name) const
{
    return FindInTree(m_HgeData.m_Root, name);
}

// Returns empty when the window is missing or is not a picture.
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

void CTableServices::ShowIcon(const std::wstring& window, bool show)
{
    if (CHWAButton* button = CHWAButton::FromWindow(FindWindow(window)))
        button->ShowIcon(show);
}

void CTableServices::SetTitleGap(int gap)
{
    if (CHWABox* box = CHWABox::FromWindow(m_HgeData.m_ResultBox))
        box->SetTitleGap(gap);
}

void CTableServices::ShowCup(bool show)
{
    if (CHWABox* box = CHWABox::FromWindow(m_HgeData.m_ResultBox))
        box->ShowCup(show);
}

// Progress bars (the update bar): CHWAProgress windows; the bar draws its
// text in 0xRRGGBB with the window's own alpha.
void CTableServices::SetTextColor(const std::wstring& bar, uint32_t color)
{
    // The alpha byte is dropped: 0x80FF8000 is passed as 0xFF8000.
    if (CHWAProgress* progress = CHWAProgress::FromWindow(FindWindow(bar)))
        progress->SetTextColor(static_cast<int>(color & 0xFFFFFF));
}

void CTableServices::SetValue(const std::wstring& bar, int value)
{
    if (CHWAProgress* progress = CHWAProgress::FromWindow(FindWindow(bar)))
        progress->SetValue(value);
}

void CTableServices::SetMax(const std::wstring& bar, int maximum)
{
    if (CHWAProgress* progress = CHWAProgress::FromWindow(FindWindow(bar)))
        progress->SetMax(maximum);
}

void CTableServices::SetText(const std::wstring& bar, const std::wstring& text)
{
    if (CHWAProgress* progress = CHWAProgress::FromWindow(FindWindow(bar)))
        progress->SetText(text);
}

void CTableServices::StartGame(int option)
{
    m_StartCommands.StartGame(option);
}

void CTableServices::PlayCards()
{
    m_PlayCommands.PlayCards();
}

void CTableServices::PassTurn()
{
    m_PlayCommands.PassTurn();
}

void CTableServices::AutoPass()
{
    m_PlayCommands.AutoPass();
}

void CTableServices::ApplyPlay(const qnp::CPaiOutPai& play, bool fromServer)
{
    m_Turns.ApplyPlay(play, fromServer);
}

void CTableServices::SetTurn(int viewSeat)
{
    m_Turns.SetTurn(viewSeat);
}

void CTableServices::SetTurnControlsAlpha(int alpha)
{
    m_Turns.SetTurnControlsAlpha(alpha);
}

void CTableServices::ShowPreviousTrick()
{
    m_ButtonCommands.ShowPreviousTrick();
}

void CTableServices::SortHand(int viewSeat, bool clearSelection)
{
    m_Turns.SortHand(viewSeat, clearSelection);
}

void CTableServices::StartDeal(bool animated)
{
    m_Deal.StartDeal(animated);
}

void CTableServices::LayoutDealDeck()
{
    m_Deal.LayoutDealDeck();
}

void CTableServices::FinishDeal()
{
    m_Deal.FinishDeal();
}

void CTableServices::NewRound()
{
    m_GameFlow.NewRound();
}

void CTableServices::BeginGame(const qnp::CGameClientStart& start)
{
    m_GameFlow.BeginGame(start);
}

void CTableServices::EndGame()
{
    // The countdown is stopped before the game flow ends the game.
    m_Turns.StopCountdown();
    m_GameFlow.EndGame();
}

void CTableServices::UpdateButtons()
{
    m_Controls.UpdateButtons();
}

void CTableServices::UpdatePlayerInfo()
{
    m_PlayerInfo.UpdatePlayerInfo();
}

bool CTableServices::SendToLocalGame(qnp::IProtocol* message)
{
    return m_GameFlow.SendToLocalGame(message);
}

bool CTableServices::SendGameMsg(qnp::IProtocol* message)
{
    return m_GameFlow.SendGameMsg(message);
}

void CTableServices::Challenge()
{
    m_StartCommands.Challenge();
}

void CTableServices::Resign()
{
    m_StartCommands.Resign();
}

void CTableServices::CloseWindow()
{
    m_ButtonCommands.CloseWindow();
}

void CTableServices::MinimizeWindow()
{
    m_ButtonCommands.MinimizeWindow();
}

void CTableServices::ShowRightPanelButton()
{
    m_ButtonCommands.ShowRightPanelButton();
}

void CTableServices::HideRightPanelButton()
{
    m_ButtonCommands.HideRightPanelButton();
}

void CTableServices::AnalyseCards()
{
    m_Hints.AnalyseCards();
}

// The scope operator calls the free function of the same name; without it the call would resolve
// to this member and call itself.
void CTableServices::RequestRoomTables()
{
    ::RequestRoomTables(m_ClientData, m_Context.players);
}

void CTableServices::LeaveTable()
{
    m_AccountCommands.LeaveTable();
}

void CTableServices::ShowHelp()
{
    m_MarketCommands.ShowHelp();
}

void CTableServices::ShowWebAccount()
{
    m_MarketCommands.ShowWebAccount();
}

void CTableServices::ConvertReferrerScore()
{
    m_MarketCommands.ConvertReferrerScore();
}

void CTableServices::ReplayStepBack()
{
    m_Replay.ReplayStepBack();
}

void CTableServices::ReplayStep()
{
    m_Replay.ReplayStep();
}

void CTableServices::ReplayToEnd()
{
    m_Replay.ReplayToEnd();
}

void CTableServices::RequestUserDetails()
{
    m_AccountCommands.RequestUserDetails();
}

void CTableServices::RequestSaveList()
{
    m_AccountCommands.RequestSaveList();
}

void CTableServices::NextTurn()
{
    m_Turns.NextTurn();
}

void CTableServices::AdvanceTurnTo(int viewSeat)
{
    m_Turns.AdvanceTurnTo(viewSeat);
}

int CTableServices::NextSeatWithCards(int viewSeat) const
{
    return m_Turns.NextSeatWithCards(viewSeat);
}

bool CTableServices::IsHandOver() const
{
    return m_Turns.IsHandOver();
}

void CTableServices::RecordPlay(int viewSeat, const uint8_t* cards, int count)
{
    m_Turns.RecordPlay(viewSeat, cards, count);
}

void CTableServices::RemoveSelectedCards(int viewSeat)
{
    m_Turns.RemoveSelectedCards(viewSeat);
}

void CTableServices::ClearSelection(int viewSeat)
{
    m_Turns.ClearSelection(viewSeat);
}

void CTableServices::BeginDealAnimation()
{
    m_Deal.BeginDealAnimation();
}

std::wstring CTableServices::PlayedCardsText(int viewSeat) const
{
    return m_Deal.PlayedCardsText(viewSeat);
}

std::wstring CTableServices::RemainingCardsText() const
{
    return m_Deal.RemainingCardsText();
}

void CTableServices::ShowHint()
{
    m_Hints.ShowHint();
}

void CTableServices::ReplayRestart()
{
    m_Replay.ReplayRestart();
}

void CTableServices::ShowCardRecordDump()
{
    m_Analysis.ShowCardRecordDump();
}

void CTableServices::ApplyPaiAnalysis()
{
    m_Analysis.ApplyPaiAnalysis();
}

void CTableServices::ShowNoticeBox(const Json::Value& notice)
{
    m_Notice.ShowNoticeBox(notice);
}

void CTableServices::ShowPartnerInfo(const Json::Value& partner)
{
    m_Notice.ShowPartnerInfo(partner);
}

void CTableServices::ShowUserSettings()
{
    m_AccountCommands.ShowUserSettings();
}

void CTableServices::UseRedealProp()
{
    m_MarketCommands.UseRedealProp();
}

void CTableServices::UseSwapCardProp()
{
    m_MarketCommands.UseSwapCardProp();
}

void CTableServices::ShowEnergyMarket()
{
    m_MarketCommands.ShowEnergyMarket();
}

void CTableServices::ChangePassword()
{
    m_AccountCommands.ChangePassword();
}

bool CTableServices::Relogin(bool relogin)
{
    return m_AccountCommands.Relogin(relogin);
}

void CTableServices::ShowCmdWnd()
{
    m_MarketCommands.ShowCmdWnd();
}

void CTableServices::RequestRankingList()
{
    m_AccountCommands.RequestRankingList();
}

// The lobby box wins when both boxes are visible, and is also the answer when neither is.
RichEdit CTableServices::ActiveChatBox()
{
    if (m_Lobby.IsRichEditVisible(RichEdit::reChatLobby))
        return RichEdit::reChatLobby;
    if (m_Lobby.IsRichEditVisible(RichEdit::reChatTable))
        return RichEdit::reChatTable;
    return RichEdit::reChatLobby;
}

void CTableServices::AppendJsonChat(const Json::Value& line, RichEdit box)
{
    m_Notice.AppendJsonChat(line, box);
}

void CTableServices::ShowReadyHand(int viewSeat, bool show)
{
    // Seats out of range are ignored, and so is a slot that holds no window, as before the scene
    // is built.
    if (viewSeat < 0 || viewSeat >= static_cast<int>(m_HgeData.m_ReadyHands.size()))
        return;
    if (CHgeWindow* sign = m_HgeData.m_ReadyHands[static_cast<size_t>(viewSeat)])
        sign->SetVisible(show);
}

// Messages queue on the fly message widget; before the scene is built they are dropped.
void CTableServices::QueueFlyMessage(const qnp::CChatMsg& message)
{
    if (CHWAFlyMsg* line = CHWAFlyMsg::FromWindow(m_HgeData.m_FlyMessage))
        line->AddMessage(message);
}

// Settings, chat and administration; props.
void CTableServices::SetButtonSwitch(ButtonSwitch button, bool show)
{
    // Only stores the flag in the drawing data; no window changes here.
    switch (button) {
    case ButtonSwitch::SwapServer:
        m_HgeData.m_ShowSwapServerButton = show;
        break;
    case ButtonSwitch::Redeal:
        m_HgeData.m_ShowRedealButton = show;
        break;
    case ButtonSwitch::SwapCard:
        m_HgeData.m_ShowSwapCardButton = show;
        break;
    }
}

bool CTableServices::GetButtonSwitch(ButtonSwitch button) const
{
    switch (button) {
    case ButtonSwitch::SwapServer: return m_HgeData.m_ShowSwapServerButton;
    case ButtonSwitch::Redeal: return m_HgeData.m_ShowRedealButton;
    case ButtonSwitch::SwapCard: return m_HgeData.m_ShowSwapCardButton;
    }
    // Any value the switch does not list reads as false.
    return false;
}

void CTableServices::SetButtonTip(const std::wstring& button, const std::wstring& tip, uint32_t colour, int baseSize)
{
    CHWAButton* found = CHWAButton::FromWindow(FindWindow(button));
    if (!found)
        return;
    // Tip size follows the desktop's scale and is truncated toward zero: base 12 at scale 1.25
    // gives 15. Without a desktop, the base size is used.
    const float scale = m_HgeData.m_Desktop ? m_HgeData.m_Desktop->GetScale() : 1.0f;
    found->SetTip(tip, static_cast<int>(static_cast<float>(baseSize) * scale), colour);
}

void CTableServices::ClickButton(const std::wstring& button)
{
    if (CHWAButton* found = CHWAButton::FromWindow(FindWindow(button)))
        found->Click();
}

// Gives the result box's title or body text, or null when the result box is missing or is not a
// box; every box text call below then does nothing.
CHgeFont* CTableServices::BoxText(BoxFont font) const
{
    CHWABox* box = CHWABox::FromWindow(m_HgeData.m_ResultBox);
    if (!box)
        return nullptr;
    return font == BoxFont::Title ? box->GetTitleFont() : box->GetBodyFont();
}

int CTableServices::GetBoxTextSize() const
{
    // Never below the geometry's minimum font size, whatever the base size.
    return std::max(m_HgeData.m_BaseFontSize, tablegeometry::MinimumFontSize);
}

void CTableServices::ClearBoxText(BoxFont font)
{
    if (CHgeFont* text = BoxText(font))
        text->Clear();
}

void CTableServices::AddBoxText(BoxFont font, const std::wstring& segment, uint32_t color, int size, bool bold,
                                bool italic, bool smooth, const std::wstring& face)
{
    if (CHgeFont* text = BoxText(font))
        text->AddText(segment, color, size, bold, italic, smooth, face);
}

void CTableServices::NewBoxLine(BoxFont font)
{
    if (CHgeFont* text = BoxText(font))
        text->NewLine();
}

void CTableServices::SetBoxTextAlign(BoxFont font, int align)
{
    if (CHgeFont* text = BoxText(font))
        text->SetAlign(align);
}

void CTableServices::SetResultFontColor(uint32_t color)
{
    // No font exists before CreateScene or after DestroyScene, so calls at those times change
    // nothing.
    if (m_HgeData.m_ResultFont)
        m_HgeData.m_ResultFont->SetColor(color);
}

void CTableServices::SetResultFontScale(float scale)
{
    if (m_HgeData.m_ResultFont)
        m_HgeData.m_ResultFont->SetScale(scale);
}

