/*
 * Handles six JSON dispatcher commands about standings. Each one writes a field of the own player,
 * the player list or the client data, or hands the command to the lobby to display. RegisterWith
 * adapts each member handler to the dispatcher's callback, dropping the name and connection; the
 * lambdas hold this. Only "userhonor" and "world_record" build text: the first as a message box,
 * the second as coloured runs in the lobby chat.
 */
#include "client/main/CStandingCommands.h"

#include "client/main/CClientData.h"
#include "client/main/CJsonDispatcher.h"
#include "client/main/CPlayerList.h"
#include "client/main/CommandFields.h"
#include "client/main/ILobbyServices.h"
#include "client/main/ITableServices.h"
#include "platform/core/messagebox_style.h"
#include "qnp/json_helpers.h"
#include "util/format.h"
#include "util/textconv.h"

#include <json/value.h>

#include <string>

CStandingCommands::CStandingCommands(CClientData& data, CPlayerList& players, ITableServices& table,
                                     ILobbyServices& lobby)
    : m_Data(data), m_Players(players), m_Table(table), m_Lobby(lobby)
{
}

void CStandingCommands::RegisterWith(CJsonDispatcher& dispatcher)
{
    const auto bind = [this](void (CStandingCommands::*handler)(const Json::Value&)) {
        return [this, handler](const std::string&, const Json::Value& command, IClientSocket*) {
            (this->*handler)(command);
        };
    };
    dispatcher.Register("ranking", bind(&CStandingCommands::OnJsonRanking));
    dispatcher.Register("resp_match_active_rankinglist", bind(&CStandingCommands::OnJsonMatchActiveRankingList));
    dispatcher.Register("resp_user_details", bind(&CStandingCommands::OnJsonUserDetails));
    dispatcher.Register("userhonor", bind(&CStandingCommands::OnJsonUserHonor));
    dispatcher.Register("bestrecord", bind(&CStandingCommands::OnJsonBestRecord));
    dispatcher.Register("world_record", bind(&CStandingCommands::OnJsonWorldRecord));
}

void CStandingCommands::OnJsonRanking(const Json::Value& command)
{
    // Before the login m_Self is the default record, which then takes it.
    StoreField(m_Players.m_Self->m_Rank, CommandUnsigned(command, "value"));
}

void CStandingCommands::OnJsonMatchActiveRankingList(const Json::Value& command)
{
    // The whole command is copied, replacing any earlier list.
    m_Data.m_MatchRanking = command;
}

void CStandingCommands::OnJsonUserDetails(const Json::Value& command)
{
    m_Lobby.ShowUserDetails(command);
}

void CStandingCommands::OnJsonUserHonor(const Json::Value& command)
{
    const std::optional<uint32_t> uid = CommandUnsigned(command, "uid");
    // An unknown uid, or one that does not read as unsigned, shows nothing; players are never
    // created here.
    CPlayer* player = uid ? m_Players.FindPlayer(*uid) : nullptr;
    if (!player)
        return;
    std::wstring text = FormatStringW(L"%s 荣誉列表：", player->ShowName());
    for (const Json::Value& entry : qnp::JsonArray(command, "list")) {
        // A date shorter than 10 bytes is kept as it is. The date is widened as ANSI, while the
        // memo is widened as UTF-8.
        const std::string date = qnp::JsonString(entry, "date").substr(0, HonourDateBytes);
        const std::string memo = qnp::JsonString(entry, "memo");
        text += L"\n" + FormatStringW(L"%s %s", AnsiToWide(date), Utf8ToWide(memo));
    }
    m_Lobby.ShowMessageBox(MB_OK | MB_ICONINFORMATION, HonourBoxMs, L"荣誉", text);
}

void CStandingCommands::OnJsonBestRecord(const Json::Value& command)
{
    StoreField(m_Players.m_BestDw, CommandInteger(command, "dw"));
    StoreField(m_Players.m_BestJf, CommandInteger(command, "jf"));
    StoreField(m_Players.m_BestTime, CommandText(command, "recordtime"));
    // The panel is redrawn after all three fields are handled, whether or not any of them applied.
    m_Table.UpdatePlayerInfo();
}

void CStandingCommands::OnJsonWorldRecord(const Json::Value& command)
{
    CWorldRecord& record = m_Data.m_WorldRecord;
    StoreField(record.m_Uid, CommandUnsigned(command, "uid"));
    if (const std::optional<std::string> name = CommandText(command, "username"))
        record.m_UserName = Utf8ToWide(*name);
    if (const std::optional<std::string> time = CommandText(command, "time"))
        record.m_Time = Utf8ToWide(*time);
    // Any unsigned 32-bit value is taken; the record keeps its low 16 bits.
    StoreField(record.m_Dw, CommandUnsigned(command, "dw"));
    StoreField(record.m_Jf, CommandInteger(command, "jf"));

    std::wstring recordText;
    // The lookup uses m_Dw as stored. For example, a title "X" with points 1200 gives "X1200";
    // with no title, just "1200".
    const auto level = m_Players.m_Levels.find(record.m_Dw);
    if (level != m_Players.m_Levels.end())
        recordText = Utf8ToWide(level->second.title);
    recordText += FormatStringW(L"%I64d", record.m_Jf);

    // Newline runs use colour 0 and no bold. A name or time missing from this command shows
    // whatever the record held before.
    const struct {
        std::wstring text;
        uint32_t colour;
        bool bold;
    } runs[] = {
        {L"\n本游戏区的世界纪录\n创造者：　", RecordLabelColour, false},
        {record.m_UserName, RecordValueColour, true},
        {L"\n", 0, false},
        {L"纪录成绩：", RecordLabelColour, false},
        {recordText, RecordValueColour, true},
        {L"\n", 0, false},
        {L"创造时间：", RecordLabelColour, false},
        {record.m_Time, RecordValueColour, true},
        {L"\n\n", 0, false},
    };
    // The runs are appended in order to the lobby chat even at a table; only the bold flag differs
    // from run to run.
    for (const auto& run : runs)
        m_Lobby.AppendRichText(RichEdit::reChatLobby, run.colour, run.text, run.bold, false, false, false);
}
