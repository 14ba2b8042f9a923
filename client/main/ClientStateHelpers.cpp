#include "client/main/ClientStateHelpers.h"

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/ILobbyServices.h"
#include "client/main/ITableServices.h"
#include "platform/net/IClientSocket.h"

namespace {

constexpr int GamePlaying = 2;

}  // namespace

void ResetClientState(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby)
{
    // A hand under way at the own seat keeps its prop buttons for the case
    // that a later login comes back into it; a reset without one (the
    // reconnect's own, before its login) keeps what is held.
    CClientData::HeldPropButtons held = data.m_HeldPropButtons;
    if (data.m_GameState == GamePlaying && players.m_MasterUid == 0) {
        held.redeal = table.GetButtonSwitch(ITableServices::ButtonSwitch::Redeal);
        held.swapCard = table.GetButtonSwitch(ITableServices::ButtonSwitch::SwapCard);
        held.hand = data.m_Hands[0];
    }
    data.Reset();
    data.m_HeldPropButtons = held;
    players.Clear();
    table.ResetHgeData();
    table.ShowIcon(L"button user set", false);
    lobby.SetUserListCaption(1, L"用户名");
    lobby.SetUserListCount(0);
    lobby.RefreshUserList();
    // A table of the connection before (a reconnect) is gone with the model;
    // a login back at a table shows it again with its "join_table".
    lobby.SetTableUserListCount(0);
    lobby.RefreshTableUserList();
    ShowRoomPage(lobby);
    // A background that some page replaced goes back to the felt.
    if (table.GetPicturePath(L"root").find(L"bg.png") == std::wstring::npos)
        table.LoadPicture(L"root", data.m_ImageFolder + TableBackgroundImage);
    lobby.UpdatePlayerButtons();
}

void ShowRoomPage(ILobbyServices& lobby)
{
    lobby.ShowTableTab(false);
    lobby.SetActivePage(ILobbyServices::LobbyPage::Room);
    lobby.ShowRichEdit(RichEdit::reChatLobby, true);
    lobby.ShowRichEdit(RichEdit::reChatTable, false);
}

void ResetGameState(CClientData& data, CPlayerList& players, ITableServices& table)
{
    data.ResetGame();
    players.ResetGame();
    table.ResetTable();
}

bool IsMyTurn(const CClientData& data, const CPlayerList& players)
{
    return data.m_GameState == GamePlaying && data.m_TurnSeat == 0 && players.m_MasterUid == 0;
}

bool SendGameMessage(CClientData& data, ITableServices& table, qnp::IProtocol* message)
{
    if (!message)
        return false;
    if (!data.m_Online)
        return table.SendToLocalGame(message);
    IClientSocket* game = data.m_GameSocket;
    return game && game->SendProtocol(*message);
}
