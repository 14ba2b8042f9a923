/*
 * Builds the card table's drawing scene on an HGE engine and takes it down again. CreateScene gets
 * or reuses the engine, routes its frame and render callbacks and its window's messages to the
 * table services, loads the card sheets and cuts them into sprites, builds the window tree under
 * one root with every widget it holds, then loads the fonts and sound effects. Each window,
 * texture, effect and font is stored in a slot of the shared drawing data, where the table's other
 * parts find it. DestroyScene frees the same things in dependency order and nulls every slot, so
 * code that reads those slots sees null once the scene is gone.
 */
#include "client/table/CTableScene.h"

#include "client/main/CClientData.h"
#include "client/main/ITableServices.h"
#include "client/table/CardSpriteTable.h"
#include "client/table/TableButtonTable.h"
#include "platform/hge/engineextras.h"
#include "platform/hge/enginewindow.h"
#include "platform/hge/hgesprite.h"
#include "qnp/log.h"
#include "scene/CGDigital.h"
#include "scene/CHWABox.h"
#include "scene/CHWAButton.h"
#include "scene/CHWAFlyMsg.h"
#include "scene/CHWAPicture.h"
#include "scene/CHWAProgress.h"
#include "scene/CHWAProgressHorizontal.h"
#include "scene/CHWATextBox.h"
#include "scene/CHgeData.h"
#include "scene/CHgeFont.h"
#include "scene/CHgeFontTipText.h"
#include "scene/CHgeWindow.h"
#include "scene/CHgeWindowAction.h"
#include "scene/CTimeLed.h"
#include "scene/GfxFont.h"
#include "util/format.h"

namespace {

// The view seats in the order their card windows are made: the own seat's
// last, so its cards lie on top.
constexpr int CardSeatOrder[CHgeData::Seats] = {3, 1, 2, 0};
// Scale of each view seat's hand cards: view 0 at the same 0.7 as played cards, the two side seats
// at 0.49, and the opposite seat at 0.56, the same as the dealt cards.
constexpr float HandScale[CHgeData::Seats] = {0.7f, 0.49f, 0.56f, 0.49f};
constexpr float PlayedScale = 0.7f;
constexpr float DealScale = 0.56f;
// Draw modes handed to the picture widgets: the felt stretches over its window, cards and signs
// are placed at their picture size, and the side seats' hand cards use the turned placement.
constexpr int PictureDrawModeStretch = 3;
constexpr int PictureDrawModePlace = 7;
constexpr int PictureDrawModePlaceTurned = 8;
// Seconds a turn clock shows when it is first built, before any turn sets it.
constexpr int ClockSeconds = 99;
constexpr float ResultBoxWidth = 400;
constexpr float ResultBoxHeight = 290;
constexpr float SeatBarSide = 150;
constexpr float UpdateBarSide = 500;
constexpr int FlyMessageAlpha = 64;
constexpr float ResultFontSize = 256;
constexpr const wchar_t* ResultFontFace = L"黑体";

// The colours of the line-drawn bars by percentage key.
struct BarColors {
    DWORD bar0, bar15, bar30, track0, border0, border15, border30;
};
constexpr BarColors PlayerBarColors = {0x80800000, 0x80C08000, 0x80106010, 0x60000000,
                                       0xE0800000, 0xE1EC8000, 0xE0106010};
constexpr BarColors ChallengeBarColors = {0xFF800000, 0xFFC08000, 0xFF106010, 0x40000000,
                                          0xFF800000, 0xFFC08000, 0xFF106010};

// Gives a line-drawn bar its bar and border colours from keys 0, 15 and 30 and one track colour,
// then a range of 100 with the bar at full, 100 of 100.
void SetBarColors(CHWAProgressHorizontal& bar, const BarColors& colors)
{
    bar.SetBarColor(0, colors.bar0);
    bar.SetBarColor(15, colors.bar15);
    bar.SetBarColor(30, colors.bar30);
    bar.SetTrackColor(0, colors.track0);
    bar.SetBorderColor(0, colors.border0);
    bar.SetBorderColor(15, colors.border15);
    bar.SetBorderColor(30, colors.border30);
    bar.SetMax(100);
    bar.SetValue(100, false);
}

// Every window of the tree is made here with no extra argument; kind and tag default to 0 for
// windows the table never tells apart by kind.
CHgeWindow* MakeWindow(CHgeWindowAction* action, CHgeWindow* parent, const wchar_t* name, int kind = 0,
                       int tag = 0)
{
    return new CHgeWindow(action, parent, name, kind, tag, nullptr);
}

// A picture window drawn in mode 7 with the picture's size; hidden.
CHgeWindow* MakeHiddenPicture(CHgeWindow* parent, const wchar_t* name, const std::wstring& path)
{
    auto* picture = new CHWAPicture;
    CHgeWindow* window = MakeWindow(picture, parent, name);
    window->SetVisible(false);
    picture->LoadPicture(path);
    picture->SetDrawMode(PictureDrawModePlace);
    // The rect is taken after loading, so the window has the texture's size rather than a fixed
    // one.
    window->SetRect(0, 0, static_cast<float>(picture->GetTextureWidth()),
                    static_cast<float>(picture->GetTextureHeight()));
    return window;
}

}  // namespace

