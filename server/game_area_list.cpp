#include "server/game_area_list.h"

#include "qnp/json_helpers.h"

std::string MakeGameAreaList(const std::string& address, const ListeningPorts& ports)
{
    Json::Value area(Json::objectValue);
    area["caption"] = "本地服务器";
    area["host"] = address;
    area["port"] = ports.game;
    area["bgtext"] = "欢迎来到本地游戏区";

    Json::Value list(Json::objectValue);
    list["timestamp"] = 1;
    list["anonymous_host"] = address;
    list["anonymous_port"] = ports.game;
    list["lobby_host"] = address;
    list["lobby_port"] = ports.lobby;
    list["update_host"] = address;
    list["update_port"] = ports.update;
    list["areas"].append(area);
    return qnp::WriteJson(list);
}
