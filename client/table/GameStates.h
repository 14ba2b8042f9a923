#pragma once
// The table's game state (CClientData::m_GameState): idle between games,
// dealing while the deal is shown, playing, and the hand over until the game
// ends.

constexpr int GameIdle = 0;
constexpr int GameDealing = 1;
constexpr int GamePlaying = 2;
constexpr int GameHandOver = 3;