// Only keeps the references; nothing is built until CreateScene.
CTableScene::CTableScene(CTableContext& context, ITableServices& table) : m_Context(context), m_Table(table) {}

// DestroyScene returns at once when no engine is held, so destroying a scene that was never made,
// or was already taken down, does nothing.
CTableScene::~CTableScene()
{
    DestroyScene();
}

// Both are needed: a CreateScene that failed after making the engine leaves the engine set but no
// root, and a later call then reuses that engine.
bool CTableScene::HasScene() const
{
    return m_Context.hgeData.m_Engine && m_Context.hgeData.m_Root;
}

// Plain concatenation: the name is a path relative to the image folder, and no separator is added
// between them.
std::wstring CTableScene::Image(const wchar_t* name) const
{
    return m_Context.clientData.m_ImageFolder + name;
}

std::wstring CTableScene::Sound(const std::wstring& name) const
{
    return m_Context.clientData.m_SoundFolder + name;
}

int CTableScene::CreateScene(const std::wstring& logFile)
{
    // A scene that already stands is kept and reported as built.
    CHgeData& data = m_Context.hgeData;
    if (HasScene())
        return 0;
    // An engine left by an earlier failed attempt is reused rather than created again.
    HGE* engine = data.m_Engine ? data.m_Engine : hgeCreate(HGE_VERSION);
    data.m_Engine = engine;
    if (!engine) {
        Log(3, "The table scene cannot be created: no engine of version %d", HGE_VERSION);
        return 1;
    }
    // Both callbacks capture this scene and the table; DestroyScene replaces them with empty
    // callbacks before the engine is released.
    engine->System_SetState(HGE_FRAMEFUNC, [this] { return m_Table.UpdateScene(); });
    engine->System_SetState(HGE_RENDERFUNC, [this] { return m_Table.RenderScene(); });
    engine->System_SetState(HGE_HIDEMOUSE, false);
    engine->System_SetState(HGE_WINDOWED, true);
    engine->System_SetState(HGE_SHOWSPLASH, false);
    // The engine draws as a child of the left panel, windowed, with the system cursor shown and no
    // splash.
    engine->System_SetState(HGE_HWNDPARENT, m_Context.window.panelLeft);
    if (!logFile.empty())
        engine->System_SetState(HGE_LOGFILE, logFile.c_str());
    // On failure the engine stays in the drawing data, so HasScene stays false and DestroyScene
    // still shuts it down and releases it.
    if (!engine->System_Initiate()) {
        Log(3, "The table scene cannot be created: %s", std::string(engine->System_GetErrorMessage()));
        return 1;
    }

    // The table's procedure sees every message of the engine window first
    // and always passes it on.
    const HWND engineWindow = engine->System_GetState(HGE_HWND);
    // With no class cursor, the cursor shown comes from the windows: the root's default arrow set
    // below and the cursors handed to the fly message.
    SetEngineWindowClassCursor(engineWindow, nullptr);
    // The new procedure reads m_EngineProcedure on every message, so it forwards to the previous
    // procedure once this assignment is done, and returns 0 before that or after teardown. The
    // handled flag is ignored: the engine's own procedure always runs too.
    m_EngineProcedure = SetEngineWindowProcedure(
        engineWindow, [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            bool handled = false;
            m_Table.HandleSceneMessage(window, message, handled, lParam, wParam);
            return m_EngineProcedure ? m_EngineProcedure(window, message, wParam, lParam) : 0;
        });

    // Loaded before the tree, which hands both cursors to the fly message.
    data.m_ArrowCursor = LoadCursor(nullptr, IDC_ARROW);
    data.m_HandCursor = LoadCursor(nullptr, IDC_HAND);
    LoadCardSprites();

    // Set before the tree is built, and cleared only after the engine has been released.
    CHgeWindow::SetEngine(engine);
    BuildWindowTree();

    // The result font starts at scale 0; SetResultFontScale changes it later.
    data.m_ResultFont = std::make_unique<GfxFont>(engine, ResultFontFace, ResultFontSize, true, false, true);
    data.m_ResultFont->SetScale(0);
    data.m_Root->SetDefaultCursor(data.m_ArrowCursor);
    LoadEffects();
    // Runs after the tree is built, because only then are the button slots filled.
    for (const TableButtonSpec& spec : TableButtonSpecs) {
        if (spec.minimumScaleOne)
            data.m_Buttons[spec.index]->SetMinScale(1.0f);
    }
    // The first button update, once every button window exists.
    m_Table.UpdateButtons();
    return 0;
}

