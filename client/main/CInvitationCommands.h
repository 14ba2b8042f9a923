#pragma once
// The invitation commands of the JSON dispatcher (beside CQuitCommands, which
// holds the quit and disconnect commands of the same group).
//
//   "ask_invite"     {"time","fromusername","type","fromuid"}: another
//                    player invites the own player. Ignored while an answer
//                    dialog is open. The answer dialog shows
//                    "%s 邀请您一起 %s, 是否同意?" with the inviter's name and
//                    the kind ("对战" for "fight", "华山论剑" for
//                    "huashanlunjian", else "合作") and counts "time" seconds
//                    down (negative: 20; 0 stays 0). Then
//                    {"proto":"resp_ask_invite","type","fromuid","agree"
//                    [,"refusetype"]} goes to the game connection;
//                    "refusetype" only with a refusal: 0 plain, 1 this
//                    player, 2 all players (the last one checked wins).
//   "wait_invite"    {"waituid"}: the own invitation waits for an answer.
//                    Ignored while a waiting dialog is open. The waiting
//                    dialog (waituid 0: open to any player); given up
//                    (Cancel), {"proto":"cancel_invite"} is sent; closed by
//                    "invite_result" (Close), nothing.
//   "invite_result"  closes the open waiting dialog (its own window gets the
//                    close message); without one, nothing. No key is read.
//
// UI thread only. Both dialogs run nested loops: further commands are
// handled while they are open, and the game connection is looked up again
// after them (it may be gone).

#include <cstdint>
#include <string>

class CClientData;
class CJsonDispatcher;
class ILobbyServices;

namespace Json {
class Value;
}

class CInvitationCommands {
public:
    static constexpr int DefaultInviteSeconds = 20;
    // The refusal types of "resp_ask_invite".
    static constexpr int RefusePlain = 0;
    static constexpr int RefuseThisPlayer = 1;
    static constexpr int RefuseAllPlayers = 2;

    CInvitationCommands(CClientData& data, ILobbyServices& lobby);

    // Registers "ask_invite", "wait_invite" and "invite_result".
    void RegisterWith(CJsonDispatcher& dispatcher);

    void OnAskInvite(const Json::Value& command);
    void OnWaitInvite(const Json::Value& command);
    void OnInviteResult();

    // The answer dialog's text for an inviter and an invitation "type".
    static std::wstring InviteText(const std::wstring& fromUserName, const std::string& type);

private:
    // JSON text to the game connection, when there is one.
    void SendToGame(const Json::Value& message);

    CClientData& m_Data;
    ILobbyServices& m_Lobby;
};
