#pragma once
// The card table's services (ITableServices) over the scene toolkit and the
// 2D engine. The table's operations, named as members of the main window
// TFormMainFrame, are grouped in one class per family, and this class
// forwards to them:
//
//   CTableScene     scene build and teardown
//   CTableInput     frame, render, window messages, gestures, keys, sounds
//   CTableLayout    card layout, scene resize, desktop message
//   CTableControls  selection check, button states and rows, right panel
//   CTableButtonCommands  the button dispatcher and its one-line commands
//   CTableStartCommands   start, challenge, resign
//   CTablePlayCommands    play, pass, automatic pass
//   CTableTurns     play application and turn order
//   CTableGameFlow  new hand, game start and end, the game messages' send path
//   CTableDeal      the deal display
//   CTableTexts     the text layer: seat lines, information block
//   CTablePlayerInfo  the seat texts and score bars
//   CTableNotice    the notice box, the partner's record, JSON chat lines
//   CTableHints     the hint and the card analysis request
//   CTableAnalysis  the analysis applied, the card-record dump
//   CTableReplay    the replay controls
//   CTableAccountCommands  relogin, password, settings, ranking, details,
//                   saved games, leave
//   CTableMarketCommands   help, forum, market, referrer, the two props
//
// The families reach each other's operations through this class, as the
// main window's members call each other. Operations of later table work are
// no-ops that log their first call and answer "nothing done"; the ones the
// families call (OnTableButton, ApplyHint, ShowCardRecordDump,
// DrawMatchPanel, UpdatePlayerInfo, SetTurnControlsAlpha) are virtual so a
// test can watch them.
//
// UI thread only.

#include "client/main/ITableServices.h"
#include "client/table/CTableAccountCommands.h"
#include "client/table/CTableAnalysis.h"
#include "client/table/CTableButtonCommands.h"
#include "client/table/CTableContext.h"
#include "client/table/CTableControls.h"
#include "client/table/CTableDeal.h"
#include "client/table/CTableGameFlow.h"
#include "client/table/CTableHints.h"
#include "client/table/CTableInput.h"
#include "client/table/CTableLayout.h"
#include "client/table/CTableMarketCommands.h"
#include "client/table/CTableNotice.h"
#include "client/table/CTablePlayerInfo.h"
#include "client/table/CTablePlayCommands.h"
#include "client/table/CTableReplay.h"
#include "client/table/CTableScene.h"
#include "client/table/CTableStartCommands.h"
#include "client/table/CTableTexts.h"
#include "client/table/CTableTurns.h"

#include <set>
#include <string>

class CHgeFont;

class CTableServices : public ITableServices {
public:
    explicit CTableServices(CTableContext context);
    ~CTableServices() override;
    CTableServices(const CTableServices&) = delete;
    CTableServices& operator=(const CTableServices&) = delete;

    CTableScene& GetScene() { return m_Scene; }
    const CTableContext& GetContext() const { return m_Context; }

    // Operations of the families that the main window core (client/main)
    // does not call.
    void OnSceneMouseMove(WPARAM keyFlags);
    void OnSceneLButtonUp(WPARAM keyFlags);
    void OnSceneLButtonDblClk(WPARAM keyFlags);
    void OnSceneRButtonDown(WPARAM keyFlags);
    void OnSceneMButtonDown(WPARAM keyFlags);
    void OnSceneXButtonDown(WPARAM keyFlags);
    void OnSceneKeyDown(WPARAM virtualKey, LPARAM keyData);
    void UpdateTurnClock();
    int HitTestHandCard() const;
    void LayoutSceneWidgets();
    void LayoutTableButtons();
    int GetPlayToBeat(uint8_t* cards) const;
    int GetSelectedCards(uint8_t* cards) const;
    bool CanPlaySelection() const;
    bool HasPlayToBeat() const;
    bool CanSwapCard() const;
    // The hint step: selects the suggestion at the hint index.
    virtual void ApplyHint();

    // Table buttons: the commands the dispatcher runs that the main window
    // core (client/main) does not call (virtual, so a test sees which one a button runs).
    virtual void Challenge();
    virtual void Resign();
    virtual void AnalyseCards();
    virtual void RequestRoomTables();
    virtual void LeaveTable();
    virtual void CloseWindow();
    virtual void MinimizeWindow();
    virtual void ShowRightPanelButton();
    virtual void HideRightPanelButton();
    virtual void ShowHelp();
    virtual void ShowWebAccount();
    virtual void ConvertReferrerScore();
    virtual void ReplayStepBack();
    virtual void ReplayStep();
    virtual void ReplayToEnd();
    virtual void RequestUserDetails();
    virtual void RequestSaveList();
    // The command window (the help speed button for administrators).
    void ShowCmdWnd();

