/*
 * Runs the player list's right-click menu and the buttons beside it. Each action picks a uid, then
 * either sends a JSON or protocol message on the game connection or opens a lobby dialog. The
 * popup fills the menu for the selected player and records that uid in the beep and private-chat
 * tags and in the client data's asked uid and name. Some menu items read those records, while the
 * buttons read the current selection. Connections use m_Connections as their context. Modal runs
 * check m_Alive afterwards, because the actions may be destroyed while a dialog runs.
 */
#include "client/lobby/CPlayerActions.h"

#include "client/lobby/CPlayerPopupMenu.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/ChatLine.h"
#include "client/lobby/LobbySelection.h"
#include "client/lobby/PlayerMenuTexts.h"
#include "client/lobby/TFormEnergyTransferDlg.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "client/main/ILobbyServices.h"
#include "client/main/JsonToString.h"
#include "client/main/LevelTables.h"
#include "client/main/ScreenScale.h"
#include "platform/core/clock.h"
#include "platform/core/qtstrings.h"
#include "platform/net/IClientSocket.h"
#include "util/textconv.h"
#include "qnp/messages_lobby.h"

#include <QAction>
#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include <json/value.h>

namespace {

// The beep scope is 2 while the table tab is the current page and 3 otherwise.
constexpr uint32_t TableBeepChannel = 2;
constexpr uint32_t LobbyBeepChannel = 3;

// Returns an empty string both on cancel and on empty input, so callers treat the two the same
// way.
std::wstring AskText(QWidget& owner, const std::wstring& caption, const std::wstring& prompt)
{
    QInputDialog box(&owner);
    box.setWindowTitle(ToQString(caption));
    box.setLabelText(ToQString(prompt));
    box.setTextValue({});
    if (box.exec() != QDialog::Accepted)
        return {};
    return FromQString(box.textValue());
}

// A JSON object with only "proto" set; callers add the other fields.
Json::Value Message(const char* proto)
{
    Json::Value message(Json::objectValue);
    message["proto"] = proto;
    return message;
}

}  // namespace

// True only when a list for uid is cached and is younger than SaveListCacheSeconds. A list with no
// stored time counts as stored at time 0. For example, a list stored at 1000 and checked at 1030
// is 30 seconds old, so it is fresh only if SaveListCacheSeconds exceeds 30.
bool IsSaveListFresh(const CClientData& data, uint32_t uid, int64_t now)
{
    if (data.m_SaveLists.find(uid) == data.m_SaveLists.end())
        return false;
    const auto stored = data.m_SaveListTimes.find(uid);
    const int64_t time = stored == data.m_SaveListTimes.end() ? 0 : stored->second;
    return now - time < SaveListCacheSeconds;
}

CPlayerActions::CPlayerActions(Context context) : m_Context(std::move(context))
{
    CRightPanel& panel = m_Context.m_Panel;
    // The default input box is a QInputDialog over the main window; SetInputBox replaces it.
    m_InputBox = [&owner = m_Context.m_MainWindow](const std::wstring& caption, const std::wstring& prompt) {
        return AskText(owner, caption, prompt);
    };
    m_Menu = new CPlayerPopupMenu(panel.listviewUser, m_Context.m_Data.m_ImageFolder);
    QObject* signalContext = m_Connections.get();
    // Connects a menu item to a member handler. signalContext as the receiver ends each connection
    // when m_Connections is reset.
    const auto onTrigger = [this, signalContext](QAction* item, auto handler) {
        QObject::connect(item, &QAction::triggered, signalContext, [this, handler] { (this->*handler)(); });
    };
    onTrigger(m_Menu->miUserName, &CPlayerActions::miUserNameClick);
    onTrigger(m_Menu->miStatus, &CPlayerActions::miStatusClick);
    onTrigger(m_Menu->miDWJF, &CPlayerActions::miDWJFClick);
    onTrigger(m_Menu->miTransferEnergy, &CPlayerActions::miTransferEnergyClick);
    onTrigger(m_Menu->miBeep, &CPlayerActions::miBeepClick);
    onTrigger(m_Menu->miPrivateChat, &CPlayerActions::miPrivateChatClick);
    onTrigger(m_Menu->miSaveList, &CPlayerActions::miSaveListClick);
    onTrigger(m_Menu->miLook, &CPlayerActions::miLookClick);
    QObject::connect(m_Menu->miRequestTogether, &QAction::triggered, signalContext,
                     [this] { miRequestClick("together"); });
    QObject::connect(m_Menu->miRequestFight, &QAction::triggered, signalContext, [this] { miRequestClick("fight"); });
    QObject::connect(m_Menu->miRequestHuaShanLunJian, &QAction::triggered, signalContext,
                     [this] { miRequestClick("huashanlunjian"); });

    // The list selects the row under the mouse on the right press; the menu
    // reads that selection. No connection outlives the actions: all have
    // their context.
    panel.listviewUser->setContextMenuPolicy(Qt::CustomContextMenu);
    QTableView* list = panel.listviewUser;
    QObject::connect(list, &QWidget::customContextMenuRequested, signalContext, [this, list](const QPoint& position) {
        listviewUserContextPopup(list->viewport()->mapToGlobal(position));
    });
    QObject::connect(panel.sbLook, &QToolButton::clicked, signalContext, [this] { sbLookClick(); });
    QObject::connect(panel.sbTransferEnergy, &QToolButton::clicked, signalContext, [this] { sbTransferEnergyClick(); });
    QObject::connect(panel.sbRequestTogether, &QToolButton::clicked, signalContext,
                     [this] { sbRequestClick("together"); });
    QObject::connect(panel.sbRequestFight, &QToolButton::clicked, signalContext, [this] { sbRequestClick("fight"); });
    QObject::connect(panel.sbRequestHuaShanLunJian, &QToolButton::clicked, signalContext,
                     [this] { sbRequestClick("huashanlunjian"); });
}

