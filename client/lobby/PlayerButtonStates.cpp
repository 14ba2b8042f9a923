/*
 * Works out the enabled state and hint of each player button from the player list and the selected
 * uid. The join-table button depends only on whether the own user sits at a table. The other
 * buttons split into two cases. With no other player selected, look and transfer are disabled and
 * the invitations offer automatic pairing. With another player selected, every hint names that
 * player.
 */
#include "client/lobby/PlayerButtonStates.h"

#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"

PlayerButtonStates ComputePlayerButtonStates(const CPlayerList& players, uint32_t selectedUid,
                                             const std::wstring& energyWord, const std::wstring& transferWord)
{
    PlayerButtonStates states;
    // Set before the selection is looked at, so every branch returns it unchanged.
    states.joinTable = {!players.InTable(), L"打开桌子列表"};
    // Uid 0 skips the lookup, and an unknown uid also yields null.
    CPlayer* selected = selectedUid != 0 ? players.FindPlayer(selectedUid) : nullptr;
    // A pointer comparison with m_Self tells the own row from others.
    if (!selected || selected == players.m_Self) {
        // Nothing (or the own row) selected: the invitations ask for
        // automatic pairing.
        const bool own = selected != nullptr;
        states.look = {false, own ? L"请选择其他想要旁观的玩家" : L"请先选择想要旁观的玩家"};
        // The hint changes with the case: "select another" when the own row is selected, "first
        // select" when nothing is.
        states.transferEnergy = {false, (own ? L"请选择其他想要" : L"请先选择想要") + transferWord + energyWord +
                                            L"的玩家"};
        states.requestHuaShanLunJian = {true, L"自动配对华山论剑"};
        states.requestTogether = {true, L"自动配对合作"};
        states.requestFight = {true, L"自动配对对战"};
        return states;
    }
    const std::wstring name = selected->ShowName();
    states.look = {true, L"旁观 " + name};
    states.transferEnergy = {true, L"给 " + name + L" " + transferWord + energyWord};
    states.requestHuaShanLunJian = {true, L"邀请 " + name + L" 华山论剑"};
    states.requestTogether = {true, L"邀请 " + name + L" 一起合作"};
    states.requestFight = {true, L"邀请 " + name + L" 对战"};
    return states;
}
