/*
 * Resets the table's flags and background texts and picks an installed font face for those texts.
 * The constructor calls Reset while every window pointer is still null, so each window step in
 * ResetTable checks its pointer first. Both background setters go through SetMessage, which
 * resolves the face list against m_InstalledFaces with ChooseFontFace.
 */
#include "scene/CHgeData.h"

#include <vector>

#include "platform/hge/hgesprite.h"
#include "scene/CHWAFlyMsg.h"
#include "scene/CHgeWindow.h"
#include "scene/GfxFont.h"
#include "util/strings.h"

CHgeData::CHgeData()
{
    Reset();
}

CHgeData::~CHgeData()
{
    m_InfoFont.reset();
    m_LargeFont.reset();
    m_ResultFont.reset();
}

void CHgeData::Reset()
{
    ResetTable();
    m_ShowSwapServerButton = false;
}

void CHgeData::ResetTable()
{
    m_ShowRedealButton = false;
    m_ShowSwapCardButton = false;
    m_HintFlag = 0;
    // Going through the setter also clears m_Welcome.
    SetDesktopBGMsg(L"", L"", L"", 0, 0);
    SetDefaultDesktopBGMsg(L"", L"", L"", 0, 0);
    if (m_ResultBox)
        m_ResultBox->SetVisible(false);
    if (CHWAFlyMsg* flyMessage = CHWAFlyMsg::FromWindow(m_FlyMessage))
        flyMessage->ClearQueue();
    for (CHgeWindow* readyHand : m_ReadyHands) {
        if (readyHand)
            readyHand->SetVisible(false);
    }
}

void CHgeData::SetMessage(CDesktopBGMsg& message, const std::wstring& text, const std::wstring& displayText,
                          const std::wstring& faceList, int color, int size) const
{
    message.m_Text = text;
    message.m_DisplayText = displayText;
    message.m_Color = color;
    message.m_Size = size;
    message.m_Face = ChooseFontFace(faceList);
}

void CHgeData::SetDesktopBGMsg(const std::wstring& text, const std::wstring& displayText,
                               const std::wstring& faceList, int color, int size)
{
    m_Welcome = false;
    SetMessage(m_TableMessage, text, displayText, faceList, color, size);
}

void CHgeData::SetDefaultDesktopBGMsg(const std::wstring& text, const std::wstring& displayText,
                                      const std::wstring& faceList, int color, int size)
{
    SetMessage(m_FallbackMessage, text, displayText, faceList, color, size);
}

std::wstring CHgeData::ChooseFontFace(const std::wstring& faceList) const
{
    std::vector<std::wstring> faces;
    // Quotation marks are removed before splitting at commas; e.g. "A","B" gives A and B, and the
    // first one found in m_InstalledFaces wins, compared case-sensitively by the set.
    SplitTextW(ReplaceTextW(faceList, L"\"", L"", true), L",", faces, false);
    for (const std::wstring& face : faces) {
        if (m_InstalledFaces.count(face))
            return face;
    }
    return FallbackFace;
}
