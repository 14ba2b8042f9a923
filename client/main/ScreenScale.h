#pragma once
// The screen scale the forms are written for: a DPI of 96 is scale 1.0.
// Every adjustment multiplies by the scale as a float and truncates toward
// zero. Qt scales high-DPI screens by itself, so the program reads a DPI of
// 96 (GetScreenDpi) and these formulas leave every size alone; tests pass
// other DPI values.

constexpr int DefaultScreenDpi = 96;

class CScreenScale {
public:
    explicit CScreenScale(int dpi = DefaultScreenDpi);

    int GetDpi() const { return m_Dpi; }
    float GetScale() const { return m_Scale; }
    // The DPI is not 96.
    bool IsDpiScaled() const { return m_Dpi != DefaultScreenDpi; }
    // trunc(value x scale).
    int Scale(int value) const;

private:
    int m_Dpi;
    float m_Scale;
};

// The chat panel's height for a form height: a third from 800 pixels on,
// else a quarter (integer division).
int ChatPanelHeight(int formHeight);
