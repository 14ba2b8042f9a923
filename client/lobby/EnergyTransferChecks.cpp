/*
 * Checks and words the energy dialog's amount without a window. The typed text is parsed as a
 * plain 64-bit integer, and any text that is not one counts as 0. The refusals are then collected
 * for exchange or transfer mode. For an accepted amount, EnergyConfirmationText builds the
 * confirmation question and caption. The server's words are put into every message.
 */
#include "client/lobby/EnergyTransferChecks.h"

#include "util/format.h"

#include <charconv>
#include <limits>

#include "util/textconv.h"

int64_t ParseEnergyAmount(const std::wstring& text)
{
    const std::string narrow = WideToUtf8(text);
    int64_t value = 0;
    const char* end = narrow.data() + narrow.size();
    // from_chars accepts a leading '-' but no '+' or spaces; stop must reach the end, so "12a"
    // parses to 0.
    const auto [stop, error] = std::from_chars(narrow.data(), end, value);
    if (narrow.empty() || error != std::errc() || stop != end)
        return 0;
    return value;
}

std::vector<std::wstring> EnergyRefusals(const EnergyCheckInput& input, const EnergyWords& words)
{
    std::vector<std::wstring> refusals;
    // An empty text gives this message alone; the other checks are skipped.
    if (input.m_Text.empty()) {
        refusals.push_back(FormatStringW(L"请输入%s的%s%s数", words.m_Transfer, words.m_Energy, words.m_Unit));
        return refusals;
    }
    const int64_t number = ParseEnergyAmount(input.m_Text);
    if (input.m_Exchange) {
        // A text that is not a number parses as 0 and is refused here as below 1.
        if (number <= 0)
            refusals.push_back(FormatStringW(L"兑换的%s至少1%s", words.m_Energy, words.m_Unit));
        if (number > input.m_Maximum)
            refusals.push_back(FormatStringW(L"兑换的%s超过最大值", words.m_Energy));
        return refusals;
    }
    const int64_t cost = input.m_Broadcast ? EnergyBroadcastCost : 0;
    // Transfer mode: "999" is refused here, and so is any text that is not a number, since it
    // parses to 0.
    if (number < EnergyTransferMinimum)
        refusals.push_back(FormatStringW(L"%s的%s至少1000%s", words.m_Transfer, words.m_Energy, words.m_Unit));
    // number + cost > maximum, written so that nothing overflows: a maximum
    // so low that maximum − cost would wrap refuses every number.
    const bool overMaximum = input.m_Maximum < std::numeric_limits<int64_t>::min() + cost ||
                             number > input.m_Maximum - cost;
    // Example: maximum 5000 with broadcast gives cost 1000, so 4500 > 4000 is refused; without
    // broadcast, 4500 passes.
    if (overMaximum)
        refusals.push_back(FormatStringW(L"%s的%s(如果广播则加上1000)超过最大值", words.m_Transfer, words.m_Energy));
    return refusals;
}

EnergyConfirmation EnergyConfirmationText(const EnergyCheckInput& input, int64_t amount, int64_t threshold,
                                          const std::wstring& targetName, const EnergyWords& words)
{
    EnergyConfirmation confirmation;
    if (input.m_Exchange) {
        confirmation.m_Text = FormatStringW(L"是否确定要兑换 %I64d %s？", amount, words.m_Energy);
        // The warning goes in front of the question, so the player reads it first.
        if (amount > threshold)
            confirmation.m_Text = L"您兑换后的积分将大于挑战资格分，" + confirmation.m_Text;
        confirmation.m_Caption = FormatStringW(L"%s兑换积分", words.m_Energy);
        return confirmation;
    }
    confirmation.m_Text = FormatStringW(L"是否确定要%s%I64d%s%s给%s", words.m_Transfer, amount, words.m_Unit,
                                        words.m_Energy, targetName);
    if (input.m_Broadcast)
        confirmation.m_Text += FormatStringW(L"，并消耗1000%s%s广播", words.m_Unit, words.m_Energy);
    confirmation.m_Text += L"？";
    confirmation.m_Caption = words.m_Energy + words.m_Transfer;
    return confirmation;
}
