/*
 * Plays the table scene and its widgets for tests. Each action records a line with its arguments,
 * and queries answer from script members without recording. A few calls also keep state that later
 * queries read back. LoadPicture feeds GetPicturePath, SetVisible feeds IsVisible and
 * SetButtonSwitch feeds GetButtonSwitch, while ApplyPlay keeps each play in m_AppliedPlays.
 * Colours are recorded as eight-digit hex text and box fonts by name, so expected lines stay
 * readable.
 */
#include "tests/client/support/CRecordingTableServices.h"

#include <cstdio>

int CRecordingTableServices::CreateScene(const std::wstring& logFile)
{
    Record("CreateScene", logFile);
    // Returns m_CreateSceneResult, whatever the log file.
    return m_CreateSceneResult;
}

void CRecordingTableServices::DestroyScene()
{
    Record("DestroyScene");
}

void CRecordingTableServices::ResizeScene()
{
    Record("ResizeScene");
}

bool CRecordingTableServices::UpdateScene()
{
    Record("UpdateScene");
    // {} is false for bool, so every update reports false.
    return {};
}

bool CRecordingTableServices::RenderScene()
{
    Record("RenderScene");
    return {};
}

int CRecordingTableServices::HandleSceneMessage(HWND window, UINT message, bool& handled, LPARAM lParam, WPARAM wParam)
{
    // The window is not recorded. handled is always cleared and 0 returned.
    Record("HandleSceneMessage", message, lParam, wParam);
    handled = false;
    return 0;
}

void CRecordingTableServices::OnTableButton(CHgeWindow* window)
{
    // Records the window's address as an integer, so a test can compare it with the pointer it
    // passed.
    Record("OnTableButton", reinterpret_cast<uintptr_t>(window));
}

void CRecordingTableServices::OnSceneLButtonDown(WPARAM keyFlags)
{
    Record("OnSceneLButtonDown", keyFlags);
}

void CRecordingTableServices::DrawMatchPanel()
{
    Record("DrawMatchPanel");
}

void CRecordingTableServices::DrawSeatTexts()
{
    Record("DrawSeatTexts");
}

void CRecordingTableServices::LayoutDesktopMessage()
{
    Record("LayoutDesktopMessage");
}

void CRecordingTableServices::LayoutCards()
{
    Record("LayoutCards");
}

void CRecordingTableServices::ShowRightPanel(bool show)
{
    Record("ShowRightPanel", show);
}

uint32_t CRecordingTableServices::PlayEffect(uint32_t effect, int volume, int pan, float pitch, bool loop)
{
    Record("PlayEffect", effect, volume, pan, pitch, loop);
    // Every call gets the same scripted channel.
    return m_PlayEffectChannel;
}

uint32_t CRecordingTableServices::GetEffect(const std::wstring& sound) const
{
    // A sound not in m_Effects gives 0; lookups are not recorded.
    auto found = m_Effects.find(sound);
    return found == m_Effects.end() ? 0 : found->second;
}

void CRecordingTableServices::PlayBeepSound()
{
    Record("PlayBeepSound");
}

void CRecordingTableServices::PlayPrivateChatSound()
{
    Record("PlayPrivateChatSound");
}

void CRecordingTableServices::ResetHgeData()
{
    Record("ResetHgeData");
}

void CRecordingTableServices::ResetTable()
{
    Record("ResetTable");
}

void CRecordingTableServices::SetDesktopBGMsg(const std::wstring& text, const std::wstring& displayText,
                                              const std::wstring& faceList, int color, int size)
{
    Record("SetDesktopBGMsg", text, displayText, faceList, color, size);
}

void CRecordingTableServices::SetWelcome(bool welcome)
{
    Record("SetWelcome", welcome);
}

std::wstring CRecordingTableServices::ChooseFontFace(const std::wstring& faceList) const
{
    // With no chosen face scripted, the face list comes back unchanged.
    return m_ChosenFace.empty() ? faceList : m_ChosenFace;
}

std::wstring CRecordingTableServices::GetPicturePath(const std::wstring& window) const
{
    auto found = m_PicturePaths.find(window);
    // An unknown window gives an empty path.
    return found == m_PicturePaths.end() ? std::wstring() : found->second;
}

void CRecordingTableServices::LoadPicture(const std::wstring& window, const std::wstring& path)
{
    Record("LoadPicture", window, path);
    // Stored after recording, so a later GetPicturePath for the same window returns this path,
    // replacing any earlier one.
    m_PicturePaths[window] = path;
}

