/*
 * Builds the "todaytask" update message from a player's counters of the day and adds to those
 * counters after each hand. Days are keyed by the server's local calendar date from DayText.
 * SendTodayTask reads the counters under today's key and CountHandForTasks writes under the same
 * key, so a task starts again at 0 once the local date changes.
 */
#include "server/today_tasks.h"

#include <algorithm>

#include "qnp/json_helpers.h"
#include "server/player_values.h"
#include "server/server_services.h"
#include "server/server_session.h"

namespace {

std::string LocalTimeText(std::time_t time, const char* format)
{
    std::tm local{};
    localtime_r(&time, &local);
    // 32 bytes hold the longer format, whose output with a four-digit year is 19 characters.
    char text[32] = {};
    std::strftime(text, sizeof text, format, &local);
    return text;
}

}  // namespace

std::string DayText(std::time_t time)
{
    return LocalTimeText(time, "%Y-%m-%d");
}

std::string DateTimeText(std::time_t time)
{
    return LocalTimeText(time, "%Y-%m-%d %H:%M:%S");
}

Json::Value TodayTaskJson(const std::vector<TaskSetting>& tasks, const std::map<std::string, int64_t>& counters)
{
    Json::Value command(Json::objectValue);
    command["proto"] = "todaytask";
    command["opt"] = "update";
    Json::Value& list = command["list"] = Json::Value(Json::arrayValue);
    for (const TaskSetting& task : tasks) {
        auto found = counters.find(task.name);
        // A task with no counter yet counts 0; the value shown is clamped into 0..round, so 7
        // hands played against a round of 5 shows 5.
        const int64_t done = found == counters.end() ? 0 : found->second;
        Json::Value entry(Json::objectValue);
        entry["name"] = task.name;
        entry["title"] = task.title;
        entry["value"] = static_cast<Json::Int64>(std::clamp<int64_t>(done, 0, task.round));
        entry["round"] = static_cast<Json::Int64>(task.round);
        list.append(entry);
    }
    return command;
}

void SendTodayTask(ServerServices& services, CServerSession& session)
{
    const SessionPlayer& player = session.Player();
    // Guests get no task message, and their counters are never read.
    if (player.guest)
        return;
    const auto counters = services.values->DailyCounters(player.uid, DayText(std::time(nullptr)));
    session.SendJson(qnp::WriteJson(TodayTaskJson(services.gameSettings.tasks, counters)));
}

void CountHandForTasks(ServerServices& services, uint32_t uid, bool won)
{
    // The day is taken once, so "play" and "win" land on the same day even when the hand ends at
    // midnight.
    const std::string day = DayText(std::time(nullptr));
    services.values->AddDailyCounter(uid, day, "play", 1);
    if (won)
        services.values->AddDailyCounter(uid, day, "win", 1);
}
