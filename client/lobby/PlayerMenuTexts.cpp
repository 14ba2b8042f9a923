/*
 * Builds the wording of the lobby player menu and the energy transfer dialog. Record rates are
 * computed in per mille from a wrapping 32-bit game count and formatted with one decimal. The
 * status byte is split into a status code and the phone bit. PlayerMenuFor passes the name, the
 * server words and the level title through MenuPlainText before they go into captions. Enables
 * depend on whether the chosen player is another user, on admin rights and on the own energy.
 */
#include "client/lobby/PlayerMenuTexts.h"

#include "util/format.h"

#include <array>

namespace {

constexpr uint8_t PhoneBit = 0x40;
constexpr int TransferAsPaymentPlayType = 2;

// win + lose + draw as the 32-bit sum the record's fields make.
int64_t Games(int32_t win, int32_t lose, int32_t draw)
{
    // Adding as unsigned wraps instead of overflowing; the result is read back as int32, so a sum
    // past the int32 range turns negative and the rate shows 0.0%.
    const uint32_t sum = static_cast<uint32_t>(win) + static_cast<uint32_t>(lose) + static_cast<uint32_t>(draw);
    return static_cast<int32_t>(sum);
}

}  // namespace

std::wstring PerMilleText(int64_t perMille)
{
    std::wstring text = std::to_wstring(perMille);
    // Example: 567 becomes "56.7"; a single digit such as 5 takes "0." in front, giving "0.5".
    if (text.size() > 1)
        text.insert(text.size() - 1, L".");
    else
        text.insert(0, L"0.");
    return text + L"%";
}

std::wstring WinRateText(int32_t win, int32_t lose, int32_t draw)
{
    const int64_t games = Games(win, lose, draw);
    if (games <= 0)
        return PerMilleText(0);
    // Example: win 3, lose 1, draw 1 gives 5 games and (0 + 3) * 1000 / 5 = 600, shown as "60.0%".
    return PerMilleText((int64_t{draw} / 2 + win) * 1000 / games);
}

std::wstring EscapeRateText(int32_t win, int32_t lose, int32_t draw, int32_t escape)
{
    const int64_t games = Games(win, lose, draw);
    if (games <= 0)
        return PerMilleText(0);
    // Example: 2 escapes in 40 games gives 2 * 1000 / 40 = 50, shown as "5.0%".
    return PerMilleText(int64_t{escape} * 1000 / games);
}

std::wstring PlayerStatusText(int code)
{
    static const std::array<const wchar_t*, 16> texts = {
        L"等待对局",           L"牌局进行中",   L"牌局进行中(智能降一级)", L"牌局进行中(智能降二级)",
        L"牌局进行中(智能降三级)", L"挑战进行中",   L"定级进行中",            L"旁观",
        L"复盘",               L"管理员",       L"曾获比赛冠军",          L"曾获比赛亚军",
        L"曾获比赛季军",       L"荣誉授勋",     L"正在桌上与他人对局",    L"桌上已举手"};
    // Codes outside 0..15 give an empty status text.
    if (code < 0 || code >= static_cast<int>(texts.size()))
        return {};
    return texts[static_cast<size_t>(code)];
}

std::wstring MenuPlainText(const std::wstring& text)
{
    std::wstring plain;
    plain.reserve(text.size());
    for (const wchar_t c : text) {
        plain += c;
        // "A&B" becomes "A&&B", so a menu caption shows the ampersand itself rather than a
        // mnemonic.
        if (c == L'&')
            plain += L'&';
    }
    return plain;
}

PlayerMenuItems PlayerMenuFor(const PlayerMenuInput& input)
{
    PlayerMenuItems items;
    // Beep, private chat, look and transfer need a player other than the own user.
    const bool other = input.m_Uid != input.m_OwnUid;
    const std::wstring name = MenuPlainText(input.m_Name);
    const std::wstring energy = MenuPlainText(input.m_Words.m_Energy);
    const std::wstring unit = MenuPlainText(input.m_Words.m_Unit);

    // Only an admin sees the uid after the name.
    items.m_UserName = input.m_SelfAdmin ? FormatStringW(L"%s (uid:%I64d)", name, int64_t{input.m_Uid}) : name;
    items.m_UserName += L" - 点击查看详情";
    items.m_WinLoseDraw = FormatStringW(L"胜:%d(%s) 负:%d 和:%d 逃:%d(%s)", input.m_Win,
                                        WinRateText(input.m_Win, input.m_Lose, input.m_Draw), input.m_Lose,
                                        input.m_Draw, input.m_Escape,
                                        EscapeRateText(input.m_Win, input.m_Lose, input.m_Draw, input.m_Escape));
    items.m_LevelPoints =
        FormatStringW(L"%s%d分 - 点击查看等级列表", MenuPlainText(input.m_LevelTitle), input.m_Points);
    items.m_BeepEnabled = other;
    items.m_PrivateChatEnabled = other;

    // Example: status 0x41 gives code 1 "牌局进行中", then "(手机登录)" is appended, and the picture index
    // is 0.
    const int code = input.m_Status & ~PhoneBit;
    items.m_Status = PlayerStatusText(code);
    if ((input.m_Status & PhoneBit) != 0)
        items.m_Status += L"(手机登录)";
    // Code 0 gives -1, so the waiting status shows no picture.
    items.m_StatusImage = code - 1;

    // The own save list is always available; another player's only to an admin.
    items.m_SaveListEnabled = !other || input.m_SelfAdmin;
    items.m_TransferEnergy = FormatStringW(
        input.m_PlayType == TransferAsPaymentPlayType ? L"%s转账(&T)..." : L"%s传输(&T)...", energy);
    // Own energy below EnergyTransferMenuMinimum disables the item even for another player.
    items.m_TransferEnergyEnabled = other && input.m_OwnEnergy >= EnergyTransferMenuMinimum;
    items.m_LookEnabled = other;
    items.m_Beep = FormatStringW(L"呼叫玩家(消耗10%s%s)(&B)", unit, energy);
    return items;
}

EnergyTransferTexts EnergyTransferTextsFor(const std::wstring& targetName, int64_t ownEnergy,
                                           const EnergyWords& words, int playType)
{
    EnergyTransferTexts texts;
    texts.m_Caption = words.m_Energy + words.m_Transfer;
    // Play type 2 words the transfer as a payment; the maximum shown is the own energy.
    texts.m_Info = FormatStringW(playType == TransferAsPaymentPlayType ? L"转账目标: %s  最多可转账%s: %I64d"
                                                                       : L"传输目标: %s  最多可传输%s: %I64d",
                                 targetName, words.m_Energy, ownEnergy);
    texts.m_EnergyLabel =
        FormatStringW(L"请输入需要%s的%s%s数：", words.m_Transfer, words.m_Energy, words.m_Unit);
    // "1%" is text, not a format: the tip is put together, never formatted.
    texts.m_Tips = words.m_Transfer + L"的" + words.m_Energy + L"至少1000" + words.m_Unit + L"，" +
                   words.m_Transfer + L"过程中有1%的损耗";
    texts.m_BroadcastLabel =
        FormatStringW(L"向在线玩家广播本次%s，需要消耗1000%s%s", words.m_Transfer, words.m_Unit, words.m_Energy);
    return texts;
}