void CRecordingTableServices::SetVisible(const std::wstring& window, bool visible)
{
    Record("SetVisible", window, visible);
    // Keeps m_Visible in step: showing twice keeps one entry, and hiding an absent window does
    // nothing.
    if (visible)
        m_Visible.insert(window);
    else
        m_Visible.erase(window);
}

bool CRecordingTableServices::IsVisible(const std::wstring& window) const
{
    // True only for windows SetVisible last showed or the script put in m_Visible.
    return m_Visible.count(window) != 0;
}

bool CRecordingTableServices::IsEnabled(const std::wstring& window) const
{
    // Reads m_Enabled, which only the script fills; no call here changes it.
    return m_Enabled.count(window) != 0;
}

void CRecordingTableServices::FadeIn(const std::wstring& window, float seconds)
{
    Record("FadeIn", window, seconds);
}

void CRecordingTableServices::ShowIcon(const std::wstring& button, bool show)
{
    Record("ShowIcon", button, show);
}

void CRecordingTableServices::SetTitleGap(int gap)
{
    Record("SetTitleGap", gap);
}

void CRecordingTableServices::ShowCup(bool show)
{
    Record("ShowCup", show);
}

void CRecordingTableServices::SetTextColor(const std::wstring& bar, uint32_t color)
{
    Record("SetTextColor", bar, color);
}

void CRecordingTableServices::SetValue(const std::wstring& bar, int value)
{
    Record("SetValue", bar, value);
}

void CRecordingTableServices::SetMax(const std::wstring& bar, int maximum)
{
    Record("SetMax", bar, maximum);
}

void CRecordingTableServices::SetText(const std::wstring& bar, const std::wstring& text)
{
    Record("SetText", bar, text);
}

void CRecordingTableServices::StartGame(int option)
{
    Record("StartGame", option);
}

void CRecordingTableServices::PlayCards()
{
    Record("PlayCards");
}

void CRecordingTableServices::PassTurn()
{
    Record("PassTurn");
}

void CRecordingTableServices::AutoPass()
{
    Record("AutoPass");
}

void CRecordingTableServices::ApplyPlay(const qnp::CPaiOutPai& play, bool fromServer)
{
    // Only seat, next seat and count go into the line; the whole play is kept in m_AppliedPlays
    // for deeper checks.
    Record("ApplyPlay", play.seat, play.nextSeat, play.count, fromServer);
    m_AppliedPlays.push_back(play);
}

void CRecordingTableServices::SetTurn(int viewSeat)
{
    Record("SetTurn", viewSeat);
}

void CRecordingTableServices::SetTurnControlsAlpha(int alpha)
{
    Record("SetTurnControlsAlpha", alpha);
}

void CRecordingTableServices::ShowPreviousTrick()
{
    Record("ShowPreviousTrick");
}

void CRecordingTableServices::SortHand(int viewSeat, bool redraw)
{
    Record("SortHand", viewSeat, redraw);
}

void CRecordingTableServices::StartDeal(bool animated)
{
    Record("StartDeal", animated);
}

void CRecordingTableServices::LayoutDealDeck()
{
    Record("LayoutDealDeck");
}

void CRecordingTableServices::FinishDeal()
{
    Record("FinishDeal");
}

void CRecordingTableServices::NewRound()
{
    Record("NewRound");
}

void CRecordingTableServices::BeginGame(const qnp::CGameClientStart& start)
{
    // Only the uid and option of the start message are recorded.
    Record("BeginGame", start.uid, start.option);
}

void CRecordingTableServices::EndGame()
{
    Record("EndGame");
}

void CRecordingTableServices::UpdateButtons()
{
    Record("UpdateButtons");
}

void CRecordingTableServices::UpdatePlayerInfo()
{
    Record("UpdatePlayerInfo");
}

bool CRecordingTableServices::SendToLocalGame(qnp::IProtocol* message)
{
    // A null message is recorded with id 0, and the scripted result is returned either way.
    Record("SendToLocalGame", message ? message->id() : 0);
    return m_SendToLocalGameResult;
}

void CRecordingTableServices::ShowHint()
{
    Record("ShowHint");
}

void CRecordingTableServices::ReplayRestart()
{
    Record("ReplayRestart");
}

void CRecordingTableServices::ShowCardRecordDump()
{
    Record("ShowCardRecordDump");
}

void CRecordingTableServices::ApplyPaiAnalysis()
{
    Record("ApplyPaiAnalysis");
}

void CRecordingTableServices::ShowNoticeBox(const Json::Value& notice)
{
    Record("ShowNoticeBox", notice);
}

void CRecordingTableServices::ShowPartnerInfo(const Json::Value& partner)
{
    Record("ShowPartnerInfo", partner);
}

