#pragma once
// A table-like frame drawn two ways: by our engine and by QPainter's raster
// engine, from the same description, so their speeds can be compared.
//
// The frame: a background filling it, a number of cards (150 by default) of
// 71 x 96 from a sheet of four faces (some scaled, some rotated by a quarter
// turn like the side seats' hands, some faded to half alpha) and 40
// translucent lines.
//
// Every frame moves the cards and lines, as cards in flight move, so that no
// frame is the one before it: the engine draws only what changed, and a
// frame drawn again unchanged would cost it nothing.

#include <QImage>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/hge/hge.h"
#include "platform/hge/hgesprite.h"

struct CCardPlacement {
    int m_Face;        // cell 0..3 of the sheet
    float m_X, m_Y;    // the card's centre
    float m_Rotation;  // radians
    float m_Scale;
    DWORD m_Color;     // 0xFFFFFFFF or half alpha
};

struct CLinePlacement {
    float m_X1, m_Y1, m_X2, m_Y2;
    DWORD m_Color;
};

struct CTableScene {
    static constexpr int CardWidth = 71;
    static constexpr int CardHeight = 96;
    static constexpr int DefaultCardCount = 150;
    static constexpr int LineCount = 40;

    // Seeded, so every run draws the same frame.
    CTableScene(int width, int height, int cardCount = DefaultCardCount);

    // Card or line index as frame number frame draws it (frame 0: as
    // placed): moved by whole pixels, so that unscaled cards stay copies of
    // their texels, and the scaled and turned cards and the lines by a part
    // of a pixel besides, so that their samples are taken anew every frame.
    CCardPlacement CardInFrame(size_t index, int frame) const;
    CLinePlacement LineInFrame(size_t index, int frame) const;

    int m_Width, m_Height;
    QImage m_Background; // opaque
    QImage m_CardSheet;  // four faces side by side, rounded transparent corners
    std::vector<CCardPlacement> m_Cards;
    std::vector<CLinePlacement> m_Lines;
};

// The parts of the frame, to draw one alone and see what it costs.
enum TableFramePart : int {
    PartBackground = 1,
    PartLines = 2,
    PartUnscaledCards = 4,
    PartScaledCards = 8, // scaled, not turned
    PartTurnedCards = 16, // turned a quarter, some also scaled
    AllParts = 31,
};

// The scene on our engine, offscreen; DrawFrame runs one System_Start and
// draws the next frame of the parts given (all of them unless told).
class CEngineTable {
public:
    explicit CEngineTable(const CTableScene& scene, int parts = AllParts);
    ~CEngineTable();
    void DrawFrame();
    QImage GetFrame();
    // Every frame is drawn whole, changed or not (the background alone
    // never changes).
    void DrawWholeFrames();
    // The pixels the engine has drawn so far.
    uint64_t GetDrawnPixels() const;

private:
    bool Render();

    const CTableScene& m_Scene;
    int m_Parts;
    int m_Frame = 0; // drawn so far
    HGE* m_Engine;
    HTEXTURE m_BackgroundTexture = 0;
    HTEXTURE m_SheetTexture = 0;
    std::unique_ptr<hgeSprite> m_Background;
    std::vector<std::unique_ptr<hgeSprite>> m_Faces;
};

// The scene on QPainter into a premultiplied ARGB32 image; DrawFrame draws
// the next frame.
class CPainterTable {
public:
    explicit CPainterTable(const CTableScene& scene);
    void DrawFrame();
    const QImage& GetFrame() const { return m_Frame; }

private:
    const CTableScene& m_Scene;
    int m_FrameNumber = 0; // drawn so far
    QImage m_Background; // RGB32, so QPainter copies it as fast as it can
    std::vector<QImage> m_Faces; // one image per face: no sub-rectangle handling per draw
    QImage m_Frame;
};
