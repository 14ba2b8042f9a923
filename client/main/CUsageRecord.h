#pragma once
// The usage counters: a report-pending flag and 26 counters, each raised by
// one when the user does the named thing on the table or in the lobby. The
// names are the "n" values of the "analyze" report.

#include <array>

constexpr int USAGE_COUNTERS = 26;

inline constexpr std::array<const char*, USAGE_COUNTERS> UsageCounterNames = {
    "pai_click",           "pai_drag_select",    "pai_double_click", "clear_double_click",
    "pai_right",           "pai_middle",         "btn_out",          "btn_cancel",
    "btn_tips",            "btn_lookprev",       "mouse_tips",       "dlg_rankinglist",
    "dlg_dw",              "dlg_matchinfo",      "dlg_help",         "dlg_conv_energy",
    "dlg_relogin",         "btn_hide_right",     "btn_show_right",   "dlg_chgpwd",
    "show_fullscreen",     "show_restore",       "show_size_change", "show_pad_mode_open",
    "show_pad_mode_close", "btn_referrer_conv"};

struct CUsageRecord {
    int m_ReportPending = 0;
    std::array<int, USAGE_COUNTERS> m_Counters{};
};

// The pending flag and every counter back to 0.
void ResetUsageCounters(CUsageRecord& record);