void CTableScene::LoadCardSprites()
{
    CHgeData& data = m_Context.hgeData;
    for (int sheet = 0; sheet < CHgeData::CardSheets; ++sheet) {
        // One sheet file per index, named by the sheet format with that index.
        const std::wstring path = m_Context.clientData.m_ImageFolder + FormatStringW(CHgeData::CardSheetFormat, sheet);
        data.m_CardTextures[sheet] = data.m_Engine->Texture_Load(path.c_str());
        // Decoded while the table waits for its first deal, not in its frames.
        Texture_DecodeAhead(data.m_Engine, data.m_CardTextures[sheet]);
    }
    // The deal's first sound then finds the audio output open.
    Audio_OpenAhead(data.m_Engine);
    // Entry 0 first, then the faces suit by suit, then 53 to 57. A sheet
    // that did not load leaves its entries empty: their windows draw nothing.
    for (int entry = 0; entry < CHgeData::CardSprites; ++entry) {
        // Maps the entry to its sheet and to the top-left corner of its cell on that sheet.
        const CardSpriteCell cell = CardSpriteCellOf(entry);
        const HTEXTURE texture = data.m_CardTextures[cell.sheet];
        if (!texture)
            continue;
        // Each sprite is one card cell wide and high, with the shared hot spot, and draws from its
        // sheet's texture, which DestroyScene frees only after the sprites.
        auto sprite = std::make_unique<hgeSprite>(texture, static_cast<float>(cell.x), static_cast<float>(cell.y),
                                                  static_cast<float>(CardCellWidth),
                                                  static_cast<float>(CardCellHeight));
        sprite->SetHotSpot(CardHotSpotX, CardHotSpotY);
        data.m_CardSprites[entry] = std::move(sprite);
    }
}

void CTableScene::LoadEffects()
{
    CHgeData& data = m_Context.hgeData;
    // The effect slots follow EffectSounds by index; GetEffect in the table services looks them up
    // by that same index.
    for (size_t i = 0; i < CHgeData::EffectSounds.size(); ++i)
        data.m_Effects[i] = data.m_Engine->Effect_Load(Sound(CHgeData::EffectSounds[i]).c_str());
    for (int seconds = 1; seconds <= CHgeData::CountdownTicks; ++seconds) {
        // The tick's name is formatted narrow and widened, as the table always did.
        const std::wstring name = AnsiToWide(FormatString("common\\r%d.wav", seconds));
        // Tick n goes to slot n - 1, so the three-second tick lands in slot 2. A sound that fails
        // to load leaves a zero handle, which DestroyScene skips.
        data.m_CountdownTicks[seconds - 1] = data.m_Engine->Effect_Load(Sound(name).c_str());
    }
}

