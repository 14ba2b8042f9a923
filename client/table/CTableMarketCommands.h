#pragma once
// The table's commands that show a page in the page dialog and act on the
// link that closed it, and the two game props (TFormMainFrame::ShowHelp,
// ShowCmdWnd, ShowWebAccount, ShowEnergyMarket, ConvertReferrerScore,
// UseRedealProp, UseSwapCardProp).
//
// The addresses of the forum server and of the referrer page are settings
// ("ForumAddress", "ReferrerAddress"); while one is empty its command does
// nothing. The energy, points and prop counts the client knows only choose
// between a question and a refusal: the server decides.
//
// Pages and boxes run nested loops: no command opens a page while one is
// open, and each reads the model again after a page or a box before it
// sends.
//
// UI thread only.

#include "client/table/CTableContext.h"

#include <cstdint>
#include <string>

class CTableServices;
namespace Json {
class Value;
}

class CTableMarketCommands {
public:
    static constexpr unsigned RefusalBoxTimeoutMs = 5000;

    CTableMarketCommands(CTableContext& context, CTableServices& table);

    void ShowHelp();
    void ShowCmdWnd();
    void ShowWebAccount();
    void ShowEnergyMarket();
    void ConvertReferrerScore();
    void UseRedealProp();
    void UseSwapCardProp();

private:
    // The page dialog; sizes are scaled by the screen's DPI.
    std::wstring RunPage(bool url, const std::wstring& content, int width, int height);
    void OnMarketResult(const std::wstring& result);
    void JoinPlacementMatch();
    void BuyItem(const std::wstring& result);
    // A yes/no box with the question icon; true for yes.
    bool Ask(const std::wstring& caption, const std::wstring& text);
    void SendJson(const Json::Value& message);
    int64_t OwnItem(int item) const;
    std::wstring EnergyWord() const;
    std::wstring EnergyUnit() const;

    CTableContext& m_Context;
    CTableServices& m_Table;
};
