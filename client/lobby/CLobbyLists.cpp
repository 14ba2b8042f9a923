/*
 * Keeps the lobby's two player lists in step with the server commands. Selecting in the lobby list
 * recomputes the enabled state and tip of six player buttons, a double click in either list asks
 * the server for that player's details, and the join button asks for the room's tables. Every
 * action first checks IsLive, so nothing happens while the list's model shows a player list other
 * than this one. Mouse presses are watched on the views' viewports, where Qt delivers them.
 */
#include "client/lobby/CLobbyLists.h"

#include "client/lobby/CRightPanel.h"
#include "client/lobby/CUserListModel.h"
#include "client/lobby/LobbySelection.h"
#include "client/lobby/PlayerButtonStates.h"
#include "client/lobby/StatusMarkDelegate.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/JsonToString.h"
#include "client/main/RoomTablesRequest.h"
#include "platform/core/qtstrings.h"
#include "platform/net/IClientSocket.h"
#include "qnp/json_helpers.h"

#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QTableView>
#include <QToolButton>

namespace {

// A hint shown as plain text: a name such as "<b>x" is never read as markup.
QString PlainHint(const std::wstring& text)
{
    // Wrapping the text in a paragraph makes the tooltip rich text, so the text is escaped;
    // white-space:pre keeps its spaces and line breaks.
    return QStringLiteral("<p style='white-space:pre'>") + ToQString(text).toHtmlEscaped() +
           QStringLiteral("</p>");
}

void Apply(QToolButton* button, const PlayerButtonState& state)
{
    button->setEnabled(state.enabled);
    button->setToolTip(PlainHint(state.hint));
}

}  // namespace

CLobbyLists::CLobbyLists(CRightPanel& panel, CClientData& data, CPlayerList& players)
    : m_Panel(panel), m_Data(data), m_Players(players)
{
    QTableView* lobby = m_Panel.listviewUser;
    QTableView* table = m_Panel.listviewTableUser;
    connect(lobby, &QAbstractItemView::clicked, this, [this] { UpdatePlayerButtons(); });
    // Keyboard moves and a selection dropped with its row count too.
    connect(lobby->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdatePlayerButtons(); });
    connect(m_Panel.sbJoinTable, &QToolButton::clicked, this, [this] {
        if (IsLive())
            RequestRoomTables(m_Data, m_Players);
    });
    // The popup menu opens on customContextMenuRequested; the press that
    // comes before it selects the row under the mouse.
    lobby->setContextMenuPolicy(Qt::CustomContextMenu);
    lobby->viewport()->installEventFilter(this);
    // The status image and the administrators' device mark share column 0.
    if (!dynamic_cast<StatusMarkDelegate*>(lobby->itemDelegateForColumn(0)))
        lobby->setItemDelegateForColumn(0, new StatusMarkDelegate(lobby));  // the list owns it
    // In the table list only double clicks are acted on; its presses pass unchanged.
    table->viewport()->installEventFilter(this);
}

bool CLobbyLists::IsLive() const
{
    // Compares pointers: the lists are live only while the lobby list's model reads this very
    // player list.
    return m_Panel.listviewUserModel->Players() == &m_Players;
}

bool CLobbyLists::eventFilter(QObject* watched, QEvent* event)
{
    const bool lobby = watched == m_Panel.listviewUser->viewport();
    if (event->type() == QEvent::MouseButtonPress && lobby) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::RightButton) {
            // A press below the last row gives an invalid index and leaves the selection as it
            // was.
            const QModelIndex row = m_Panel.listviewUser->indexAt(press->position().toPoint());
            if (row.isValid())
                m_Panel.listviewUser->selectionModel()->setCurrentIndex(
                    row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    } else if (event->type() == QEvent::MouseButtonDblClick &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The double click's first press has already set the selection.
        if (lobby)
            RequestLobbyUserDetails();
        else if (watched == m_Panel.listviewTableUser->viewport())
            RequestTableUserDetails();
    }
    // The base class returns false, so the view still handles every press and double click itself.
    return QObject::eventFilter(watched, event);
}

void CLobbyLists::UpdatePlayerButtons()
{
    if (!IsLive())
        return;
    const uint32_t uid = SelectedLobbyUid(m_Players, SelectedItemIndex(*m_Panel.listviewUser));
    const PlayerButtonStates states =
        ComputePlayerButtonStates(m_Players, uid, m_Data.m_EnergyWord, m_Data.m_TransferWord);
    // Each button takes both its enabled state and its tip from the one computation above, so the
    // two always agree.
    Apply(m_Panel.sbJoinTable, states.joinTable);
    Apply(m_Panel.sbLook, states.look);
    Apply(m_Panel.sbTransferEnergy, states.transferEnergy);
    Apply(m_Panel.sbRequestHuaShanLunJian, states.requestHuaShanLunJian);
    Apply(m_Panel.sbRequestTogether, states.requestTogether);
    Apply(m_Panel.sbRequestFight, states.requestFight);
}

void CLobbyLists::RequestLobbyUserDetails()
{
    if (IsLive())
        SendUserDetails(LobbyOrderUid(m_Players, SelectedItemIndex(*m_Panel.listviewUser)));
}

void CLobbyLists::RequestTableUserDetails()
{
    if (!IsLive())
        return;
    const int row = SelectedItemIndex(*m_Panel.listviewTableUser);
    // A negative row, or one past the table's users, is ignored.
    if (row < 0 || static_cast<size_t>(row) >= m_Players.m_TableUsers.size())
        return;
    // The uid is read as a 64-bit JSON integer and cut to its low 32 bits; a uid of 0 ends in
    // SendUserDetails sending nothing.
    SendUserDetails(static_cast<uint32_t>(qnp::JsonInt64(m_Players.m_TableUsers[static_cast<size_t>(row)], "uid")));
}

void CLobbyLists::SendUserDetails(uint32_t uid) const
{
    IClientSocket* game = m_Data.m_GameSocket;
    // No request goes out for uid 0 or without a game connection.
    if (uid == 0 || !game)
        return;
    Json::Value request(Json::objectValue);
    request["proto"] = "req_user_details";
    request["destuid"] = Json::UInt(uid);
    game->SendJSON(0, JsonToString(request));
}