// m_Alive is set false first, so a modal run still on the stack sees that the actions are gone. If
// a transfer dialog is running, the shared dialog slot is cleared here, because RunEnergyTransfer
// skips that step once the actions are gone.
CPlayerActions::~CPlayerActions()
{
    *m_Alive = false;
    if (m_RunningTransfer)
        m_Context.m_EnergyDialog = nullptr;
    // The connections end with their context now; the menu may be inside
    // one of its own signals (an item ran a dialog), so it goes later.
    m_Connections.reset();
    if (m_Menu) {
        m_Menu->hide();
        m_Menu->deleteLater();
    }
}

void CPlayerActions::SetInputBox(InputBox inputBox)
{
    m_InputBox = std::move(inputBox);
}

// SelectedRowUid maps the selected index through LobbyOrderUid, and SelectedUid maps it through
// SelectedLobbyUid. The callers treat 0 as no player.
uint32_t CPlayerActions::SelectedRowUid() const
{
    return LobbyOrderUid(m_Context.m_Players, SelectedItemIndex(*m_Context.m_Panel.listviewUser));
}

uint32_t CPlayerActions::SelectedUid() const
{
    return SelectedLobbyUid(m_Context.m_Players, SelectedItemIndex(*m_Context.m_Panel.listviewUser));
}

// Sends only when a game socket exists and is connected. It returns false otherwise, or when the
// send fails; the callers here ignore the result.
bool CPlayerActions::SendJson(const Json::Value& message) const
{
    IClientSocket* game = m_Context.m_Data.m_GameSocket;
    return game && game->IsConnected() && game->SendJSON(0, JsonToString(message));
}

bool CPlayerActions::SendProtocol(const qnp::IProtocol& message) const
{
    IClientSocket* game = m_Context.m_Data.m_GameSocket;
    return game && game->IsConnected() && game->SendProtocol(message);
}

// Returns false and shows nothing when the selection gives uid 0 or a uid missing from the player
// list. The level title is looked up only for levels 0..255; other levels leave it empty.
bool CPlayerActions::listviewUserContextPopup(const QPoint& globalPosition)
{
    CPlayerList& players = m_Context.m_Players;
    const CClientData& data = m_Context.m_Data;
    const uint32_t uid = SelectedUid();
    CPlayer* player = uid != 0 ? players.FindPlayer(uid) : nullptr;
    if (!player)
        return false;
    const CGameData& record = player->m_GameData;
    // Converts each record item to int32_t, so values outside the int32_t range do not keep their
    // value.
    const auto low32 = [&record](uint32_t item) { return static_cast<int32_t>(record.GetItem(item)); };

    PlayerMenuInput input;
    input.m_Uid = uid;
    input.m_Name = player->ShowName();
    input.m_Status = player->m_Status;
    input.m_Win = low32(GDI_WIN);
    input.m_Lose = low32(GDI_LOSE);
    input.m_Draw = low32(GDI_DRAW);
    input.m_Escape = low32(GDI_ESCAPE);
    const int64_t level = record.GetItem(GDI_DW);
    if (level >= 0 && level <= UINT8_MAX)
        input.m_LevelTitle = Utf8ToWide(GetLevelInfo(players, static_cast<uint8_t>(level)).title);
    input.m_Points = low32(GDI_JF);
    input.m_OwnUid = players.m_Self->m_Uid;
    input.m_SelfAdmin = players.IsSelfAdmin();
    input.m_OwnEnergy = players.m_Self->m_GameData.GetItem(GDI_ENERGY);
    input.m_Words = EnergyWords{data.m_EnergyWord, data.m_EnergyUnit, data.m_TransferWord};
    input.m_PlayType = data.m_PlayType;

    const PlayerMenuItems items = PlayerMenuFor(input);
    m_Menu->Fill(items);
    // The tags and the asked uid and name are stored before the popup, because the items run after
    // the menu closes and read these values instead of the selection.
    m_BeepTag = uid;
    m_PrivateChatTag = uid;
    m_Context.m_Data.m_AskedUid = uid;
    m_Context.m_Data.m_AskedName = input.m_Name;
    m_Menu->popup(globalPosition);
    return true;
}

