/*
 * Handles thirteen JSON dispatcher commands about account settings, chat, user records and button
 * switches. Each handler writes into the client data, the player list or one player's record, and
 * most then ask the table or lobby services to redraw. RegisterWith wraps each member handler in a
 * lambda that drops the command name and connection; only "sinfo" keeps the connection, to read a
 * frame length. The file-local helpers decide per key whether a value applies: currency words need
 * a non-empty text, switches a boolean or integer, record integers an integer that fits the
 * field's sign, and record texts a string. Handlers keep no state of their own between commands.
 */
#include "client/main/CSettingsCommands.h"

#include "client/main/CClientData.h"
#include "client/main/CJsonDispatcher.h"
#include "client/main/CPlayerList.h"
#include "client/main/CommandFields.h"
#include "client/main/ILobbyServices.h"
#include "client/main/ITableServices.h"
#include "client/main/LevelTables.h"
#include "platform/net/IClientSocket.h"
#include "qnp/json_helpers.h"
#include "util/textconv.h"

#include <json/value.h>

#include <optional>
#include <string>

namespace {

// Hands the optional integer read for key to StoreField, so those two helpers decide what an
// absent or mistyped key does to the field.
void SetInt(int& field, const Json::Value& command, const char* key)
{
    StoreField(field, CommandInteger(command, key));
}

// A word of the currency: replaced only by a text that is given and not empty.
void SetWord(std::wstring& word, const Json::Value& command, const char* key)
{
    // Any case where JsonString yields an empty text keeps the old word, so a command cannot blank
    // a word already set; the UTF-8 text is widened only when it is kept.
    const std::string text = qnp::JsonString(command, key);
    if (!text.empty())
        word = Utf8ToWide(text);
}

// A button switch from a boolean (or an integer, non-zero for true); absent,
// null or another kind leaves the switch alone.
std::optional<bool> SwitchKey(const Json::Value& command, const char* key)
{
    // Boolean is tested before integer. For example, 2 gives true, 0 gives false, and the string
    // "1" gives no value, leaving the switch as it was.
    const Json::Value& member = qnp::JsonMember(command, key);
    if (member.isBool())
        return member.asBool();
    if (qnp::JsonIsInteger(member))
        return member.asInt64() != 0;
    return std::nullopt;
}

// The record's fields as the server names them. Only an integer present as
// such is applied, stored cut to the field's width; unsigned 32-bit fields
// skip a negative value.
template <typename Field>
void SetRecordInteger(Field& field, const Json::Value& command, const char* key, bool unsignedField)
{
    const Json::Value& member = qnp::JsonMember(command, key);
    if (!qnp::JsonIsInteger(member))
        return;
    // A value wider than the field keeps only its low bits after the cast through uint64_t; for
    // example, 65537 stored into an unsigned 16-bit field becomes 1.
    const int64_t value = member.asInt64();
    if (unsignedField && value < 0)
        return;
    field = static_cast<Field>(static_cast<uint64_t>(value));
}

// A record text: the first 60 bytes, never ending inside a UTF-8 character,
// and nothing after an embedded zero (the record's text ends there).
bool SetRecordText(std::string& field, const Json::Value& command, const char* key)
{
    // Returns false only when the member is not a string, which lets OnUserRecord tell whether the
    // name was replaced at all.
    const Json::Value& member = qnp::JsonMember(command, key);
    if (!member.isString())
        return false;
    std::string text = member.asString();
    // find gives npos when there is no zero byte, and substr(0, npos) keeps the whole text;
    // otherwise "ab\0cd" becomes "ab" before the byte cut.
    text = text.substr(0, text.find('\0'));
    field = CutUtf8(text, CSettingsCommands::RecordTextLimit);
    return true;
}

}  // namespace

CSettingsCommands::CSettingsCommands(CClientData& data, CPlayerList& players, ITableServices& table,
                                     ILobbyServices& lobby)
    : m_Data(data), m_Players(players), m_Table(table), m_Lobby(lobby)
{
}

