/*
 * Fills the challenge template by plain text replacement, one marker after another. Each
 * replacement changes every occurrence, and a marker whose condition fails stays in the page
 * unchanged.
 */
#include "client/table/ChallengePage.h"

#include "util/strings.h"
#include "util/textconv.h"

namespace {

constexpr int BaseFontSize = 14;
// Below this level the cancel link gives the challenge up; from it on it
// keeps playing the points match.
constexpr int64_t KeepPlayingFromLevel = 4;

std::wstring Number(int64_t value)
{
    return std::to_wstring(value);
}

}  // namespace

std::wstring BuildChallengePage(std::wstring page, const ChallengePageValues& values)
{
    const qnp::CGameKavrelSingleLevel& cur = values.current;
    const auto bold = [](const std::wstring& text) { return L"<b>" + text + L"</b>"; };
    // The titles come from the server as UTF-8; they are widened first and then escaped, so their
    // markup shows as text.
    ReplaceAllInPlaceW(page, L"<!-- CURRENT_LEVEL -->", bold(EscapeHtml(Utf8ToWide(cur.title))));
    ReplaceAllInPlaceW(page, L"<!-- NEXT_LEVEL -->", bold(EscapeHtml(Utf8ToWide(values.next.title))));
    ReplaceAllInPlaceW(page, L"<!-- SELF_JF -->", bold(Number(cur.challenge_jf_self)));
    ReplaceAllInPlaceW(page, L"<!-- ADVERSARY_JF -->", bold(Number(cur.challenge_jf_adversary)));
    ReplaceAllInPlaceW(page, L"<!-- EXPENSE -->",
                       bold(Number(cur.challenge_expense)) + L" 积分 或者 " +
                           bold(Number(cur.challenge_expense_energy)) + L" 内力");
    ReplaceAllInPlaceW(page, L"<!-- USE_JF -->", L"使用" + Number(cur.challenge_expense) + L"积分挑战");
    // Only when the energy covers the cost is the energy choice filled in and its comment
    // delimiters removed. USE_ENERGY goes first because it carries no delimiters of its own and so
    // sits inside the comment.
    if (values.energy >= cur.challenge_expense_energy) {
        ReplaceAllInPlaceW(page, L"USE_ENERGY", L"使用" + Number(cur.challenge_expense_energy) + L"内力挑战");
        ReplaceAllInPlaceW(page, L"<!--UE_START", L"");
        ReplaceAllInPlaceW(page, L"UE_END-->", L"");
    }
    if (values.withCancelText)
        ReplaceAllInPlaceW(page, L"<!-- CANCEL_CHALLENGE_TEXT -->",
                           values.level < KeepPlayingFromLevel ? L"放弃本次挑战" : L"放弃挑战，继续积分赛");
    const int fontSize =
        values.dpiScaled ? static_cast<int>(BaseFontSize * values.dpiScale) : BaseFontSize;
    ReplaceAllInPlaceW(page, L"<!-- WEBFONTSIZE -->", std::to_wstring(fontSize));
    return page;
}
