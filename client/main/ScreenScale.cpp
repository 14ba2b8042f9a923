/*
 * Implements the DPI scale factor relative to 96 and the chat panel height rule.
 */
#include "client/main/ScreenScale.h"

CScreenScale::CScreenScale(int dpi)
    : m_Dpi(dpi), m_Scale(static_cast<float>(dpi) * (1.0f / 96.0f))
{
}

int CScreenScale::Scale(int value) const
{
    return static_cast<int>(static_cast<float>(value) * m_Scale);
}

int ChatPanelHeight(int formHeight)
{
    return formHeight >= 800 ? formHeight / 3 : formHeight / 4;
}
