#pragma once
// The game messages family: the packages that drive a hand at the table, from
// the server or from the local rules engine (null connection). Each handler
// reads its message whole, converts table seats to view seats
// (CPlayerList::SeatToView) and updates the client data; drawing and turns
// are the card table's (ITableServices).
//
//   7, 9   CProtocolStr, CProtocolXML  read and discarded
//   14001  CGameKavrelStartPai          the deal record, then the animated deal
//   14012  CGameKavrelSingleAdditionalInfo
//                                       before a login: nothing read; else the
//                                       own jf, dw and challenge counters, the
//                                       four previous-trick rows (the server
//                                       sends them in the receiver's view
//                                       order, so row r is copied to row r),
//                                       and, online, the game state "playing"
//   14013  CGameKavrelSingleClientList  the client names: the text split at
//                                       "," without empty parts
//   14201  CPaiSendPai                  kind 5: the play history (option 0
//                                       replaces it, else appends); other
//                                       kinds: a seat's cards (option 0
//                                       replaces the row), kind 3 ends the
//                                       hand, kind 1 gives the turn
//   14202  CPaiOutPai                   a relayed play: watch-only, the played
//                                       row only (sorted high to low); else the
//                                       table's ApplyPlay, which reconciles the
//                                       echo of the own play
// 13049, 13051, 14003 and 14011 are accepted without reading
// (CPacketSwitch::IgnoredIds).
//
// Hostile input: a 14201 of a kind other than 5 whose count is over 27 or
// whose seat is above 3, and a 14202 whose seat is outside 0..3 or whose count
// is over 27, are dropped whole before anything changes (logged). A negative
// seat in a 14201 other than kind 5 is ignored as "no seat". A turn seat that
// converts to a negative value ends the turn (-1).
//
// UI thread only; nothing here opens a dialog.

class CClientData;
class CPacketSwitch;
class CPlayerList;
class IClientSocket;
class ITableServices;

namespace qnp {
class bistream;
}

class CGameMessageHandlers {
public:
    CGameMessageHandlers(CClientData& data, CPlayerList& players, ITableServices& table);

    // Registers 7, 9, 14001, 14012, 14013, 14201 and 14202.
    void RegisterWith(CPacketSwitch& packetSwitch);

    void OnProtocolStr(IClientSocket* connection, qnp::bistream& body);
    void OnProtocolXML(IClientSocket* connection, qnp::bistream& body);
    void OnGameStartPai(IClientSocket* connection, qnp::bistream& body);
    void OnGameAdditionalInfo(IClientSocket* connection, qnp::bistream& body);
    void OnGameClientList(IClientSocket* connection, qnp::bistream& body);
    void OnPaiSendPai(IClientSocket* connection, qnp::bistream& body);
    void OnPaiOutPai(IClientSocket* connection, qnp::bistream& body);

private:
    CClientData& m_Data;
    CPlayerList& m_Players;
    ITableServices& m_Table;
};
