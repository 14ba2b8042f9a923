/*
 * Handles three invitation commands from the JSON dispatcher by opening lobby dialogs and
 * answering on the game connection. An invitation opens the answer dialog and, once it returns,
 * sends the user's answer. A wait command opens the waiting dialog and sends a cancellation only
 * when the user gives up. An invitation result closes that waiting dialog, which makes the pending
 * wait call return without sending anything.
 */
#include "client/main/CInvitationCommands.h"

#include "client/main/CClientData.h"
#include "client/main/CJsonDispatcher.h"
#include "client/main/ILobbyServices.h"
#include "client/main/CommandFields.h"
#include "client/main/JsonToString.h"
#include "platform/net/IClientSocket.h"
#include "qnp/json_helpers.h"
#include "util/format.h"
#include "util/textconv.h"

#include <json/value.h>

#include <algorithm>
#include <climits>
#include <optional>

CInvitationCommands::CInvitationCommands(CClientData& data, ILobbyServices& lobby) : m_Data(data), m_Lobby(lobby)
{
}

void CInvitationCommands::RegisterWith(CJsonDispatcher& dispatcher)
{
    dispatcher.Register("ask_invite", [this](const std::string&, const Json::Value& command, IClientSocket*) {
        OnAskInvite(command);
    });
    dispatcher.Register("wait_invite", [this](const std::string&, const Json::Value& command, IClientSocket*) {
        OnWaitInvite(command);
    });
    dispatcher.Register("invite_result",
                        [this](const std::string&, const Json::Value&, IClientSocket*) { OnInviteResult(); });
}

std::wstring CInvitationCommands::InviteText(const std::wstring& fromUserName, const std::string& type)
{
    const wchar_t* kind = L"合作";
    // Any other type, including an absent or empty one, falls back to the first kind.
    if (type == "fight")
        kind = L"对战";
    else if (type == "huashanlunjian")
        kind = L"华山论剑";
    return FormatStringW(L"%s 邀请您一起 %s, 是否同意?", fromUserName.c_str(), kind);
}

void CInvitationCommands::SendToGame(const Json::Value& message)
{
    // The connection is looked up at send time, so a reply that follows a dialog during which the
    // game connection went away is dropped.
    if (IClientSocket* game = m_Data.m_GameSocket)
        game->SendJSON(0, JsonToString(message));
}

void CInvitationCommands::OnAskInvite(const Json::Value& command)
{
    if (m_Lobby.IsInviteDialogOpen())
        return;
    // An inviter of the wrong kind or outside 32 bits reads as missing (0,
    // nobody), never as another player.
    const uint32_t fromUid = CommandUnsigned(command, "fromuid").value_or(0);
    const int64_t time = qnp::JsonInt64(command, "time", 0);
    // A negative time gives 20 seconds; values beyond int are clamped to INT_MAX instead of being
    // truncated.
    const int seconds = time < 0 ? DefaultInviteSeconds : static_cast<int>(std::min<int64_t>(time, INT_MAX));
    const std::string type = qnp::JsonString(command, "type");
    const std::wstring text = InviteText(Utf8ToWide(qnp::JsonString(command, "fromusername")), type);

    // Blocks in a nested loop until the user answers or the countdown ends; the reply is built
    // only afterwards.
    const InviteDialogResult answer = m_Lobby.RunInviteDialog(text, seconds);

    Json::Value reply(Json::objectValue);
    reply["proto"] = "resp_ask_invite";
    reply["type"] = type;
    reply["fromuid"] = Json::UInt(fromUid);
    reply["agree"] = answer.m_Ok;
    // Example: when both refuse flags are set, refusetype 2 is sent.
    if (!answer.m_Ok) {
        int refuse = RefusePlain;
        if (answer.m_Refuse)
            refuse = RefuseThisPlayer;
        if (answer.m_RefuseAll)
            refuse = RefuseAllPlayers;
        reply["refusetype"] = refuse;
    }
    SendToGame(reply);
}

void CInvitationCommands::OnWaitInvite(const Json::Value& command)
{
    if (m_Lobby.IsWaitInviteDialogOpen())
        return;
    // A missing, zero or unreadable waituid gives 0, which opens the dialog to any player.
    const int hasTarget = CommandUnsigned(command, "waituid").value_or(0) > 0 ? 1 : 0;
    // Only a Cancel answer sends anything; a Close caused by invite_result returns here and sends
    // nothing.
    if (m_Lobby.RunWaitInviteDialog(hasTarget) != WaitInviteResult::Cancel)
        return;
    Json::Value cancel(Json::objectValue);
    cancel["proto"] = "cancel_invite";
    SendToGame(cancel);
}

void CInvitationCommands::OnInviteResult()
{
    if (m_Lobby.IsWaitInviteDialogOpen())
        m_Lobby.CloseWaitInviteDialog();
}
