/*
 * Once a second a timer takes the accounts whose stored records changed. For each one whose player
 * is online, it compares the session's copy with the stored record. The fields that differ go to
 * every online client as one simpGlobal message, and the session is given the stored record. The
 * timer arms itself again after each run, so the watch lasts as long as the loop runs it.
 */
#include "server/record_watch.h"

#include <optional>
#include <string>

#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "server/account_store.h"
#include "server/event_loop.h"
#include "server/lobby_presence.h"
#include "server/server_services.h"
#include "server/server_session.h"

namespace {

// Puts after under key only when it differs from before, so an unchanged field is left out of the
// update.
template <typename Value>
void PutChanged(Json::Value& update, const char* key, const Value& before, const Value& after)
{
    if (before != after)
        update[key] = after;
}

// Tells the online clients of the records that changed since the last look.
void FollowRecords(ServerServices& services)
{
    for (uint32_t uid : services.accounts.TakeRecordChanges()) {
        CServerSession* online = services.presence.FindByUid(uid);
        if (!online)
            continue;
        const std::optional<std::string> name = services.accounts.AccountName(uid);
        // The record is read back by name; an account whose name or record is not found is
        // skipped, and nothing is sent for it.
        const std::optional<AccountRecord> account = name ? services.accounts.FindAccount(*name) : std::nullopt;
        if (!account)
            continue;
        SessionPlayer player = online->Player();
        const Json::Value update = RecordChangeJson(uid, player.record, account->record);
        // Null when no field this message carries differs, for example after a change to another
        // field. The session then keeps its old copy.
        if (update.isNull())
            continue;
        player.record = account->record;
        online->SetLoggedIn(player);
        const std::string text = qnp::WriteJson(update);
        for (CServerSession* session : services.presence.Online())
            session->SendJson(text);
        Log(5, "the stored record of %u changed while online: told to every client", uid);
    }
}

void ScheduleRecordWatch(ServerServices& services)
{
    // The lambda holds services by reference, so services must outlive every timer still queued on
    // the loop.
    services.loop.AddTimer(RECORD_WATCH_INTERVAL_MS, [&services] {
        FollowRecords(services);
        ScheduleRecordWatch(services);
    });
}

}  // namespace

Json::Value RecordChangeJson(uint32_t uid, const qnp::UserRecord& before, const qnp::UserRecord& after)
{
    Json::Value update(Json::objectValue);
    PutChanged(update, "underwrite", before.underwrite, after.underwrite);
    // The numeric fields are compared and sent as Json::UInt, so each goes out as an unsigned JSON
    // number.
    PutChanged(update, "right", Json::UInt(before.right), Json::UInt(after.right));
    PutChanged(update, "adminright", Json::UInt(before.adminright), Json::UInt(after.adminright));
    PutChanged(update, "viplevel", Json::UInt(before.viplevel), Json::UInt(after.viplevel));
    PutChanged(update, "orgid", Json::UInt(before.orgid), Json::UInt(after.orgid));
    PutChanged(update, "bhid", Json::UInt(before.bhid), Json::UInt(after.bhid));
    PutChanged(update, "sex", Json::UInt(before.sex), Json::UInt(after.sex));
    PutChanged(update, "clothid", Json::UInt(before.clothid), Json::UInt(after.clothid));
    PutChanged(update, "isp", Json::UInt(before.isp), Json::UInt(after.isp));
    if (update.empty())
        return Json::Value();
    update["proto"] = "simpGlobal";
    update["uid"] = uid;
    return update;
}

void StartRecordWatch(ServerServices& services)
{
    ScheduleRecordWatch(services);
}
