/*
 * Handles two energy commands against the stored player balances. Transfer checks that the giver
 * is the session's own non-guest player and validates the receiver and amount. One TransferBalance
 * call then takes amount plus any broadcast cost from the giver and credits
 * EnergyTransferGain(amount) to the receiver. Afterwards Transfer pushes both players' game data,
 * confirms in a box, and may announce the gift to everyone. Exchange trades energy for points one
 * for one, within the level limit. Both report refusals through ShowBox.
 */
#include "server/energy_transfer.h"

#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "qnp/messages_lobby.h"
#include "server/fly_message.h"
#include "server/game_data_push.h"
#include "server/lobby_presence.h"
#include "server/log_summary.h"
#include "server/message_router.h"
#include "server/player_values.h"
#include "server/popup_desk.h"
#include "server/server_options.h"
#include "server/server_services.h"
#include "server/server_session.h"

#include <limits>
#include <string>

namespace {

constexpr uint32_t BOX_STYLE = 0x40;  // MB_OK | MB_ICONINFORMATION
// The box closes by itself after 10 seconds.
constexpr uint32_t BOX_TIMEOUT_MS = 10000;

// A box titled with the energy word and title (by default the transfer word).
void ShowBox(ServerServices& services, CServerSession& session, const std::string& text, std::string title = {})
{
    // Callers pass a title only for the exchange boxes; transfers get the configured transfer
    // word.
    if (title.empty())
        title = services.values->Setting("energytransfer", "传输");
    qnp::CPopupMsgBox box;
    box.title = services.values->Setting("energyname", "内力") + title;
    box.text = text;
    box.style = BOX_STYLE;
    box.timeout = BOX_TIMEOUT_MS;
    services.popups->Ask(session, box);
}

void Transfer(ServerServices& services, CServerSession& session, const Json::Value& command)
{
    const SessionPlayer& player = session.Player();
    const uint32_t from = player.uid;
    // Guests and uid 0 are ignored without any reply.
    if (player.guest || from == 0)
        return;
    // "fromuid" is optional. Only a present value that differs from the session's uid drops the
    // request.
    if (command.isMember("fromuid") && qnp::JsonInt64(command, "fromuid") != int64_t{from}) {
        LogSummarised(4, "energy transfer naming another giver dropped", session.PeerAddress(),
                      "energy transfer of %u naming %lld as giver dropped", from,
                      static_cast<long long>(qnp::JsonInt64(command, "fromuid")));
        return;
    }
    const int64_t to = qnp::JsonInt64(command, "touid");
    const int64_t amount = qnp::JsonInt64(command, "energy");
    const bool broadcast = qnp::JsonBool(command, "broadcast");
    // The receiver must fit in 32 bits, be positive and differ from the giver; anything else is
    // ignored silently.
    if (to <= 0 || to > std::numeric_limits<uint32_t>::max() || to == int64_t{from})
        return;
    const std::optional<std::string> receiver = services.values->AccountName(static_cast<uint32_t>(to));
    if (!receiver)
        return;
    const std::string energy = services.values->Setting("energyname", "内力");
    const std::string unit = services.values->Setting("energyunit", "点");
    const std::string verb = services.values->Setting("energytransfer", "传输");
    const int64_t cost = broadcast ? ENERGY_BROADCAST_COST : 0;
    // The second test keeps amount + cost from overflowing int64 in the TransferBalance call
    // below.
    if (amount < ENERGY_TRANSFER_MINIMUM || amount > std::numeric_limits<int64_t>::max() - cost)
        return ShowBox(services, session, verb + "的" + energy + "至少1000" + unit + "。");
    // For example, 1000 gives 990 and 1050 gives 1040.
    const int64_t gain = EnergyTransferGain(amount);
    // Debit and credit happen in this one call. A broadcast gift of 1000 takes 2000 "en" from the
    // giver and credits 990 to the receiver.
    switch (services.values->TransferBalance(from, amount + cost, static_cast<uint32_t>(to), gain, "en")) {
    case CPlayerValues::Purchase::NotEnough:
        return ShowBox(services, session, energy + "不足，无法" + verb + "。");
    case CPlayerValues::Purchase::Failed:
        return ShowBox(services, session, verb + "未能完成，请稍后再试。");
    case CPlayerValues::Purchase::Done:
        break;
    }
    LogSummarised(6, "energy given", session.PeerAddress(), "%u gave %u %lld energy (%lld received)", from,
                  static_cast<uint32_t>(to), static_cast<long long>(amount), static_cast<long long>(gain));
    PushGameData(services, from);
    PushGameData(services, static_cast<uint32_t>(to));
    ShowBox(services, session,
            "已向" + *receiver + verb + std::to_string(amount) + unit + energy + "，对方收到" + std::to_string(gain) +
                unit + "。");
    if (broadcast) {
        // If the giver's account name cannot be found, the uid digits stand in for it in the
        // broadcast line.
        const std::string giver = services.values->AccountName(from).value_or(std::to_string(from));
        services.presence.Tell(
            FlyMessage(giver + "向" + *receiver + verb + "了" + std::to_string(amount) + unit + energy + "！"));
    }
}

void Exchange(ServerServices& services, CServerSession& session, const Json::Value& command)
{
    const SessionPlayer& player = session.Player();
    if (player.guest || player.uid == 0)
        return;
    const std::string energy = services.values->Setting("energyname", "内力");
    const int64_t amount = qnp::JsonInt64(command, "energy");
    const int64_t level = services.values->GameDataItem(player.uid, "dw");
    // The level comes from the "dw" game-data item. A negative level, or one above energyMaxLevel,
    // gets a refusal box.
    if (level < 0 || level > services.options.energyMaxLevel)
        return ShowBox(services, session, "您当前等级不能参加" + energy + "兑换积分！", "兑换积分");
    // A non-positive amount is dropped without a box, after the level check.
    if (amount < 1)
        return;
    // The same amount is taken from "en" and added to "jf"; NotEnough leaves both unchanged.
    switch (services.values->ExchangeBalance(player.uid, "en", amount, "jf", amount)) {
    case CPlayerValues::Purchase::NotEnough:
        return ShowBox(services, session, "您没有足够的" + energy + "用于兑换积分！", "兑换积分");
    case CPlayerValues::Purchase::Failed:
        return ShowBox(services, session, "兑换未能完成，请稍后再试。", "兑换积分");
    case CPlayerValues::Purchase::Done:
        break;
    }
    LogSummarised(6, "energy exchanged for points", session.PeerAddress(), "%u exchanged %lld energy for points",
                  player.uid, static_cast<long long>(amount));
    PushGameData(services, player.uid);
    ShowBox(services, session, "已用" + std::to_string(amount) + energy + "兑换" + std::to_string(amount) + "积分。", "兑换积分");
}

}  // namespace

int64_t EnergyTransferGain(int64_t amount)
{
    // Integer division drops the remainder, so for example 1999 loses 19 and the receiver gets
    // 1980.
    return amount - amount / 100;
}

void RegisterEnergyTransfer(CMessageRouter& router, ServerServices& services)
{
    // Each handler captures services by reference, so services must outlive the router.
    router.OnJson("energytransfer", [&services](CServerSession& session, const Json::Value& command) {
        Transfer(services, session, command);
    });
    router.OnJson("energy2jf", [&services](CServerSession& session, const Json::Value& command) {
        Exchange(services, session, command);
    });
}