// Windows are made in the same drawing order as the card windows: the root's felt and message
// first, then the desktop and its contents, then the tips, counters, root buttons and bars, and
// finally the fly message, which lies over all of them.
void CTableScene::BuildWindowTree()
{
    CHgeData& data = m_Context.hgeData;

    auto* felt = new CHWAPicture;
    // The root has no parent and is the only window DestroyScene deletes directly.
    CHgeWindow* root = MakeWindow(felt, nullptr, L"root", RootKind);
    data.m_Root = root;
    felt->LoadPicture(Image(BackgroundImage));
    felt->SetDrawMode(PictureDrawModeStretch);

    auto* message = new CHWATextBox;
    data.m_BackgroundMessage = MakeWindow(message, root, L"background system message", BackgroundMessageKind);
    message->SetAlign(CHgeFont::AlignCentre);

    CHgeWindow* desktop = MakeWindow(new CHgeWindowAction, root, L"virtual desktop");
    // Stored before the desktop buttons are built, because BuildButtons reads the desktop's scale
    // for tip sizes.
    data.m_Desktop = desktop;
    BuildCardWindows(desktop);

    // One clock per view seat, all placed at 0,0 until the layout moves them.
    for (int seat = 0; seat < CHgeData::Seats; ++seat) {
        auto* clock = new CTimeLed;
        data.m_TurnClocks[seat] = MakeWindow(clock, desktop, L"virtual time led");
        clock->LoadImages(Image(L"game\\time.png"), Image(L"game\\timel.png"), Image(L"game\\led.png"));
        clock->DecodeAhead(); // first shown in a deal
        clock->SetSeconds(ClockSeconds);
        clock->SetProgress(1.0f);
        data.m_TurnClocks[seat]->SetPos(0, 0);
    }
    for (int seat = 0; seat < CHgeData::Seats; ++seat) {
        auto* sign = new CHWAPicture;
        CHgeWindow* window = MakeWindow(sign, desktop, L"ready hand");
        data.m_ReadyHands[seat] = window;
        sign->SetPixelSnap(true);
        sign->LoadPicture(Image(CHgeData::ReadyHandImage));
        sign->SetDrawMode(PictureDrawModePlace);
        window->SetWidth(static_cast<float>(sign->GetTextureWidth()));
        window->SetHeight(static_cast<float>(sign->GetTextureHeight()));
        window->SetVisible(false);
    }
    // The result box has a fixed 400 by 290 rect and stays hidden until a result is shown.
    auto* box = new CHWABox;
    data.m_ResultBox = MakeWindow(box, desktop, L"virtual box");
    box->SetPixelSnap(true);
    box->LoadImages(Image(L"box\\"));
    data.m_ResultBox->SetRect(0, 0, ResultBoxWidth, ResultBoxHeight);
    data.m_ResultBox->SetVisible(false);
    BuildButtons(desktop, true);

    // Names are matched to tip slots by index, so there must be at least as many names as slots.
    static constexpr const wchar_t* TipNames[] = {L"challenge button tip", L"challenge jf tip", L"jf tip"};
    for (size_t i = 0; i < data.m_TipPictures.size(); ++i)
        data.m_TipPictures[i] = MakeHiddenPicture(root, TipNames[i], Image(CHgeData::TipPictureImages[i]));

    // One card counter per view seat. The one for view 0 starts hidden and the others shown; none
    // takes input, and a count of zero is not drawn.
    for (int seat = 0; seat < CHgeData::Seats; ++seat) {
        auto* counter = new CGDigital;
        CHgeWindow* window = MakeWindow(counter, root, L"pai num");
        data.m_CardsLeft[seat] = window;
        counter->SetPixelSnap(true);
        counter->LoadDigits(Image(L"game\\num.png"));
        counter->DecodeAhead();
        counter->SetShowZero(false);
        window->SetEnabled(false);
        window->SetVisible(seat != 0);
        window->SetPos(0, 0);
    }
    // The buttons that do not belong on the desktop, made on the root after the counters.
    BuildButtons(root, false);
    BuildBars(root);

    auto* flyMessage = new CHWAFlyMsg;
    data.m_FlyMessage = MakeWindow(flyMessage, root, L"fly syste message box");
    flyMessage->LoadBackground(Image(CHgeData::SystemMessageBackground));
    flyMessage->SetPixelSnap(true);
    data.m_FlyMessage->SetAlpha(FlyMessageAlpha);
    flyMessage->SetCursors(data.m_ArrowCursor, data.m_HandCursor);
    data.m_FlyMessage->SetVisible(false);
}