    // Play application, turns, deal.
    void NextTurn();
    void AdvanceTurnTo(int viewSeat);
    int NextSeatWithCards(int viewSeat) const;
    bool IsHandOver() const;
    void RecordPlay(int viewSeat, const uint8_t* cards, int count);
    void RemoveSelectedCards(int viewSeat);
    void ClearSelection(int viewSeat);
    void BeginDealAnimation();
    std::wstring PlayedCardsText(int viewSeat) const;
    std::wstring RemainingCardsText() const;
    // Table texts.
    std::wstring ExpandSeatPlaceholders(const std::wstring& text) const;
    std::wstring GetLevelTitle(int64_t level) const;
    // Offline to the local rules engine, online to the game connection;
    // false when the message did not go out.
    bool SendGameMsg(qnp::IProtocol* message);

    int CreateScene(const std::wstring& logFile) override;
    void DestroyScene() override;
    void ResizeScene() override;
    bool UpdateScene() override;
    bool RenderScene() override;
    std::optional<uint32_t> NextSceneChangeIn() const override;
    int HandleSceneMessage(HWND window, UINT message, bool& handled, LPARAM lParam, WPARAM wParam) override;
    void OnTableButton(CHgeWindow* window) override;
    void OnSceneLButtonDown(WPARAM keyFlags) override;
    void DrawMatchPanel() override;
    // Where the text layer puts the four name lines now.
    std::array<CTableTexts::TextRect, 4> NameLineRects() const { return m_Texts.NameLineRects(); }
    std::vector<CTableTexts::TextRect> InformationLineRects() const { return m_Texts.InformationLineRects(); }
    std::array<CTableTexts::TextRect, 4> CardCounterLineRects() const { return m_Texts.CardCounterLineRects(); }
    void DrawSeatTexts() override;
    void LayoutDesktopMessage() override;
    void KeepInformationClear();
    void LayoutCards() override;
    void ShowRightPanel(bool show) override;
    uint32_t PlayEffect(uint32_t effect, int volume, int pan, float pitch, bool loop) override;
    uint32_t GetEffect(const std::wstring& sound) const override;
    void PlayBeepSound() override;
    void PlayPrivateChatSound() override;

    void ResetHgeData() override;
    void ResetTable() override;
    void SetDesktopBGMsg(const std::wstring& text, const std::wstring& displayText, const std::wstring& faceList,
                         int color, int size) override;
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
    void SortHand(int viewSeat, bool clearSelection) override;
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

    // Hand result.
    int GetBoxTextSize() const override;
    void ClearBoxText(BoxFont font) override;
    void AddBoxText(BoxFont font, const std::wstring& text, uint32_t color, int size, bool bold, bool italic,
                    bool smooth, const std::wstring& face) override;
    void NewBoxLine(BoxFont font) override;
    void SetBoxTextAlign(BoxFont font, int align) override;
    void SetResultFontColor(uint32_t color) override;
    void SetResultFontScale(float scale) override;

    // Lobby presence and chat.
    void ShowReadyHand(int viewSeat, bool show) override;
    void QueueFlyMessage(const qnp::CChatMsg& message) override;

    // Settings, chat and administration; props.
    void SetButtonSwitch(ButtonSwitch button, bool show) override;
    bool GetButtonSwitch(ButtonSwitch button) const override;
    void SetButtonTip(const std::wstring& button, const std::wstring& tip, uint32_t colour, int baseSize) override;
    void ClickButton(const std::wstring& button) override;

private:
    // The window of the scene's tree with that name; null when none.
    CHgeWindow* FindWindow(const std::wstring& name) const;
    // The result box's title or body font; null before the scene stands.
    CHgeFont* BoxText(BoxFont font) const;

    CTableContext m_Context;
    CHgeData& m_HgeData;
    CClientData& m_ClientData;
    ILobbyServices& m_Lobby;
    CTableLayout m_Layout;
    CTableControls m_Controls;
    CTableInput m_Input;
    CTableButtonCommands m_ButtonCommands;
    CTableStartCommands m_StartCommands;
    CTablePlayCommands m_PlayCommands;
    CTableTurns m_Turns;
    CTableGameFlow m_GameFlow;
    CTableDeal m_Deal;
    CTableTexts m_Texts;
    CTablePlayerInfo m_PlayerInfo;
    CTableHints m_Hints;
    CTableAnalysis m_Analysis;
    CTableReplay m_Replay;
    CTableNotice m_Notice;
    CTableAccountCommands m_AccountCommands;
    CTableMarketCommands m_MarketCommands;
    CTableScene m_Scene;  // last: its teardown runs first
};
