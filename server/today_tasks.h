#pragma once
// Today's tasks: each task of the game settings reads one of the player's
// counters of the day ("play": hands played, "win": hands won), kept per
// local calendar day, so a new day starts every task at 0.
//
//   {"proto":"todaytask","opt":"update","list":[{"name":"play","title":..,
//    "value":done (at most round),"round":needed},...]}
//
// Sent after the login and again after each hand of the player.

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <json/json.h>

#include "server/game_settings.h"

struct ServerServices;
class CServerSession;

// The local calendar day of time as "YYYY-MM-DD"; "YYYY-MM-DD hh:mm:ss" for the second.
std::string DayText(std::time_t time);
std::string DateTimeText(std::time_t time);

Json::Value TodayTaskJson(const std::vector<TaskSetting>& tasks, const std::map<std::string, int64_t>& counters);

void SendTodayTask(ServerServices& services, CServerSession& session);
// Counts a hand of uid (won or not) in today's counters.
void CountHandForTasks(ServerServices& services, uint32_t uid, bool won);
