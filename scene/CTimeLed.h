#pragma once

#include <string>

#include "scene/CDigitStrip.h"
#include "scene/CHWAPicture.h"
#include "scene/CSceneImage.h"

// The turn clock at a seat: a clock face under a cover that shrinks as the
// turn time is used up, and the seconds left in two digits cut from a digit
// strip. The window takes the face's size. Pixel snap is on.
//
// The cover shows its top (1 - progress) x 116 + 16 rows: the whole cover
// at progress 0, nothing at progress 1. The face shows while progress > 0.
class CTimeLed : public CHWAPicture {
public:
    CTimeLed();
    ~CTimeLed() override;

    // The window's behaviour as a turn clock; null when it is none.
    static CTimeLed* FromWindow(CHgeWindow* window);

    void FreeImages();
    // True when all three images loaded. The window takes the face image's
    // size, 0 x 0 when it does not load.
    bool LoadImages(const std::wstring& coverPath, const std::wstring& facePath, const std::wstring& digitPath);
    // Decodes the loaded pictures ahead of the first frame that shows the clock.
    void DecodeAhead() const;
    // Clamped to 0..1: the share of the turn time used.
    void SetProgress(float progress);
    float GetProgress() const { return m_Progress; }
    // Shown as two digits, (seconds mod 100) / 10 and seconds mod 10; a
    // negative value is stored back as 0 when drawn.
    void SetSeconds(int seconds) { m_Seconds = seconds; }
    int GetSeconds() const { return m_Seconds; }

    // What the clock draws of its face and cover at a progress, to whole
    // pixels: whether each is drawn, the pixel row where the cover ends and
    // the last row of the cover's picture it shows. Progresses with the same
    // look draw the same pixel rows from the same rows of the picture, so
    // the bar looks the same; where the look changes, the bar moved.
    struct CLook {
        bool face = false;
        bool cover = false;
        int coverEndRow = 0;
        int coverLastPictureRow = 0;
        bool operator==(const CLook&) const = default;
    };
    CLook LookAt(float progress) const;

    void Render() override;

private:
    // The rows of the cover's picture shown at a progress below 1.
    float CoverHeight(float progress) const;

    CSceneImage m_Cover;
    CSceneImage m_Face;
    CDigitStrip m_Digits;
    float m_Progress = 0;
    int m_Seconds = 0;
};
