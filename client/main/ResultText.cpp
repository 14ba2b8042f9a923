/*
 * Derives a finished hand's kind and its result for one seat from the side of each finisher, as
 * read from the finish-order byte.
 */
#include "client/main/ResultText.h"

#include <array>

namespace {

// The sides of the first to fourth finisher.
std::array<int, 4> FinisherSides(uint8_t finishOrder)
{
    std::array<int, 4> sides{};
    for (int place = 0; place < 4; ++place)
        sides[place] = (finishOrder >> (6 - 2 * place)) & 1;
    return sides;
}

}  // namespace

std::wstring ResultTypeText(uint8_t finishOrder)
{
    const std::array<int, 4> s = FinisherSides(finishOrder);
    std::wstring text;
    if (s[0] == s[1] && s[2] == s[3])
        text = L"za";
    if (s[0] == s[2] && s[1] == s[3])
        text = L"单扣";
    // Later tests override earlier ones: a byte of 0 makes all four sides 0 and gives 平扣.
    if (s[0] == s[3] && s[1] == s[2])
        text = L"平扣";
    return text;
}

std::wstring ResultText(uint8_t finishOrder, int seat)
{
    const std::array<int, 4> s = FinisherSides(finishOrder);
    if (s[0] == s[3])
        return L"和";
    return s[0] == (seat & 1) ? L"胜" : L"负";
}
