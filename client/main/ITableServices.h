#pragma once
// ITableServices: what the main window's handlers ask of the card table (the
// scene in the left panel, its buttons and commands, card layout, deals,
// turns, replays and the offline route to the rules engine). client_table
// implements it on the scene toolkit; the tests use a recording fake.
//
// Windows of the table's scene are named as in the scene's window tree
// ("root", "button user set", ...); an operation on a window that does not
// exist does nothing. Seats are view seats unless said otherwise.
//
// UI thread only. Several operations run nested message loops (dialogs).

#include <cstdint>
#include <optional>
#include <string>

#include <json/value.h>

#include "client/main/RichEdit.h"
#include "platform/core/win32.h"
#include "qnp/messages_game.h"
#include "qnp/messages_lobby.h"
#include "qnp/protocolbase.h"

class CHgeWindow;

class ITableServices {
public:
    virtual ~ITableServices() = default;

    // Scene and frame.
    // 0 when the scene stands, 1 when the engine cannot be started.
    virtual int CreateScene(const std::wstring& logFile) = 0;
    // Frees the scene; a second call, or one without a scene, does nothing.
    virtual void DestroyScene() = 0;
    virtual void ResizeScene() = 0;
    // The engine's frame function; false keeps the engine running.
    virtual bool UpdateScene() = 0;
    // The engine's render function; false.
    virtual bool RenderScene() = 0;
    // When the scene next looks different with time alone, in milliseconds
    // from now: 0 while it moves (a motion step, a fly message, a fading
    // tip), so the next frame differs from the last one; later for what
    // changes slowly (the turn clock's bar, at its next pixel; the welcome
    // text, when its delay ends); none when it stands still until something
    // else changes it. A table without a scene never changes.
    virtual std::optional<uint32_t> NextSceneChangeIn() const { return std::nullopt; }
    // The engine window's procedure in front of the engine's own.
    virtual int HandleSceneMessage(HWND window, UINT message, bool& handled, LPARAM lParam, WPARAM wParam) = 0;
    // A click on a table button (the window's tag is the command); nothing
    // while the client is busy updating.
    virtual void OnTableButton(CHgeWindow* window) = 0;
    virtual void OnSceneLButtonDown(WPARAM keyFlags) = 0;
    virtual void DrawMatchPanel() = 0;
    virtual void DrawSeatTexts() = 0;
    virtual void LayoutDesktopMessage() = 0;
    virtual void LayoutCards() = 0;
    // Shows or hides the right panel and fits the scene again when the
    // wanted state differs from the client data's.
    virtual void ShowRightPanel(bool show) = 0;
    // An engine effect handle of the drawing data; volume 0..100, pan
    // -100..100. The engine channel, 0 when nothing plays (sound off).
    virtual uint32_t PlayEffect(uint32_t effect, int volume, int pan, float pitch, bool loop) = 0;
    // The effect handle the scene loaded from a sound file name as the
    // table spells it ("pai\\deal.wav", "common\\r3.wav"); 0 when none.
    virtual uint32_t GetEffect(const std::wstring& sound) const = 0;
    virtual void PlayBeepSound() = 0;
    virtual void PlayPrivateChatSound() = 0;

    // The drawing data.
    // Its reset before a login (the table reset, then the swap-server button
    // hidden).
    virtual void ResetHgeData() = 0;
    // Table flags and background texts cleared, result box and ready hands
    // hidden, fly messages dropped.
    virtual void ResetTable() = 0;
    // The table's background text; clears the welcome flag.
    virtual void SetDesktopBGMsg(const std::wstring& text, const std::wstring& displayText,
                                 const std::wstring& faceList, int color, int size) = 0;
    // The welcome flag: the background text is the area's welcome, removed
    // again by a new hand.
    virtual void SetWelcome(bool welcome) = 0;
    // The first installed face of a comma-separated list.
    virtual std::wstring ChooseFontFace(const std::wstring& faceList) const = 0;

    // Widgets of the table's windows, by window name.
    virtual std::wstring GetPicturePath(const std::wstring& window) const = 0;
    virtual void LoadPicture(const std::wstring& window, const std::wstring& path) = 0;
    virtual void SetVisible(const std::wstring& window, bool visible) = 0;
    // False for a window that does not exist.
    virtual bool IsVisible(const std::wstring& window) const = 0;
    virtual bool IsEnabled(const std::wstring& window) const = 0;
    virtual void FadeIn(const std::wstring& window, float seconds) = 0;
    // A table button's small remind icon.
    virtual void ShowIcon(const std::wstring& button, bool show) = 0;
    // The result box: the space under its title, its cup picture.
    virtual void SetTitleGap(int gap) = 0;
    virtual void ShowCup(bool show) = 0;
    // A progress bar's text colour (0xAARRGGBB), value, maximum and text.
    virtual void SetTextColor(const std::wstring& bar, uint32_t color) = 0;
    virtual void SetValue(const std::wstring& bar, int value) = 0;
    virtual void SetMax(const std::wstring& bar, int maximum) = 0;
    virtual void SetText(const std::wstring& bar, const std::wstring& text) = 0;

