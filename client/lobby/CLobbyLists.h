#pragma once
// What the two user lists of the right column do besides showing rows: a
// click or a selection change in the lobby list (mouse or keyboard) brings
// the six player buttons up to date; a double click on either list asks the
// server for the user's details; a right press on a lobby row selects it
// first, so that the popup menu (connected to the list's
// customContextMenuRequested elsewhere) acts on the row under the mouse; the
// join-table button asks for the room's tables.
//
// The game connection is looked up in the client data at each send; nothing
// is sent without one. While the lobby list's model has no player list (at
// teardown) nothing happens.
//
// Owned by the lobby services; the panel and the model belong to the main
// window and outlive this object. UI thread only.

#include <QObject>

#include <cstdint>

class CClientData;
class CPlayerList;
class CRightPanel;
class QEvent;

class CLobbyLists : public QObject {
public:
    CLobbyLists(CRightPanel& panel, CClientData& data, CPlayerList& players);

    // Enables and hints of the six player buttons for the selected lobby row.
    void UpdatePlayerButtons();
    // The details request for the selected row of the lobby list (its
    // order's uid) or of the table list (its "uid"); nothing for uid 0.
    void RequestLobbyUserDetails();
    void RequestTableUserDetails();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The lists are live while the lobby model reads this player list.
    bool IsLive() const;
    void SendUserDetails(uint32_t uid) const;

    CRightPanel& m_Panel;
    CClientData& m_Data;
    CPlayerList& m_Players;
};
