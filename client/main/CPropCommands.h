#pragma once
// The prop and card-analysis commands of the JSON dispatcher (the level
// configuration, "kavrelsinglelevels", is CLevelTables'):
//
//   "daoju_result"      a used prop, only with "flag" "ok":
//                       "redeal": the game ends; the start button, when
//                       visible and enabled, is pressed from code;
//                       "swappai": the card given away ("data") and the card
//                       received ("newdata"), each its first card character,
//                       trade places among the deal record's cards of table
//                       seat 0 (the first match), the deal is shown again at
//                       once and the received card selected in the own hand;
//                       an empty text or a character that is no card does
//                       nothing
//   "daoju_count"       the prop counts given ("redeal_gift", "redeal_buy",
//                       "swappai_gift", "swappai_buy"; others kept) and their
//                       summary in the chat box on show
//   "resp_pai_analyse"  "analyse = [<data>]" in the chat box on show; the
//                       analysis text, which the table then applies; the
//                       error marker "!" is not kept
//
// A count of another JSON kind is skipped. UI thread only.

#include <cstdint>
#include <string>

class CClientData;
class CJsonDispatcher;
class CPlayerList;
class ILobbyServices;
class ITableServices;

namespace Json {
class Value;
}

class CPropCommands {
public:
    static constexpr uint32_t SummaryGreen = 0x007F00;  // Windows colours 0x00BBGGRR
    static constexpr uint32_t CountBlue = 0x7F0000;
    static constexpr uint32_t Black = 0;
    static constexpr const wchar_t* StartButton = L"button start";
    static constexpr const char* AnalysisError = "!";

    CPropCommands(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby);

    // Registers "daoju_result", "daoju_count" and "resp_pai_analyse".
    void RegisterWith(CJsonDispatcher& dispatcher);

    void OnPropResult(const Json::Value& command);
    void OnPropCount(const Json::Value& command);
    void OnPaiAnalysis(const Json::Value& command);

private:
    void Redeal();
    void SwapCard(const std::string& given, const std::string& received);
    void AppendText(uint32_t colour, const std::wstring& text, bool bold);

    CClientData& m_Data;
    CPlayerList& m_Players;
    ITableServices& m_Table;
    ILobbyServices& m_Lobby;
};
