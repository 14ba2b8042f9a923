#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "platform/hge/enginewindow.h"
#include "platform/hge/hge.h"
#include "scene/CDesktopBGMsg.h"

class hgeSprite;
class CHgeWindow;
class GfxFont;

// The drawing data of the card table: the engine, the card textures and
// sprites, fonts, sound effects, per-frame counters, the pointer, the window
// tree's root and direct pointers to the table's named windows, a few table
// flags, the installed font faces and the background texts.
//
// The main window creates it before the scene and destroys it last. The
// table's scene builder fills the engine, textures, sprites, windows and
// effects; the table's tear-down frees the window tree (through its root),
// the textures and the engine before this record is destroyed. This record
// owns the sprites and the three fonts; the window pointers point into the
// tree that the root owns.
//
// Asset names are relative to the program's image folder (images) and sound
// folder (sounds), spelled with '\' as the engine's path resolver expects.
//
// UI thread only.
class CHgeData {
public:
    static constexpr int Seats = 4;
    static constexpr int SeatCards = 27;
    static constexpr int DealCards = 108;
    static constexpr int CardSheets = 5;
    // One sprite per card code 0..57: 1-52 the faces, 53 and 54 the jokers,
    // 55 (and 56) the face-down card, 0 (and 57) the empty-slot cell.
    static constexpr int CardSprites = 58;
    static constexpr int Effects = 9;
    static constexpr int CountdownTicks = 5;

    // The image names, formatted with the sheet number 0..4.
    static constexpr const wchar_t* CardSheetFormat = L"pai\\cardstex%d.png";
    static constexpr const wchar_t* SystemMessageBackground = L"game\\sysmsgbg.png";
    static constexpr const wchar_t* ReadyHandImage = L"game\\hand.png";
    // "challenge button tip", "challenge jf tip", "jf tip".
    static constexpr std::array<const wchar_t*, 3> TipPictureImages = {
        L"pai\\challenge_tip.png", L"pai\\chall_jf_tip.png", L"pai\\jf_tip.png"};

    // The sound effects, by EffectIndex.
    enum EffectIndex {
        EffectStart,
        EffectSelect,
        EffectReady,
        EffectPass,
        EffectOut,
        EffectDeal,
        EffectBomb,
        EffectBeep,
        EffectPrivateChat,
    };
    static constexpr std::array<const wchar_t*, Effects> EffectSounds = {
        L"pai\\start.wav", L"pai\\select.wav", L"pai\\ready.wav", L"pai\\pass.wav", L"pai\\out.wav",
        L"pai\\deal.wav",  L"pai\\bomb.wav",   L"common\\beep.wav", L"common\\privatechat.wav"};
    // Formatted with the seconds left, 1..5.
    static constexpr const wchar_t* CountdownTickFormat = L"common\\r%d.wav";

    // The table's buttons, by ButtonIndex; the tag is the command a click
    // runs.
    enum ButtonIndex {
        ButtonStart,
        ButtonChallenge,
        ButtonResign,
        ButtonTable,
        ButtonLeave,
        ButtonRedeal,
        ButtonSwapCards,
        ButtonOut,
        ButtonCancel,
        ButtonTips,
        ButtonAnalyse,
        ButtonLookPrevious,
        ButtonUserSet,
        ButtonArrange,
        ButtonResort,
        ButtonRanking,
        ButtonChangePassword,
        ButtonWindowMin,
        ButtonWindowRestore,
        ButtonWindowClose,
        ButtonRightShow,
        ButtonRightHide,
        ButtonLogin,
        ButtonReferrer,
        ButtonHelp,
        ButtonUseEnergy,
        ButtonSwapGameServer,
        ButtonReplayFirst,
        ButtonReplayPrevious,
        ButtonReplayNext,
        ButtonReplayLast,
        ButtonBbs,
        ButtonPlayerInfo,
        ButtonSaveList,
        ButtonCount
    };
    struct ButtonName {
        const wchar_t* name;
        int tag;
    };
    static constexpr std::array<ButtonName, ButtonCount> Buttons = {{
        {L"button start", 151},
        {L"button challenge", 152},
        {L"button resign", 153},
        {L"button table", 177},
        {L"button leave", 178},
        {L"button redeal", 200},
        {L"button swappai", 201},
        {L"button out", 154},
        {L"button cancel", 155},
        {L"button tips", 156},
        {L"button analyse", 157},
        {L"button look prev", 163},
        {L"button user set", 164},
        {L"button arrange", 161},
        {L"button resort", 162},
        {L"button ranking", 184},
        {L"button change password", 185},
        {L"button window min", 183},
        {L"button window restore", 182},
        {L"button window close", 181},
        {L"button right show", 187},
        {L"button right hide", 188},
        {L"button login", 186},
        {L"button referrer", 192},
        {L"button help", 189},
        {L"button use energy", 191},
        {L"button swap game server", 193},
        {L"button fupan first", 194},
        {L"button fupan prev", 195},
        {L"button fupan next", 196},
        {L"button fupan last", 197},
        {L"button bbs", 190},
        {L"button player info", 198},
        {L"button save list", 199},
    }};

