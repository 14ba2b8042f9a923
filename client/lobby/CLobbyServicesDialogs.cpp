// The lobby services' invitation dialogs, table-choice dialog and energy
// dialog state. Each dialog is owned by the call that runs it and is known
// to the services only while it runs (one of a kind at a time). The game
// connection is looked up again at each send: a nested loop may have closed
// it.

#include "client/lobby/CLobbyServices.h"

#include "client/lobby/TFormEnergyTransferDlg.h"
#include "client/lobby/TFormInviteDlg.h"
#include "client/lobby/TFormRoomDlg.h"
#include "client/lobby/TFormWaitInviteDlg.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "client/main/JsonToString.h"
#include "client/main/LevelTables.h"
#include "client/main/ScreenScale.h"
#include "platform/core/messagebox.h"
#include "platform/core/qtstrings.h"
#include "platform/net/IClientSocket.h"
#include "qnp/json_helpers.h"
#include "util/format.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

#include <algorithm>
#include <limits>
#include <memory>

QWidget* CLobbyServices::MessageBoxOwner() const
{
    if (m_RoomDlg)
        return m_RoomDlg;
    return &m_MainWindow;
}

void CLobbyServices::SendToGame(const Json::Value& message) const
{
    if (!m_PageModel.data)
        return;
    if (IClientSocket* game = m_PageModel.data->m_GameSocket)
        game->SendJSON(0, JsonToString(message));
}

// Invitations.

InviteDialogResult CLobbyServices::RunInviteDialog(const std::wstring& caption, int seconds)
{
    InviteDialogResult result;
    if (m_InviteDlg)
        return result;  // one at a time; a refusal
    const auto dialog = std::make_unique<TFormInviteDlg>(&m_MainWindow);
    dialog->SetText(ToQString(caption));
    dialog->m_Countdown = seconds;
    m_InviteDlg = dialog.get();
    const int modalResult = dialog->exec();
    m_InviteDlg = nullptr;
    result.m_Ok = modalResult == QDialog::Accepted;
    result.m_Refuse = dialog->rbRefuse->isChecked();
    result.m_RefuseAll = dialog->rbRefuseAll->isChecked();
    return result;
}

bool CLobbyServices::IsInviteDialogOpen() const
{
    return m_InviteDlg != nullptr;
}

WaitInviteResult CLobbyServices::RunWaitInviteDialog(int hasTarget)
{
    if (m_WaitInviteDlg)
        return WaitInviteResult::Close;  // one at a time; the caller sends nothing
    const auto dialog = std::make_unique<TFormWaitInviteDlg>(&m_MainWindow);
    dialog->m_WaitUid = hasTarget != 0 ? 1 : 0;
    m_WaitInviteDlg = dialog.get();
    const int modalResult = dialog->exec();
    m_WaitInviteDlg = nullptr;
    return modalResult == TFormWaitInviteDlg::ModalClose ? WaitInviteResult::Close : WaitInviteResult::Cancel;
}

bool CLobbyServices::IsWaitInviteDialogOpen() const
{
    return m_WaitInviteDlg != nullptr;
}

void CLobbyServices::CloseWaitInviteDialog()
{
    if (m_WaitInviteDlg)
        PostMessage(m_WaitInviteDlg->GetHandle(), WM_WAITINVITE_CLOSE, 0, 0);
}

// The table-choice dialog.

void CLobbyServices::ShowRoomDlg()
{
    CClientData* data = m_PageModel.data;
    if (m_RoomDlg || !data || data->m_RoomTables.empty())
        return;
    const auto dialog = std::make_unique<TFormRoomDlg>(&m_MainWindow, data->m_ImageFolder);
    // The list is complete before any table gets its controls.
    for (const Json::Value& message : data->m_RoomTables) {
        for (const Json::Value& entry : qnp::JsonArray(message, "list")) {
            CTable table;
            table.m_Id = static_cast<int>(qnp::JsonInt64(entry, "id"));
            table.ParseJson(entry);
            dialog->m_Tables.push_back(table);
        }
    }
    data->m_RoomTables.clear();
    dialog->m_Send = [this](const Json::Value& message) { SendToGame(message); };
    if (m_PageModel.players)
        dialog->m_OwnUid = m_PageModel.players->m_Self->m_Uid;
    const CScreenScale scale(GetScreenDpi());
    if (scale.IsDpiScaled())
        dialog->SetClientSize(scale.Scale(dialog->width()), scale.Scale(dialog->height()));
    m_RoomDlg = dialog.get();
    dialog->exec();
    m_RoomDlg = nullptr;
    Json::Value close(Json::objectValue);
    close["proto"] = "roomopt";
    close["opt"] = "close";
    SendToGame(close);
}

