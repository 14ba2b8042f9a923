#pragma once

// One timed motion step of a scene window: the window's position, size and
// alpha move linearly towards these targets over the step's time.
//
// A target x or y at or below KeepPosition, and a target width, height or
// alpha below 0, leave that value untouched ("keep marks").
struct CHgeAction {
  static constexpr float KeepPosition = -1e8f;

  float m_X = 0;
  float m_Y = 0;
  float m_Width = 0;
  float m_Height = 0;
  float m_Time = 0;  // seconds left
  int m_Alpha = 0;
  bool m_InUse = false;

  bool KeepsX() const { return m_X <= KeepPosition; }
  bool KeepsY() const { return m_Y <= KeepPosition; }
  bool KeepsWidth() const { return m_Width < 0; }
  bool KeepsHeight() const { return m_Height < 0; }
  bool KeepsAlpha() const { return m_Alpha < 0; }
};