    // The face ChooseFontFace falls back to.
    static constexpr const wchar_t* FallbackFace = L"楷体";

    CHgeData();
    ~CHgeData();
    CHgeData(const CHgeData&) = delete;
    CHgeData& operator=(const CHgeData&) = delete;

    // ResetTable, then hides the swap-server button.
    void Reset();
    // Clears the table flags and both background texts, hides the result
    // box and the ready hands and empties the fly-message queue; windows
    // that do not exist yet are left alone.
    void ResetTable();
    // Sets the table's background text (clearing the welcome flag).
    void SetDesktopBGMsg(const std::wstring& text, const std::wstring& displayText, const std::wstring& faceList,
                         int color, int size);
    // Sets the text drawn when the table's text is empty.
    void SetDefaultDesktopBGMsg(const std::wstring& text, const std::wstring& displayText,
                                const std::wstring& faceList, int color, int size);
    // The first face of a comma-separated list (quotation marks removed,
    // empty parts dropped) that is installed, compared exactly; else
    // FallbackFace.
    std::wstring ChooseFontFace(const std::wstring& faceList) const;

    HGE* m_Engine = nullptr;  // made and released by the table
    std::array<HTEXTURE, CardSheets> m_CardTextures{};
    std::array<std::unique_ptr<hgeSprite>, CardSprites> m_CardSprites;  // by card code
    HTEXTURE m_SystemMessageTexture = 0;
    std::unique_ptr<hgeSprite> m_SystemMessageSprite;
    // The table's text fonts, remade by the table from the base font size.
    std::unique_ptr<GfxFont> m_InfoFont;
    std::unique_ptr<GfxFont> m_LargeFont;
    int m_FrameCount = 0;
    uint32_t m_LastFrameTime = 0;  // milliseconds of the system clock
    float m_FrameTime = 0;         // seconds, the current frame's delta
    int m_BaseFontSize = 0;        // set by the table from the panel size
    int m_PointerX = -1;
    int m_PointerY = -1;
    bool m_SpreadHand = false;     // spreads the own hand wider
    bool m_Welcome = false;        // the welcome text is the background text
    bool m_ShowSwapServerButton = false;
    bool m_ShowRedealButton = false;
    bool m_ShowSwapCardButton = false;
    std::set<std::wstring> m_InstalledFaces;  // filled by the main window
    CHgeWindow* m_Root = nullptr;             // the tree; freed by the table
    HCURSOR m_ArrowCursor = nullptr;
    HCURSOR m_HandCursor = nullptr;
    CHgeWindow* m_Desktop = nullptr;
    // By view seat and slot.
    std::array<std::array<CHgeWindow*, SeatCards>, Seats> m_HandCards{};
    std::array<std::array<CHgeWindow*, SeatCards>, Seats> m_PlayedCards{};
    std::array<std::array<CHgeWindow*, SeatCards>, Seats> m_PreviousTrick{};
    std::array<CHgeWindow*, DealCards> m_DealCards{};
    std::array<CHgeWindow*, Seats> m_TurnClocks{};
    CHgeWindow* m_ResultBox = nullptr;
    std::array<CHgeWindow*, Seats> m_SeatBars{};
    std::array<CHgeWindow*, Seats> m_CardsLeft{};
    CHgeWindow* m_FlyMessage = nullptr;
    CHgeWindow* m_BackgroundMessage = nullptr;
    std::array<CHgeWindow*, TipPictureImages.size()> m_TipPictures{};
    CHgeWindow* m_UpdateBar = nullptr;
    std::array<CHgeWindow*, Seats> m_ReadyHands{};
    // The line-drawn bars: [0] and [1] "pg2test", [2] and [3] "challenge_jf";
    // a bar the table does not make stays null.
    std::array<CHgeWindow*, 4> m_Bars{};
    std::array<CHgeWindow*, ButtonCount> m_Buttons{};
    std::unique_ptr<GfxFont> m_ResultFont;  // "黑体"
    int m_InfoTextX = 8;                    // where the information lines start
    int m_InfoTextY = 8;
    int m_HintFlag = 0;
    std::array<HEFFECT, Effects> m_Effects{};
    std::array<HEFFECT, CountdownTicks> m_CountdownTicks{};  // by seconds left - 1
    CDesktopBGMsg m_TableMessage;
    CDesktopBGMsg m_FallbackMessage;
    // In engine-window pixels: the top of the own hand row, the left of the
    // right seat's column, the bottom of the top seat's row and the right of
    // the left seat's column.
    std::array<float, 4> m_InnerHandEdges{};
    // The strip below the desktop, set by the table's layout: the height of
    // one of its rows and how many rows it has (1 or 2). The own name line
    // keeps to the bottom row; the bottom-right buttons stand on the top row.
    float m_BottomRowHeight = 0;
    int m_BottomRows = 1;
    int m_F12Count = 0;  // consecutive F12 presses in replay mode

private:
    void SetMessage(CDesktopBGMsg& message, const std::wstring& text, const std::wstring& displayText,
                    const std::wstring& faceList, int color, int size) const;
};
