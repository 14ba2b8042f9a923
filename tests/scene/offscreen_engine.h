#pragma once

#include <QImage>
#include <QRect>
#include <functional>
#include <string>

#include "platform/hge/hge.h"

// The process's engine, started once offscreen at Width x Height for the
// scene tests (ended, with the application, after the last test), with
// helpers to make textures and to see what a draw changed.
namespace OffscreenEngine {

constexpr int Width = 320;
constexpr int Height = 240;
// The background every capture starts from; no test texel has this colour.
constexpr DWORD Background = 0xFF000000;

HGE* Get();

// Texel (x, y) of a coded texture is CodedTexel(x, y), so a pixel tells which
// texel landed on it (for sizes up to 256 x 256).
constexpr DWORD CodedTexel(int x, int y)
{
    return 0xFF000080u | static_cast<DWORD>(x) << 16 | static_cast<DWORD>(y) << 8;
}
HTEXTURE MakeCodedTexture(int width, int height);
// Image files (PNG, in a folder removed at exit), made once per content.
std::wstring CodedImage(int width, int height);
std::wstring SolidImage(int width, int height, DWORD color);
HTEXTURE MakeSolidTexture(int width, int height, DWORD color);

// Runs draw in a scene over the background and returns the frame.
QImage Capture(const std::function<void()>& draw);
DWORD PixelAt(const QImage& frame, int x, int y);
// The bounding box of every pixel that is not the background; empty when the
// draw changed nothing.
QRect DrawnArea(const QImage& frame);

}  // namespace OffscreenEngine