// For each view seat in CardSeatOrder, makes three windows per card slot that share one tag: the
// hand card, the played card and the card of the previous trick. Then it makes the deal cards,
// tagged by index.
void CTableScene::BuildCardWindows(CHgeWindow* desktop)
{
    CHgeData& data = m_Context.hgeData;
    for (int seat : CardSeatOrder) {
        // View seats 1 and 3 are the side seats, whose hand cards are drawn turned.
        const bool side = seat == 1 || seat == 3;
        for (int slot = 0; slot < CHgeData::SeatCards; ++slot) {
            // The tag packs seat and slot, so seat 2, slot 5 gives 517; while the slot stays below
            // 256, seat is tag / 256 and slot is tag % 256.
            const int tag = seat * 256 + slot;
            auto* hand = new CHWAPicture;
            // Hand cards get no rect here, only their seat's scale.
            CHgeWindow* handWindow = MakeWindow(hand, desktop, L"virtual pai", HandCardKind, tag);
            hand->SetPixelSnap(true);
            hand->SetDrawMode(side ? PictureDrawModePlaceTurned : PictureDrawModePlace);
            handWindow->SetScale(HandScale[seat]);
            data.m_HandCards[seat][slot] = handWindow;

            auto* played = new CHWAPicture;
            CHgeWindow* playedWindow = MakeWindow(played, desktop, L"virtual pai out", PlayedCardKind, tag);
            played->SetPixelSnap(true);
            played->SetDrawMode(PictureDrawModePlace);
            // Played and previous-trick cards take one card cell as their rect and the played-card
            // scale.
            playedWindow->SetRect(0, 0, CardCellWidth, CardCellHeight);
            playedWindow->SetScale(PlayedScale);
            data.m_PlayedCards[seat][slot] = playedWindow;

            auto* previous = new CHWAPicture;
            CHgeWindow* previousWindow =
                MakeWindow(previous, desktop, L"virtual pai prev out", PreviousTrickKind, tag);
            previous->SetPixelSnap(true);
            previous->SetDrawMode(PictureDrawModePlace);
            previousWindow->SetRect(0, 0, CardCellWidth, CardCellHeight);
            previousWindow->SetScale(PlayedScale);
            data.m_PreviousTrick[seat][slot] = previousWindow;
        }
    }
    // Deal cards start hidden at the deal scale.
    for (int index = 0; index < CHgeData::DealCards; ++index) {
        auto* dealt = new CHWAPicture;
        CHgeWindow* window = MakeWindow(dealt, desktop, L"virtual pai deal", DealCardKind, index);
        dealt->SetPixelSnap(true);
        dealt->SetDrawMode(PictureDrawModePlace);
        window->SetVisible(false);
        window->SetScale(DealScale);
        data.m_DealCards[index] = window;
    }
}

// Called once for the desktop and once for the root; each spec is built only by the call whose
// onDesktop flag matches, so each button is made once.
void CTableScene::BuildButtons(CHgeWindow* parent, bool onDesktop)
{
    CHgeData& data = m_Context.hgeData;
    // An empty image name gives an empty path, not the bare image folder.
    const auto path = [this](const wchar_t* name) { return *name ? Image(name) : std::wstring(); };
    for (const TableButtonSpec& spec : TableButtonSpecs) {
        if (spec.onDesktop != onDesktop)
            continue;
        const CHgeData::ButtonName& name = CHgeData::Buttons[spec.index];
        auto* button = new CHWAButton;
        // The window's name and tag come from the button table at the spec's index, which is also
        // the button's slot.
        CHgeWindow* window = MakeWindow(button, parent, name.name, ButtonKind, name.tag);
        data.m_Buttons[spec.index] = window;
        button->LoadImages(path(spec.normal), path(spec.focus), path(spec.pushed), path(spec.disabled));
        button->SetPixelSnap(true);
        button->SetTipText(std::make_unique<CHgeFontTipText>());
        // A tip is set only when the spec has text; its size follows the desktop's scale, so
        // m_Desktop must already be set.
        if (*spec.tip)
            button->SetTip(spec.tip, TableTipSize(data.m_Desktop->GetScale()), TableTipColor);
        button->SetTipPosition(spec.tipPosition);
        // An ownScale of 0 leaves the window's scale as it is.
        if (spec.ownScale != 0)
            window->SetScale(spec.ownScale);
        if (*spec.icon)
            button->SetIcon(Image(spec.icon), spec.iconX, spec.iconY);
    }
}

