/*
 * Builds the JSON game-area list: one area plus the guest, lobby and update entries, all pointing
 * at the given host and the bound ports, serialised by qnp::WriteJson.
 */
#include "server/game_area_list.h"

#include "qnp/json_helpers.h"

std::string MakeGameAreaList(const std::string& host, const ListeningPorts& ports)
{
    Json::Value area(Json::objectValue);
    area["caption"] = "本地服务器";
    area["host"] = host;
    area["port"] = ports.game;
    area["bgtext"] = "欢迎来到本地游戏区";

    Json::Value list(Json::objectValue);
    list["timestamp"] = 1;
    list["anonymous_host"] = host;
    list["anonymous_port"] = ports.game;
    list["lobby_host"] = host;
    list["lobby_port"] = ports.lobby;
    list["update_host"] = host;
    list["update_port"] = ports.update;
    list["areas"].append(area);
    return qnp::WriteJson(list);
}
