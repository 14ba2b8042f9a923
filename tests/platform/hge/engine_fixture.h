#pragma once
// An offscreen engine with a small frame for the drawing tests, and helpers
// to make textures and read pixels.

#include <gtest/gtest.h>

#include <QImage>
#include <functional>

#include "platform/hge/hge.h"

// The process's widget application (offscreen platform), made once.
void EnsureApplication();

class EngineTest : public ::testing::Test {
protected:
    static constexpr int FrameWidth = 48;
    static constexpr int FrameHeight = 40;

    void SetUp() override;
    void TearDown() override;

    // A texture whose pixel (x, y) is pixel(x, y), straight ARGB.
    HTEXTURE MakeTexture(int width, int height, const std::function<DWORD(int, int)>& pixel);
    // Clears the frame to background, runs draw inside a scene, returns the frame.
    QImage Draw(DWORD background, const std::function<void()>& draw);

    HGE* m_Engine = nullptr;
};

// Two colours are equal within tolerance on every channel.
::testing::AssertionResult SameColor(DWORD expected, DWORD actual, int tolerance = 1);
// The straight ARGB value of a frame pixel.
DWORD PixelAt(const QImage& frame, int x, int y);