void CPlayerActions::miUserNameClick()
{
    const uint32_t uid = SelectedRowUid();
    if (uid == 0)
        return;
    Json::Value message = Message("req_user_details");
    message["destuid"] = uid;
    SendJson(message);
}

void CPlayerActions::miStatusClick()
{
    const uint32_t uid = SelectedRowUid();
    if (uid == 0 || !m_Context.m_Players.FindPlayer(uid))
        return;
    Json::Value message = Message("reqhonorlist");
    message["uid"] = uid;
    SendJson(message);
}

void CPlayerActions::miDWJFClick()
{
    m_Context.m_Lobby.ShowLevelList();
}

// One energy dialog at a time: m_EnergyDialog is the slot shared with the lobby's energy exchange.
// A player whose shown name is empty gets no dialog.
void CPlayerActions::miTransferEnergyClick()
{
    if (m_Context.m_EnergyDialog)
        return;
    const uint32_t uid = SelectedRowUid();
    CPlayer* player = uid != 0 ? m_Context.m_Players.FindPlayer(uid) : nullptr;
    if (!player)
        return;
    const std::wstring name = player->ShowName();
    if (!name.empty())
        RunEnergyTransfer(uid, name);
}

// The button form uses the current selection and refuses the own uid.
void CPlayerActions::sbTransferEnergyClick()
{
    if (m_Context.m_EnergyDialog)
        return;
    const uint32_t uid = SelectedUid();
    if (uid == 0 || uid == m_Context.m_Players.m_Self->m_Uid)
        return;
    CPlayer* player = m_Context.m_Players.FindPlayer(uid);
    const std::wstring name = player->ShowName();
    if (!name.empty())
        RunEnergyTransfer(uid, name);
}

// The texts come from EnergyTransferTextsFor, and the amount starts at the player's own energy.
// The dialog is created with new and tracked by a QPointer, so if the main window deletes it
// during exec, the pointer reads as null.
void CPlayerActions::RunEnergyTransfer(uint32_t uid, const std::wstring& name)
{
    const CClientData& data = m_Context.m_Data;
    const int64_t ownEnergy = m_Context.m_Players.m_Self->m_GameData.GetItem(GDI_ENERGY);
    const EnergyWords words{data.m_EnergyWord, data.m_EnergyUnit, data.m_TransferWord};
    const EnergyTransferTexts texts = EnergyTransferTextsFor(name, ownEnergy, words, data.m_PlayType);

    // Owned here; the main window is its Qt parent for placement and
    // modality, and takes it along should the window go during the run.
    QPointer<TFormEnergyTransferDlg> dialog = new TFormEnergyTransferDlg(&m_Context.m_MainWindow);
    dialog->m_Words = words;
    dialog->m_Amount = ownEnergy;
    dialog->m_TargetName = name;
    dialog->LabelInfo->setText(ToQString(texts.m_Info));
    dialog->LabelInfo->adjustSize();
    dialog->setWindowTitle(ToQString(texts.m_Caption));
    dialog->SetEnergyLabel(ToQString(texts.m_EnergyLabel));
    dialog->LabelTips->setText(ToQString(texts.m_Tips));
    dialog->LabelTips->adjustSize();
    dialog->cbBroadcast->setText(ToQString(texts.m_BroadcastLabel));
    // Without a DPI callback, DefaultScreenDpi is used.
    const CScreenScale scale(m_Context.m_ScreenDpi ? m_Context.m_ScreenDpi() : DefaultScreenDpi);
    if (scale.IsDpiScaled())
        dialog->setFixedSize(scale.Scale(dialog->width()), scale.Scale(dialog->height()));

    // The slot is filled before exec, so the other entry points refuse a second dialog during the
    // run.
    m_Context.m_EnergyDialog = dialog;
    m_RunningTransfer = true;
    const std::weak_ptr<bool> alive = m_Alive;
    const int result = dialog->exec();
    // The window (and the dialog with it) or the actions may have gone
    // while the dialog ran.
    const bool actionsAlive = !alive.expired() && *alive.lock();
    if (actionsAlive) {
        m_RunningTransfer = false;
        m_Context.m_EnergyDialog = nullptr;
    }
    // A dialog deleted along with its parent leaves nothing to read and nothing to send.
    if (!dialog)
        return;
    // The amount and broadcast flag are read before the dialog is deleted. The message goes out
    // only when the actions are alive and the dialog was accepted.
    const int64_t amount = dialog->m_Amount;
    const bool broadcast = dialog->cbBroadcast->isChecked();
    delete dialog;
    if (!actionsAlive || result != QDialog::Accepted)
        return;
    Json::Value message = Message("energytransfer");
    message["fromuid"] = m_Context.m_Players.m_Self->m_Uid;
    message["touid"] = uid;
    message["energy"] = Json::Int64(amount);
    if (broadcast)
        message["broadcast"] = true;
    SendJson(message);
}