void CSettingsCommands::RegisterWith(CJsonDispatcher& dispatcher)
{
    // Adapts a member handler to the dispatcher's callback shape. Both lambdas capture this, so
    // this object must outlive its registrations in the dispatcher.
    const auto bind = [this](void (CSettingsCommands::*handler)(const Json::Value&)) {
        return [this, handler](const std::string&, const Json::Value& command, IClientSocket*) {
            (this->*handler)(command);
        };
    };
    dispatcher.Register("bbs", bind(&CSettingsCommands::OnForumAccount));
    dispatcher.Register("alts", bind(&CSettingsCommands::OnUserSettings));
    dispatcher.Register("alt", bind(&CSettingsCommands::OnLevelOffset));
    dispatcher.Register("dds_zero_round", bind(&CSettingsCommands::OnZeroRound));
    // "sinfo" needs the connection for the frame length, so it gets its own lambda instead of
    // bind.
    dispatcher.Register("sinfo", [this](const std::string&, const Json::Value& command, IClientSocket* connection) {
        OnServerInfo(command, connection);
    });
    dispatcher.Register("chatdata", bind(&CSettingsCommands::OnChatData));
    dispatcher.Register("chatbox", bind(&CSettingsCommands::OnChatBox));
    dispatcher.Register("runtime_setting", bind(&CSettingsCommands::OnRuntimeSetting));
    dispatcher.Register("partner_base_info", bind(&CSettingsCommands::OnPartnerInfo));
    dispatcher.Register("simpGlobal", bind(&CSettingsCommands::OnUserRecord));
    dispatcher.Register("admin_cmd_complete", bind(&CSettingsCommands::OnAdminCommandComplete));
    dispatcher.Register("resp_exec_lua", bind(&CSettingsCommands::OnLuaResult));
    dispatcher.Register("btn_show", bind(&CSettingsCommands::OnButtonShow));
}

void CSettingsCommands::OnForumAccount(const Json::Value& command)
{
    SetInt(m_Players.m_ForumUid, command, "bbsuid");
    StoreField(m_Players.m_ForumPassword, CommandText(command, "bbspwd"));
    // The buttons are redrawn after both fields are handled, whether or not either key applied.
    m_Table.UpdateButtons();
}

void CSettingsCommands::OnUserSettings(const Json::Value& command)
{
    SetInt(m_Data.m_AdversaryLevel, command, "v");
    SetInt(m_Data.m_LobbyLook, command, "ll");
    SetInt(m_Data.m_TableLook, command, "tl");
    SetInt(m_Data.m_PlayType, command, "playtype");
    SetWord(m_Data.m_EnergyWord, command, "energyname");
    SetWord(m_Data.m_EnergyUnit, command, "energyunit");
    SetWord(m_Data.m_TransferWord, command, "energytransfer");
    // The caption and the shop tip are rebuilt from the words held after this command, so an
    // unchanged word still feeds them. For example, transfer word A and energy word B give the
    // caption "AB".
    m_Lobby.SetTransferEnergyCaption(m_Data.m_TransferWord + m_Data.m_EnergyWord);
    m_Table.SetButtonTip(EnergyShopButton, m_Data.m_EnergyWord + L"市场", EnergyTipColour, EnergyTipSize);
    m_Table.UpdatePlayerInfo();
}

void CSettingsCommands::OnLevelOffset(const Json::Value& command)
{
    SetInt(m_Data.m_LevelOffset, command, "v");
    m_Table.UpdatePlayerInfo();
}

void CSettingsCommands::OnZeroRound(const Json::Value& command)
{
    SetInt(m_Data.m_ZeroRound, command, "value");
}

void CSettingsCommands::OnServerInfo(const Json::Value& command, IClientSocket* connection)
{
    // The command's own text: inside a batch the received text is the batch.
    const int frameLength = connection ? static_cast<int>(connection->GetParam(2)) : 0;
    m_Lobby.SInfoSetInfo(qnp::WriteJson(command), command, frameLength);
}

void CSettingsCommands::AppendChatLine(const Json::Value& line)
{
    // The chat window is chosen by whether the player is at a table when each line arrives, not
    // when the command was sent.
    m_Table.AppendJsonChat(line, m_Players.InTable() ? RichEdit::reChatTable : RichEdit::reChatLobby);
}