void CRecordingTableServices::ShowUserSettings()
{
    Record("ShowUserSettings");
}

void CRecordingTableServices::UseRedealProp()
{
    Record("UseRedealProp");
}

void CRecordingTableServices::UseSwapCardProp()
{
    Record("UseSwapCardProp");
}

void CRecordingTableServices::ShowEnergyMarket()
{
    Record("ShowEnergyMarket");
}

void CRecordingTableServices::ChangePassword()
{
    Record("ChangePassword");
}

bool CRecordingTableServices::Relogin(bool relogin)
{
    Record("Relogin", relogin);
    // Returns m_ReloginResult on every call.
    return m_ReloginResult;
}

void CRecordingTableServices::RequestRankingList()
{
    Record("RequestRankingList");
}

RichEdit CRecordingTableServices::ActiveChatBox()
{
    // Not recorded; returns the script's box.
    return m_ActiveChatBox;
}

void CRecordingTableServices::AppendJsonChat(const Json::Value& line, RichEdit box)
{
    // Records the JSON line together with the box it was meant for.
    Record("AppendJsonChat", line, box);
}

namespace {

const char* BoxFontName(ITableServices::BoxFont font)
{
    // Any font other than Title is recorded as "Body".
    return font == ITableServices::BoxFont::Title ? "Title" : "Body";
}

std::string Hex(uint32_t value)
{
    // Nine chars: eight hex digits and the terminating null.
    char text[9];
    // Uppercase and zero-padded to eight digits, so 0xFF00 gives "0000FF00".
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

}  // namespace

int CRecordingTableServices::GetBoxTextSize() const
{
    // Not recorded; returns the script's size.
    return m_BoxTextSize;
}

void CRecordingTableServices::ClearBoxText(BoxFont font)
{
    Record("ClearBoxText", BoxFontName(font));
}

void CRecordingTableServices::AddBoxText(BoxFont font, const std::wstring& text, uint32_t color, int size, bool bold,
                                         bool italic, bool smooth, const std::wstring& face)
{
    // The colour goes through Hex so it is compared as text; the other arguments are recorded as
    // given.
    Record("AddBoxText", BoxFontName(font), text, Hex(color), size, bold, italic, smooth, face);
}

void CRecordingTableServices::NewBoxLine(BoxFont font)
{
    Record("NewBoxLine", BoxFontName(font));
}

void CRecordingTableServices::SetBoxTextAlign(BoxFont font, int align)
{
    Record("SetBoxTextAlign", BoxFontName(font), align);
}

void CRecordingTableServices::SetResultFontColor(uint32_t color)
{
    // Recorded as hex text, like the box colours.
    Record("SetResultFontColor", Hex(color));
}

void CRecordingTableServices::SetResultFontScale(float scale)
{
    Record("SetResultFontScale", scale);
}

// Lobby presence and chat.
void CRecordingTableServices::ShowReadyHand(int viewSeat, bool show)
{
    Record("ShowReadyHand", viewSeat, show);
}

void CRecordingTableServices::QueueFlyMessage(const qnp::CChatMsg& message)
{
    // Records the sender name, target uid and text, not the whole message.
    Record("QueueFlyMessage", message.fromName, message.toUid, message.text);
}

// Settings, chat and administration; props.
void CRecordingTableServices::SetButtonSwitch(ButtonSwitch button, bool show)
{
    // Anything that is neither SwapServer nor Redeal is named "SwapCard".
    const char* name = button == ButtonSwitch::SwapServer ? "SwapServer"
                       : button == ButtonSwitch::Redeal   ? "Redeal"
                                                          : "SwapCard";
    Record("SetButtonSwitch", name, show);
    // Stores the state, so GetButtonSwitch reads back the last value set for each button.
    m_ButtonSwitches[button] = show;
}

bool CRecordingTableServices::GetButtonSwitch(ButtonSwitch button) const
{
    const auto found = m_ButtonSwitches.find(button);
    // A button never set reads false.
    return found != m_ButtonSwitches.end() && found->second;
}

void CRecordingTableServices::SetButtonTip(const std::wstring& button, const std::wstring& tip, uint32_t colour,
                                           int baseSize)
{
    // The tip's colour is recorded as hex text and the size as given.
    Record("SetButtonTip", button, tip, Hex(colour), baseSize);
}

void CRecordingTableServices::ClickButton(const std::wstring& button)
{
    Record("ClickButton", button);
}

// Page panels and account buttons.
void CRecordingTableServices::ShowHelp()
{
    Record("ShowHelp");
}