void CPlayerActions::miBeepClick()
{
    const uint32_t uid = m_BeepTag;
    m_BeepTag = 0;
    // The tag is cleared before the check, and 0 is at most HighestComputerUid. A second trigger
    // without a new popup therefore sends nothing, and computer uids are never beeped.
    if (uid <= HighestComputerUid)
        return;
    CRightPanel& panel = m_Context.m_Panel;
    qnp::CBeepMsg beep;
    beep.scope = panel.pagectrlMain->currentWidget() == panel.tabsheetTable ? TableBeepChannel : LobbyBeepChannel;
    beep.uid = uid;
    SendProtocol(beep);
}

void CPlayerActions::miPrivateChatClick()
{
    // The tag is kept, unlike the beep tag. The input box is modal, so m_Alive is checked after it
    // returns, and empty text sends nothing.
    const uint32_t uid = m_PrivateChatTag;
    CPlayer* player = m_Context.m_Players.FindPlayer(uid);
    if (!player || !m_InputBox)
        return;
    const std::weak_ptr<bool> alive = m_Alive;
    const std::wstring text = m_InputBox(L"私聊 - " + player->ShowName(), L"请输入消息内容:");
    if (alive.expired() || !*alive.lock() || text.empty())
        return;
    SendProtocol(MakeChatLine(ChatChannel::Private, m_Context.m_Players.m_Self->m_Uid, uid, text));
}

// Asks the server only when the cached list is missing or stale; a fresh list is shown at once.
void CPlayerActions::miSaveListClick()
{
    const uint32_t uid = SelectedRowUid();
    if (uid == 0 || !m_Context.m_Players.FindPlayer(uid))
        return;
    if (IsSaveListFresh(m_Context.m_Data, uid, m_Context.m_Clock.Now())) {
        m_Context.m_Lobby.ShowSaveList(uid);
        return;
    }
    Json::Value message = Message("reqsavelist");
    message["uid"] = uid;
    SendJson(message);
}

void CPlayerActions::SendInvite(const char* kind, uint32_t uid) const
{
    Json::Value message = Message("invite");
    message["type"] = kind;
    message["uid"] = uid;
    SendJson(message);
}

void CPlayerActions::SendLook(uint32_t uid) const
{
    Json::Value message = Message("reqlook");
    message["uid"] = uid;
    SendJson(message);
}

// Menu requests go to the asked uid recorded at popup time, and only while that player is still in
// the list. The button form sends to the current selection without that check.
void CPlayerActions::miRequestClick(const char* kind)
{
    const uint32_t uid = m_Context.m_Data.m_AskedUid;
    if (m_Context.m_Players.FindPlayer(uid))
        SendInvite(kind, uid);
}

void CPlayerActions::sbRequestClick(const char* kind)
{
    SendInvite(kind, SelectedUid());
}

void CPlayerActions::miLookClick()
{
    const uint32_t uid = m_Context.m_Data.m_AskedUid;
    if (m_Context.m_Players.FindPlayer(uid))
        SendLook(uid);
}

// Refuses uid 0 and the own uid.
void CPlayerActions::sbLookClick()
{
    const uint32_t uid = SelectedUid();
    if (uid != 0 && uid != m_Context.m_Players.m_Self->m_Uid)
        SendLook(uid);
}
