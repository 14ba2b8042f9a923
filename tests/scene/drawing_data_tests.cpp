/*
 * Tests CHgeData on its own: font-face choice against a set list of installed faces, the desktop
 * background texts, the full and table resets, and that every image and sound it names loads from
 * the built program folder. The reset tests differ in whether windows exist. With m_Root and the
 * window members left unset, Reset must only clear fields. ResetTable is given a root, a
 * fly-message window and plain windows to hide.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <string>

#include "offscreen_engine.h"
#include "scene/CHWAFlyMsg.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"
#include "util/format.h"

using namespace OffscreenEngine;

namespace {

// The trailing slash lets the asset subfolders be appended directly.
const std::wstring ProgramFolder = QString(TESSORAN_BIN_DIR "/").toStdWString();

// toUid carries the repeat count, which is how the fly-message line reads it.
qnp::CChatMsg SystemMessage(const std::string& text, uint32_t repeats)
{
    qnp::CChatMsg message;
    message.channel = CHWAFlyMsg::SystemChannel;
    message.text = text;
    message.toUid = repeats;
    return message;
}

}  // namespace

// The list is comma separated. Quotes around a face are dropped, empty entries are skipped and
// matching is exact, so a leading space or a different letter case misses. When nothing matches,
// the result is the face the last five cases expect.
TEST(CHgeData, ChooseFontFaceTakesTheFirstInstalledFaceOfTheList)
{
    struct FaceCase {
        std::wstring list;
        std::wstring face;
    };
    const FaceCase cases[] = {
        {L"\"方正舒体\",黑体", L"黑体"},
        {L"宋体,黑体", L"宋体"},
        {L",,,", L"楷体"},
        {L"", L"楷体"},
        {L" 黑体", L"楷体"},
        {L"dejavu sans", L"楷体"},
        {L"\"DejaVu Sans\"", L"DejaVu Sans"},
    };
    CHgeData data;
    data.m_InstalledFaces = {L"黑体", L"宋体", L"DejaVu Sans"};
    for (const FaceCase& c : cases)
        EXPECT_EQ(data.ChooseFontFace(c.list), c.face) << QString::fromStdWString(c.list).toStdString();
}

// The fallback text leaves m_Welcome set. The table text clears it and keeps every argument as
// given, including a size of -8, with the face taken from the first installed entry of the list.
TEST(CHgeData, TheBackgroundTextsTakeTheirFaceFromTheList)
{
    CHgeData data;
    data.m_InstalledFaces = {L"黑体"};
    data.m_Welcome = true;
    data.SetDefaultDesktopBGMsg(L"area", L"", L"黑体", 0x20FFFFFF, 40);
    EXPECT_TRUE(data.m_Welcome) << "the fallback text leaves the welcome flag";
    data.SetDesktopBGMsg(L"table", L"shown", L"x,黑体", 0x7FFF0000, -8);
    EXPECT_FALSE(data.m_Welcome);
    EXPECT_EQ(data.m_TableMessage.m_Text, L"table");
    EXPECT_EQ(data.m_TableMessage.m_DisplayText, L"shown");
    EXPECT_EQ(data.m_TableMessage.m_Face, L"黑体");
    EXPECT_EQ(data.m_TableMessage.m_Color, 0x7FFF0000);
    EXPECT_EQ(data.m_TableMessage.m_Size, -8);
    EXPECT_EQ(data.m_FallbackMessage.m_Text, L"area");
}

// The defaults are checked first: pointer x -1 and info text x 8. Reset then clears the three
// button flags and the hint flag, and puts the table message back to no text in FallbackFace, even
// though it was set with an empty face.
TEST(CHgeData, AResetBeforeTheSceneExistsTouchesNoWindow)
{
    CHgeData data;
    EXPECT_EQ(data.m_PointerX, -1);
    EXPECT_EQ(data.m_InfoTextX, 8);
    data.m_ShowRedealButton = data.m_ShowSwapCardButton = data.m_ShowSwapServerButton = true;
    data.m_HintFlag = 3;
    data.SetDesktopBGMsg(L"text", L"", L"", 0, 0);
    data.Reset();
    EXPECT_FALSE(data.m_ShowRedealButton || data.m_ShowSwapCardButton || data.m_ShowSwapServerButton);
    EXPECT_EQ(data.m_HintFlag, 0);
    EXPECT_EQ(data.m_TableMessage.m_Text, L"");
    EXPECT_EQ(data.m_TableMessage.m_Face, CHgeData::FallbackFace);
}

// Of the two messages, "shown" starts at once and "waiting" queues 4 repeats. ResetTable empties
// only the queue, so "shown" stays on display. It hides the result box and the third ready hand
// but leaves the swap-server flag alone.
TEST(CHgeData, AResetOfTheTableHidesItsWindowsAndEmptiesTheFlyQueue)
{
    CHgeWindow root(nullptr, nullptr, L"root", 1, 0, Get());
    root.SetRect(0, 0, 1000, 800);
    auto* fly = new CHWAFlyMsg;
    CHgeData data;
    data.m_Root = &root;
    data.m_FlyMessage = new CHgeWindow(fly, &root, L"fly syste message box", 0, 0, nullptr);
    data.m_ResultBox = new CHgeWindow(nullptr, &root, L"virtual box", 0, 0, nullptr);
    data.m_ReadyHands[2] = new CHgeWindow(nullptr, &root, L"ready hand", 0, 0, nullptr);
    data.m_ShowSwapServerButton = true;
    fly->AddMessage(SystemMessage("shown", 1));
    fly->AddMessage(SystemMessage("waiting", 4));

    data.ResetTable();
    EXPECT_FALSE(data.m_ResultBox->IsVisible());
    EXPECT_FALSE(data.m_ReadyHands[2]->IsVisible());
    EXPECT_EQ(fly->GetQueueLength(), 0u);
    EXPECT_EQ(fly->GetDisplayText(), L"shown");
    EXPECT_TRUE(data.m_ShowSwapServerButton) << "only a full reset hides the swap-server button";
}

// Skipped when the images folder is missing. Otherwise it builds every name from the lists and
// formats, with sheets 0 to CardSheets - 1 and ticks 1 to CountdownTicks. It expects a nonzero
// handle from each load and frees each handle again.
TEST(CHgeData, EveryAssetItNamesIsInTheProgramFolder)
{
    if (!QDir(QString::fromStdWString(ProgramFolder + L"images")).exists())
        GTEST_SKIP() << "the program folder's assets are not built";
    HGE* engine = Get();
    std::vector<std::wstring> images = {CHgeData::SystemMessageBackground, CHgeData::ReadyHandImage};
    images.insert(images.end(), CHgeData::TipPictureImages.begin(), CHgeData::TipPictureImages.end());
    for (int sheet = 0; sheet < CHgeData::CardSheets; ++sheet)
        images.push_back(FormatStringW(CHgeData::CardSheetFormat, sheet));
    for (const std::wstring& image : images) {
        const HTEXTURE texture = engine->Texture_Load((ProgramFolder + L"images\\" + image).c_str());
        EXPECT_NE(texture, 0u) << QString::fromStdWString(image).toStdString();
        engine->Texture_Free(texture);
    }
    std::vector<std::wstring> sounds(CHgeData::EffectSounds.begin(), CHgeData::EffectSounds.end());
    for (int seconds = 1; seconds <= CHgeData::CountdownTicks; ++seconds)
        sounds.push_back(FormatStringW(CHgeData::CountdownTickFormat, seconds));
    for (const std::wstring& sound : sounds) {
        const HEFFECT effect = engine->Effect_Load((ProgramFolder + L"sounds\\" + sound).c_str());
        EXPECT_NE(effect, 0u) << QString::fromStdWString(sound).toStdString();
        engine->Effect_Free(effect);
    }
}