    // Game flow on the table.
    // Sends the start (0 plain, 1 challenge with points, 2 with energy, 9
    // resign, or the ranking-match value) when the start button is usable.
    virtual void StartGame(int option) = 0;
    virtual void PlayCards() = 0;
    virtual void PassTurn() = 0;
    virtual void AutoPass() = 0;
    // play in view seats; fromServer: a play the server relayed.
    virtual void ApplyPlay(const qnp::CPaiOutPai& play, bool fromServer) = 0;
    // -1 ends the turn.
    virtual void SetTurn(int viewSeat) = 0;
    virtual void SetTurnControlsAlpha(int alpha) = 0;
    virtual void ShowPreviousTrick() = 0;
    virtual void SortHand(int viewSeat, bool redraw) = 0;
    virtual void StartDeal(bool animated) = 0;
    virtual void LayoutDealDeck() = 0;
    virtual void FinishDeal() = 0;
    virtual void NewRound() = 0;
    // A copy of the received start with user id 0.
    virtual void BeginGame(const qnp::CGameClientStart& start) = 0;
    virtual void EndGame() = 0;
    virtual void UpdateButtons() = 0;
    virtual void UpdatePlayerInfo() = 0;
    // The offline route while no login has been started: the start and the
    // own play go to the local rules engine; false for any other message.
    // The caller keeps the message.
    virtual bool SendToLocalGame(qnp::IProtocol* message) = 0;
    virtual void ShowHint() = 0;
    virtual void ReplayRestart() = 0;
    virtual void ShowCardRecordDump() = 0;
    virtual void ApplyPaiAnalysis() = 0;
    virtual void ShowNoticeBox(const Json::Value& notice) = 0;
    virtual void ShowPartnerInfo(const Json::Value& partner) = 0;
    virtual void ShowUserSettings() = 0;
    virtual void UseRedealProp() = 0;
    virtual void UseSwapCardProp() = 0;
    virtual void ShowEnergyMarket() = 0;
    virtual void ChangePassword() = 0;
    // Opens the login dialog; true when a new account was taken and the
    // connection started again.
    virtual bool Relogin(bool relogin) = 0;
    virtual void RequestRankingList() = 0;
    // reChatLobby when it is visible, else reChatTable when that is visible,
    // else reChatLobby.
    virtual RichEdit ActiveChatBox() = 0;
    // One chat line of the JSON chat format ("dc", "text" segments).
    virtual void AppendJsonChat(const Json::Value& line, RichEdit box) = 0;

    // Hand result: the result box's title and body texts (the box's two
    // fonts), the size its texts are drawn at (14 or more) and the big
    // result font. Colours are 0xAARRGGBB; align 0 left, 1 centred, 2 right.
    enum class BoxFont { Title, Body };
    virtual int GetBoxTextSize() const = 0;
    virtual void ClearBoxText(BoxFont font) = 0;
    virtual void AddBoxText(BoxFont font, const std::wstring& text, uint32_t color, int size, bool bold,
                            bool italic, bool smooth, const std::wstring& face) = 0;
    virtual void NewBoxLine(BoxFont font) = 0;
    virtual void SetBoxTextAlign(BoxFont font, int align) = 0;
    virtual void SetResultFontColor(uint32_t color) = 0;
    virtual void SetResultFontScale(float scale) = 0;

    // Lobby presence and chat.
    // The ready-hand sign of a view seat 0..3; other seats do nothing.
    virtual void ShowReadyHand(int viewSeat, bool show) = 0;
    // Queues a system message on the scrolling-message line (its fields as
    // the line reads them; the face already chosen).
    virtual void QueueFlyMessage(const qnp::CChatMsg& message) = 0;

    // Settings, chat and administration; props: the drawing data's button
    // switches, a scene button's hover tip (its font baseSize times the
    // virtual desktop's effective scale, truncated; colour 0xAARRGGBB) and a
    // press of a scene button from code, as a click would press it.
    enum class ButtonSwitch { SwapServer, Redeal, SwapCard };
    virtual void SetButtonSwitch(ButtonSwitch button, bool show) = 0;
    virtual bool GetButtonSwitch(ButtonSwitch button) const = 0;
    virtual void SetButtonTip(const std::wstring& button, const std::wstring& tip, uint32_t colour, int baseSize) = 0;
    virtual void ClickButton(const std::wstring& button) = 0;

    // Page panels and account buttons: the help page (the help button of
    // everybody but administrators).
    virtual void ShowHelp() = 0;

protected:
    ITableServices() = default;
    ITableServices(const ITableServices&) = default;
    ITableServices& operator=(const ITableServices&) = default;
};