void CSettingsCommands::OnChatBox(const Json::Value& command)
{
    AppendChatLine(command);
}

void CSettingsCommands::OnChatData(const Json::Value& command)
{
    // A chat line is an object of "dc" and "text": each such element of the
    // array is one line; anything else in or as "data" shows nothing.
    for (const Json::Value& line : qnp::JsonArray(command, "data")) {
        if (line.isObject())
            AppendChatLine(line);
    }
}

void CSettingsCommands::OnRuntimeSetting(const Json::Value& command)
{
    // Keys and values are parallel arrays matched by index. Every "btnswapsvr" key with a non-zero
    // integer sets the switch on and redraws, so a repeated key does both again; nothing here
    // turns the switch off.
    const Json::Value& keys = qnp::JsonArray(command, "key");
    const Json::Value& values = qnp::JsonArray(command, "value");
    for (Json::ArrayIndex i = 0; i < keys.size(); ++i) {
        if (!keys[i].isString() || keys[i].asString() != "btnswapsvr")
            continue;
        // A key past the end of the values array pairs with null, which the integer test below
        // skips.
        const Json::Value& value = i < values.size() ? values[i] : Json::Value::nullSingleton();
        // A value of another kind, such as the string "1", is ignored just like 0.
        if (!qnp::JsonIsInteger(value) || value.asInt64() == 0)
            continue;
        m_Table.SetButtonSwitch(ITableServices::ButtonSwitch::SwapServer, true);
        m_Table.UpdateButtons();
    }
}

void CSettingsCommands::OnPartnerInfo(const Json::Value& command)
{
    m_Table.ShowPartnerInfo(command);
}

void CSettingsCommands::OnUserRecord(const Json::Value& command)
{
    // Only a uid that reads as unsigned touches a record; GetOrCreatePlayer adds a player for a
    // uid not seen before.
    const std::optional<uint32_t> uid = CommandUnsigned(command, "uid");
    if (!uid)
        return;
    CPlayer& player = *m_Players.GetOrCreatePlayer(*uid);
    qnp::UserRecord& record = player.m_Info;
    // The old name is copied before the update so that a change can be detected; sending the same
    // name again keeps m_ShowName.
    const std::string oldName = record.username;
    if (SetRecordText(record.username, command, "username") && record.username != oldName)
        player.m_ShowName.clear();
    SetRecordText(record.underwrite, command, "underwrite");
    // The last argument marks fields whose negative values are skipped; viplevel, sex and isp take
    // negative values.
    SetRecordInteger(record.right, command, "right", true);
    SetRecordInteger(record.adminright, command, "adminright", true);
    SetRecordInteger(record.viplevel, command, "viplevel", false);
    SetRecordInteger(record.orgid, command, "orgid", true);
    SetRecordInteger(record.bhid, command, "bhid", true);
    SetRecordInteger(record.sex, command, "sex", false);
    SetRecordInteger(record.clothid, command, "clothid", true);
    SetRecordInteger(record.isp, command, "isp", false);
}

void CSettingsCommands::OnAdminCommandComplete(const Json::Value& command)
{
    // While the command window is hidden, the result is dropped rather than kept for later.
    if (m_Lobby.IsCmdWndVisible())
        m_Lobby.CmdWndOnCmdComplete(command);
}

void CSettingsCommands::OnLuaResult(const Json::Value& command)
{
    if (m_Lobby.IsCmdWndVisible())
        m_Lobby.CmdWndOnLuaResult(command);
}

void CSettingsCommands::OnButtonShow(const Json::Value& command)
{
    // Each switch is set only when its key gave a value, but the buttons are redrawn in every
    // case.
    if (const std::optional<bool> redeal = SwitchKey(command, "redeal"))
        m_Table.SetButtonSwitch(ITableServices::ButtonSwitch::Redeal, *redeal);
    if (const std::optional<bool> swapCard = SwitchKey(command, "swappai"))
        m_Table.SetButtonSwitch(ITableServices::ButtonSwitch::SwapCard, *swapCard);
    m_Table.UpdateButtons();
}