bool CLobbyServices::IsRoomDialogOpen() const
{
    return m_RoomDlg != nullptr;
}

void CLobbyServices::CloseRoomDialog()
{
    // A posted close: the dialog ends from its own loop.
    if (m_RoomDlg)
        QMetaObject::invokeMethod(m_RoomDlg, &QDialog::reject, Qt::QueuedConnection);
}

void CLobbyServices::UpdateRoomTables(const Json::Value& list)
{
    if (m_RoomDlg)
        m_RoomDlg->UpdateTables(list);
}

// The energy dialog.

bool CLobbyServices::IsEnergyTransferDialogOpen() const
{
    return m_EnergyTransferDlg != nullptr;
}

// The exchange of energy into points ("energy2jf"). The checks before the
// dialog use the own player's energy, level and points; the dialog's
// threshold is what the player still lacks to the challenge qualification
// score of the level.
void CLobbyServices::ExchangeEnergy()
{
    CClientData* data = m_PageModel.data;
    CPlayerList* players = m_PageModel.players;
    if (m_EnergyTransferDlg || !data || !players)
        return;
    const std::wstring title = data->m_EnergyWord + L"兑换积分";
    const CGameData& own = players->m_Self->m_GameData;
    const int64_t energy = own.GetItem(GDI_ENERGY);
    const int64_t level = own.GetItem(GDI_DW);
    const int64_t points = own.GetItem(GDI_JF);
    constexpr unsigned WarningStyle = MB_OK | MB_ICONWARNING;
    constexpr unsigned WarningMilliseconds = 10000;
    if (energy <= 0) {
        MessageBoxTimeout(&m_MainWindow, FormatStringW(L"您没有足够的%s用于兑换积分！", data->m_EnergyWord), title,
                          WarningStyle, WarningMilliseconds);
        return;
    }
    if (level < 0 || level > data->m_ExchangeMaxDw) {
        MessageBoxTimeout(&m_MainWindow, FormatStringW(L"您当前等级不能参加%s兑换积分！", data->m_EnergyWord), title,
                          WarningStyle, WarningMilliseconds);
        return;
    }
    // Levels are numbered 0..255; the level table has no record past them.
    if (level > UINT8_MAX)
        return;
    const qnp::CGameKavrelSingleLevel levelInfo = GetLevelInfo(*players, static_cast<uint8_t>(level));
    if (levelInfo.title.empty())
        return;
    // score_up − points, 0 when negative; points far below zero saturate.
    const __int128 missing = static_cast<__int128>(levelInfo.score_up) - points;
    const int64_t lacking =
        missing <= 0 ? 0 : static_cast<int64_t>(std::min<__int128>(missing, std::numeric_limits<int64_t>::max()));

    const auto dialog = std::make_unique<TFormEnergyTransferDlg>(&m_MainWindow);
    dialog->m_Words = EnergyWords{data->m_EnergyWord, data->m_EnergyUnit, L"兑换"};
    dialog->setWindowTitle(ToQString(title));
    dialog->m_Amount = energy;
    dialog->m_Threshold = lacking;
    dialog->m_TargetName.clear();
    dialog->SetEnergyLabel(QStringLiteral("请输入需要兑换的积分分数："));
    dialog->LabelInfo->setText(
        ToQString(FormatStringW(L"%s1:1兑换积分，当前最多可兑换: %I64d", data->m_EnergyWord, energy)));
    dialog->LabelInfo->adjustSize();
    dialog->LabelTips->setText(ToQString(FormatStringW(L"您当前的积分距离挑战资格分还需: %I64d", lacking)));
    dialog->LabelTips->adjustSize();
    dialog->cbBroadcast->hide();
    m_EnergyTransferDlg = dialog.get();
    const int modalResult = dialog->exec();
    m_EnergyTransferDlg = nullptr;
    if (modalResult != QDialog::Accepted)
        return;
    Json::Value message(Json::objectValue);
    message["proto"] = "energy2jf";
    message["energy"] = Json::Int64(dialog->m_Amount);
    SendToGame(message);
}
