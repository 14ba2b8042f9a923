/*
 * Owns one engine texture and a sprite covering it: Load frees the old pair, loads the file,
 * records the engine and then builds the sprite at the image's full size, and Free releases both.
 */
#include "scene/CSceneImage.h"

#include "platform/hge/engineextras.h"
#include "platform/hge/hgesprite.h"

CSceneImage::CSceneImage() = default;

CSceneImage::~CSceneImage()
{
    Free();
}

bool CSceneImage::Load(HGE* engine, const std::wstring& path)
{
    Free();
    if (!engine)
        return false;
    m_Texture = engine->Texture_Load(path.c_str());
    if (!m_Texture)
        return false;
    // Set before the sprite is built, since GetWidth and GetHeight read the size through m_Engine.
    m_Engine = engine;
    m_Sprite = std::make_unique<hgeSprite>(m_Texture, 0.0f, 0.0f, static_cast<float>(GetWidth()),
                                           static_cast<float>(GetHeight()));
    return true;
}

void CSceneImage::DecodeAhead() const
{
    if (m_Texture)
        Texture_DecodeAhead(m_Engine, m_Texture);
}

void CSceneImage::Free()
{
    // The sprite goes first, before the texture it draws from is freed.
    m_Sprite.reset();
    if (m_Texture && m_Engine)
        m_Engine->Texture_Free(m_Texture);
    m_Texture = 0;
    m_Engine = nullptr;
}

int CSceneImage::GetWidth() const
{
    return m_Texture ? m_Engine->Texture_GetWidth(m_Texture, true) : 0;
}

int CSceneImage::GetHeight() const
{
    return m_Texture ? m_Engine->Texture_GetHeight(m_Texture, true) : 0;
}
