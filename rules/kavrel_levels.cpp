// CKavrelLogic: the rank-level table. The engine starts with 13 built-in
// rows, row index = level number.

#include "rules/kavrel_logic.h"

#include <algorithm>

// The row keeps its own level field; its position in m_Levels is only the order it was added in.
void CKavrelLogic::AddLevel(const qnp::CGameKavrelSingleLevel& row) { m_Levels.push_back(row); }

void CKavrelLogic::AddBuiltInLevels() {
    struct BuiltInLevel {
        const char* title;
        int32_t values[12];  // score_init .. challenge_expense_energy
        uint32_t color;
    };
    // Each values entry holds the twelve fields in the order the loop below assigns them, v[0]
    // score_init through v[11] challenge_expense_energy.
    static const BuiltInLevel rows[] = {
        {"新兵", {0, 5, 1, 4, 1, 1, 5, 5, 4, 2, 1, 100}, 0xFFFFFFFF},
        {"少尉", {5, 15, 2, 4, 1, 1, 10, 10, 4, 3, 3, 300}, 0xFF00FF00},
        {"中尉", {10, 25, 3, 4, 1, 1, 20, 20, 4, 4, 5, 500}, 0xFF00FFFF},
        {"上尉", {15, 35, 4, 4, 1, 1, 30, 30, 5, 5, 7, 1200}, 0xFFFF00FF},
        {"少校", {20, 45, 5, 5, 1, 1, 40, 40, 6, 6, 9, 2250}, 0xFFFFFF00},
        {"中校", {25, 55, 6, 6, 1, 1, 50, 50, 7, 7, 11, 3600}, 0xFFFFFF00},
        {"上校", {30, 65, 7, 7, 1, 1, 60, 60, 8, 8, 13, 5250}, 0xFFFFFF00},
        {"少将", {35, 75, 8, 8, 1, 1, 35, 70, 8, 6, 15, 7200}, 0xFFFFFF00},
        {"中将", {40, 85, 6, 8, 1, 2, 40, 80, 8, 7, 17, 9450}, 0xFFFFFF00},
        {"上将", {45, 95, 7, 8, 1, 2, 45, 90, 8, 8, 19, 12000}, 0xFFFFFF00},
        {"大将", {50, 105, 8, 8, 1, 2, 35, 100, 8, 7, 21, 14850}, 0xFFFFFF00},
        {"元帅", {55, 115, 7, 8, 1, 3, 35, 110, 8, 8, 23, 18000}, 0xFFFFFF00},
        {"皇帝", {60, 125, 8, 8, 1, 3, 30, 120, 8, 8, 25, 21450}, 0xFFFFFF00},
    };
    // Counting starts at 0, so the thirteen rows get levels 0..12, matching their index when
    // m_Levels starts empty as it does in the constructor.
    uint8_t level = 0;
    for (const BuiltInLevel& source : rows) {
        qnp::CGameKavrelSingleLevel row;
        row.level = level++;
        row.title = source.title;
        const int32_t* v = source.values;
        row.score_init = v[0];
        row.score_up = v[1];
        row.ai_adversary = v[2];
        row.ai_self = v[3];
        row.basejf_self = v[4];
        row.basejf_adversary = v[5];
        row.challenge_jf_self = v[6];
        row.challenge_jf_adversary = v[7];
        row.challenge_ai_self = v[8];
        row.challenge_ai_adversary = v[9];
        row.challenge_expense = v[10];
        row.challenge_expense_energy = v[11];
        row.color = source.color;
        // AddLevel appends, so any rows already in m_Levels stay ahead of these.
        AddLevel(row);
    }
    // The rows name AI levels up to 8; the records know 1..5.
    auto clampLevel = [](int32_t& level) { level = std::clamp(level, CCardAI::MinLevel(), CCardAI::MaxLevel()); };
    // The clamp covers every row in m_Levels, including rows added before this call, not only the
    // built-in ones. Example: the last row's challenge_ai_self of 8 is lowered to
    // CCardAI::MaxLevel().
    for (qnp::CGameKavrelSingleLevel& row : m_Levels) {
        clampLevel(row.ai_adversary);
        clampLevel(row.ai_self);
        clampLevel(row.challenge_ai_adversary);
        clampLevel(row.challenge_ai_self);
    }
}
