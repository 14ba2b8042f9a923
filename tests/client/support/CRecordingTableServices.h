#pragma once
// A card table that draws nothing: it records every operation as a line
// (CallRecorder.h) and answers the queries from its script members. Windows
// the script marks visible or enabled read so; SetVisible and LoadPicture
// change the script as the table would.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/main/ITableServices.h"
#include "tests/client/support/CallRecorder.h"

class CRecordingTableServices : public ITableServices, public CCallRecorder {
public:
    int CreateScene(const std::wstring& logFile) override;
    void DestroyScene() override;
    void ResizeScene() override;
    bool UpdateScene() override;
    bool RenderScene() override;
    int HandleSceneMessage(HWND window, UINT message, bool& handled, LPARAM lParam, WPARAM wParam) override;
    void OnTableButton(CHgeWindow* window) override;
    void OnSceneLButtonDown(WPARAM keyFlags) override;
    void DrawMatchPanel() override;
    void DrawSeatTexts() override;
    void LayoutDesktopMessage() override;
    void LayoutCards() override;
    void ShowRightPanel(bool show) override;
    uint32_t PlayEffect(uint32_t effect, int volume, int pan, float pitch, bool loop) override;
    uint32_t GetEffect(const std::wstring& sound) const override;
    void PlayBeepSound() override;
    void PlayPrivateChatSound() override;
    void ResetHgeData() override;
    void ResetTable() override;
    void SetDesktopBGMsg(const std::wstring& text, const std::wstring& displayText,
                         const std::wstring& faceList, int color, int size) override;
    void SetWelcome(bool welcome) override;
    std::wstring ChooseFontFace(const std::wstring& faceList) const override;
    std::wstring GetPicturePath(const std::wstring& window) const override;
    void LoadPicture(const std::wstring& window, const std::wstring& path) override;
    void SetVisible(const std::wstring& window, bool visible) override;
    bool IsVisible(const std::wstring& window) const override;
    bool IsEnabled(const std::wstring& window) const override;
    void FadeIn(const std::wstring& window, float seconds) override;
    void ShowIcon(const std::wstring& button, bool show) override;
    void SetTitleGap(int gap) override;
    void ShowCup(bool show) override;
    void SetTextColor(const std::wstring& bar, uint32_t color) override;
    void SetValue(const std::wstring& bar, int value) override;
    void SetMax(const std::wstring& bar, int maximum) override;
    void SetText(const std::wstring& bar, const std::wstring& text) override;
    void StartGame(int option) override;
    void PlayCards() override;
    void PassTurn() override;
    void AutoPass() override;
    void ApplyPlay(const qnp::CPaiOutPai& play, bool fromServer) override;
    void SetTurn(int viewSeat) override;
    void SetTurnControlsAlpha(int alpha) override;
    void ShowPreviousTrick() override;
    void SortHand(int viewSeat, bool redraw) override;
    void StartDeal(bool animated) override;
    void LayoutDealDeck() override;
    void FinishDeal() override;
    void NewRound() override;
    void BeginGame(const qnp::CGameClientStart& start) override;
    void EndGame() override;
    void UpdateButtons() override;
    void UpdatePlayerInfo() override;
    bool SendToLocalGame(qnp::IProtocol* message) override;
    void ShowHint() override;
    void ReplayRestart() override;
    void ShowCardRecordDump() override;
    void ApplyPaiAnalysis() override;
    void ShowNoticeBox(const Json::Value& notice) override;
    void ShowPartnerInfo(const Json::Value& partner) override;
    void ShowUserSettings() override;
    void UseRedealProp() override;
    void UseSwapCardProp() override;
    void ShowEnergyMarket() override;
    void ChangePassword() override;
    bool Relogin(bool relogin) override;
    void RequestRankingList() override;
    RichEdit ActiveChatBox() override;
    void AppendJsonChat(const Json::Value& line, RichEdit box) override;
    // Lobby presence and chat.
    void ShowReadyHand(int viewSeat, bool show) override;
    // Records the fields the line reads: face, repeats, text.
    void QueueFlyMessage(const qnp::CChatMsg& message) override;
    // Settings, chat and administration; props. Switches are recorded by
    // name ("SwapServer", "Redeal", "SwapCard"), colours as eight hex digits.
    void SetButtonSwitch(ButtonSwitch button, bool show) override;
    // The last value set (false before), not recorded as a call.
    bool GetButtonSwitch(ButtonSwitch button) const override;
    void SetButtonTip(const std::wstring& button, const std::wstring& tip, uint32_t colour, int baseSize) override;
    void ClickButton(const std::wstring& button) override;
    // Page panels and account buttons.
    void ShowHelp() override;

    // Hand result. Lines name the font "Title" or "Body" and write colours
    // as eight hex digits ("FF0000FF").
    int GetBoxTextSize() const override;
    void ClearBoxText(BoxFont font) override;
    void AddBoxText(BoxFont font, const std::wstring& text, uint32_t color, int size, bool bold, bool italic,
                    bool smooth, const std::wstring& face) override;
    void NewBoxLine(BoxFont font) override;
    void SetBoxTextAlign(BoxFont font, int align) override;
    void SetResultFontColor(uint32_t color) override;
    void SetResultFontScale(float scale) override;

    // Script.
    int m_CreateSceneResult = 0;
    uint32_t m_PlayEffectChannel = 1;
    std::map<std::wstring, uint32_t> m_Effects;  // by sound file name
    std::wstring m_ChosenFace;                   // empty: the face list itself
    std::map<std::wstring, std::wstring> m_PicturePaths;
    std::map<ButtonSwitch, bool> m_ButtonSwitches;
    std::set<std::wstring> m_Visible;
    std::set<std::wstring> m_Enabled;
    bool m_SendToLocalGameResult = true;
    bool m_ReloginResult = false;
    RichEdit m_ActiveChatBox = RichEdit::reChatLobby;
    int m_BoxTextSize = 14;
    // Every play ApplyPlay was given, whole, in order.
    std::vector<qnp::CPaiOutPai> m_AppliedPlays;
};
