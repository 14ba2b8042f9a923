#include "server/lobby_presence.h"

#include <algorithm>

#include "qnp/messages_lobby.h"
#include "server/server_session.h"

namespace {

// One message framed once per CRC setting, for sending to many sessions.
class CBroadcast {
public:
    explicit CBroadcast(const qnp::IProtocol& message) : m_Message(message) {}

    void SendTo(CServerSession& session)
    {
        const FrameSettings& settings = session.Settings();
        std::vector<uint8_t>& package = m_Packages[settings.crc ? 1 : 0];
        if (package.empty())
            EncodePackage(package, m_Message, settings);
        session.SendPackage(package);
    }

private:
    const qnp::IProtocol& m_Message;
    std::vector<uint8_t> m_Packages[2];
};

qnp::CGameGlobalData GlobalData(const SessionPlayer& player)
{
    qnp::CGameGlobalData message;
    message.uid = player.uid;
    message.user = player.record;
    return message;
}

qnp::CGameUserDataV2 UserData(const SessionPlayer& player)
{
    qnp::CGameUserDataV2 message;
    message.refresh = 0;
    message.uid = player.uid;
    message.jsonText = player.gameDataText;
    return message;
}

void SendOnlineList(CServerSession& newcomer, const std::vector<CServerSession*>& online)
{
    auto list = std::make_unique<qnp::CGameUserOnline>();
    const size_t total = online.size();
    for (size_t start = 0; start < total; start += qnp::CGameUserOnline::MAX_COUNT) {
        size_t count = std::min(total - start, qnp::CGameUserOnline::MAX_COUNT);
        list->option = static_cast<uint8_t>((start == 0 ? qnp::CGameUserOnline::OPTION_REPLACE : 0) |
                                            (start + count == total ? qnp::CGameUserOnline::OPTION_REFRESH : 0));
        list->count = static_cast<uint16_t>(count);
        for (size_t i = 0; i < count; ++i) {
            const SessionPlayer& player = online[start + i]->Player();
            list->uids[i] = player.uid;
            list->values[i] = player.rank;
            list->states[i] = player.status;
        }
        newcomer.Send(*list);
    }
}

}  // namespace

void CLobbyPresence::Join(CServerSession& newcomer)
{
    const SessionPlayer& player = newcomer.Player();
    std::vector<CServerSession*> others = m_Online;
    m_Online.push_back(&newcomer);

    for (CServerSession* online : m_Online) {
        newcomer.Send(GlobalData(online->Player()));
        newcomer.Send(UserData(online->Player()));
    }
    SendOnlineList(newcomer, m_Online);

    auto status = std::make_unique<qnp::CGameSingleUserStatus>();
    status->count = 1;
    status->uids[0] = player.uid;
    status->states[0] = player.status;
    auto rank = std::make_unique<qnp::CGameSingleRanking>();
    rank->count = 1;
    rank->uids[0] = player.uid;
    rank->values[0] = player.rank;
    qnp::CGameUserEnter enter;
    enter.uid = player.uid;
    qnp::CGameGlobalData global = GlobalData(player);
    qnp::CGameUserDataV2 data = UserData(player);

    CBroadcast broadcasts[] = {CBroadcast(global), CBroadcast(data), CBroadcast(*status), CBroadcast(*rank),
                               CBroadcast(enter)};
    for (CBroadcast& broadcast : broadcasts)
        for (CServerSession* other : others)
            broadcast.SendTo(*other);
}

void CLobbyPresence::Leave(CServerSession& session)
{
    auto found = std::find(m_Online.begin(), m_Online.end(), &session);
    if (found == m_Online.end())
        return;
    m_Online.erase(found);
    qnp::CGameUserLeave leave;
    leave.uid = session.Player().uid;
    CBroadcast broadcast(leave);
    std::vector<CServerSession*> others = m_Online;
    for (CServerSession* other : others)
        broadcast.SendTo(*other);
}

CServerSession* CLobbyPresence::FindByUid(uint32_t uid) const
{
    for (CServerSession* online : m_Online)
        if (online->Player().uid == uid)
            return online;
    return nullptr;
}
