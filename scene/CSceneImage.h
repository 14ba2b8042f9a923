#pragma once

#include <memory>
#include <string>

#include "platform/hge/hge.h"

class hgeSprite;

// An image loaded as an engine texture with a sprite over the whole image,
// owned together: both are freed by Free, by the next Load and on
// destruction.
class CSceneImage {
public:
    CSceneImage();
    ~CSceneImage();
    CSceneImage(const CSceneImage&) = delete;
    CSceneImage& operator=(const CSceneImage&) = delete;

    // Frees the old image, then loads path; false (and empty) when there is
    // no engine or the file does not load.
    bool Load(HGE* engine, const std::wstring& path);
    void Free();
    // Has the picture decoded ahead once the engine has shown a frame, so
    // that the frame that first draws it need not decode it.
    void DecodeAhead() const;

    bool IsLoaded() const { return m_Texture != 0; }
    HTEXTURE GetTexture() const { return m_Texture; }
    // Null when nothing is loaded.
    hgeSprite* GetSprite() const { return m_Sprite.get(); }
    // The image's own size; 0 when nothing is loaded.
    int GetWidth() const;
    int GetHeight() const;

private:
    HGE* m_Engine = nullptr;  // the engine the texture came from; not owned
    HTEXTURE m_Texture = 0;
    std::unique_ptr<hgeSprite> m_Sprite;
};