void CTableScene::BuildBars(CHgeWindow* root)
{
    CHgeData& data = m_Context.hgeData;
    for (int index = 0; index < CHgeData::Seats; ++index) {
        // Four seat bars, each in a hidden 150 by 150 rect, with the progress images and
        // horizontal text.
        auto* blood = new CHWAProgress;
        CHgeWindow* window = MakeWindow(blood, root, L"blood");
        data.m_SeatBars[index] = window;
        window->SetVisible(false);
        window->SetRect(0, 0, SeatBarSide, SeatBarSide);
        blood->LoadImages(Image(L"progress\\"));
        blood->SetTextMode(CHWAProgress::Horizontal);
    }

    auto* playerBar = new CHWAProgressHorizontal;
    // The player bar and the challenge bars start hidden with an empty rect and use line-drawn
    // colours rather than images.
    data.m_Bars[0] = MakeWindow(playerBar, root, L"pg2test");
    data.m_Bars[0]->SetVisible(false);
    data.m_Bars[0]->SetRect(0, 0, 0, 0);
    SetBarColors(*playerBar, PlayerBarColors);
    // Challenge bars fill m_Bars from slot 2 to the end; slot 1 is not set here.
    for (size_t index = 2; index < data.m_Bars.size(); ++index) {
        auto* challengeBar = new CHWAProgressHorizontal;
        data.m_Bars[index] = MakeWindow(challengeBar, root, L"challenge_jf");
        data.m_Bars[index]->SetVisible(false);
        data.m_Bars[index]->SetRect(0, 0, 0, 0);
        SetBarColors(*challengeBar, ChallengeBarColors);
        challengeBar->SetTextBackColor(30, 0);
        challengeBar->SetTextColor(30, 0xFFFFFFFF);
    }

    // The update bar uses the same progress images as the seat bars, in a hidden 500 by 500 rect.
    auto* update = new CHWAProgress;
    data.m_UpdateBar = MakeWindow(update, root, L"update setup");
    data.m_UpdateBar->SetVisible(false);
    data.m_UpdateBar->SetRect(0, 0, UpdateBarSide, UpdateBarSide);
    update->LoadImages(Image(L"progress\\"));
    update->SetTextMode(CHWAProgress::Horizontal);
}

void CTableScene::DestroyScene()
{
    CHgeData& data = m_Context.hgeData;
    // Without an engine nothing was made, so a second call, or a call after engine creation
    // failed, does nothing.
    if (!data.m_Engine)
        return;
    HGE* engine = data.m_Engine;
    // The tree first (its widgets free their own textures), then every
    // pointer that named a window of it.
    delete data.m_Root;
    data.m_Root = nullptr;
    data.m_Desktop = nullptr;
    data.m_BackgroundMessage = nullptr;
    // The three per-seat grids of card windows are cleared row by row.
    for (auto* rows : {&data.m_HandCards, &data.m_PlayedCards, &data.m_PreviousTrick}) {
        for (auto& row : *rows)
            row.fill(nullptr);
    }
    data.m_DealCards.fill(nullptr);
    data.m_TurnClocks.fill(nullptr);
    data.m_ResultBox = nullptr;
    data.m_SeatBars.fill(nullptr);
    data.m_CardsLeft.fill(nullptr);
    data.m_FlyMessage = nullptr;
    data.m_TipPictures.fill(nullptr);
    data.m_UpdateBar = nullptr;
    data.m_ReadyHands.fill(nullptr);
    data.m_Bars.fill(nullptr);
    data.m_Buttons.fill(nullptr);

    // Sprites go before the sheet textures they were cut from.
    for (auto& sprite : data.m_CardSprites)
        sprite.reset();
    // Each freed handle is set to 0, so a later build starts from empty slots.
    for (HTEXTURE& texture : data.m_CardTextures) {
        if (texture)
            engine->Texture_Free(texture);
        texture = 0;
    }
    // The effects and the fonts go with the engine they were made on.
    for (HEFFECT& effect : data.m_Effects) {
        if (effect)
            engine->Effect_Free(effect);
        effect = 0;
    }
    for (HEFFECT& effect : data.m_CountdownTicks) {
        if (effect)
            engine->Effect_Free(effect);
        effect = 0;
    }
    data.m_InfoFont.reset();
    data.m_LargeFont.reset();
    data.m_ResultFont.reset();

    // The engine may outlive this scene (another holder of a reference): its
    // callbacks must not reach the table any more.
    engine->System_SetState(HGE_FRAMEFUNC, hgeCallback());
    engine->System_SetState(HGE_RENDERFUNC, hgeCallback());
    // Shutdown comes before Release, and the engine pointer is cleared only after both.
    engine->System_Shutdown();
    engine->Release();
    data.m_Engine = nullptr;
    // Cleared so that the table's procedure stops forwarding if a message still reaches it.
    m_EngineProcedure = nullptr;
    // Cleared last, after the engine has been released.
    CHgeWindow::SetEngine(nullptr);
}
