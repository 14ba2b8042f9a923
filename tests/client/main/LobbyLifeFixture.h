/*
 * Test messages are written into a 128 KiB buffer and handed to the shared packet switch, by
 * default as if they came from the game connection. JSON text skips the switch and goes straight
 * to the dispatcher. The constructor hooks the dispatcher onto the switch and each family onto
 * either the switch or the dispatcher. Helpers add named players, mark one as the own player and
 * seat it. The speed test's timer requests are only recorded.
 */
#pragma once
// The lobby-life families (presence, levels, chat, password reply, speed
// test) registered on one packet switch and JSON dispatcher over the
// recording fakes, with the temporary home of LoginFixture.

#include "client/main/CChangePasswordReply.h"
#include "client/main/CChatHandlers.h"
#include "client/main/CJsonDispatcher.h"
#include "client/main/CLobbyPresence.h"
#include "client/main/CPacketSwitch.h"
#include "client/main/CSpeedTest.h"
#include "client/main/LevelTables.h"
#include "qnp/streams.h"
#include "tests/client/main/LoginFixture.h"

#include <string>
#include <vector>

// The bytes the packet switch receives for message.
inline std::vector<uint8_t> LobbyPackage(const qnp::IProtocol& message)
{
    std::vector<uint8_t> buffer(1 << 17);
    qnp::bostream out(buffer.data(), buffer.size());
    out << message.id();
    message.write(out);
    buffer.resize(static_cast<size_t>(out.tell()));
    return buffer;
}

class LobbyLifeFixture : public LoginFixture {
protected:
    LobbyLifeFixture()
        : m_Presence(m_Players, m_Table, m_Lobby),
          m_Levels(m_Data, m_Players, m_Table),
          m_Chat(m_Data, m_Players, m_Table, m_Lobby),
          m_PasswordReply(m_Data, m_Players, m_Lobby),
          m_SpeedTest(m_Data, m_Lobby, m_Clock, [this](UINT_PTR id, UINT interval) {
              // Records each timer request as "id/interval", so id 3 with interval 500 gives
              // "3/500", instead of starting a timer.
              m_StartedTimers.push_back(std::to_string(id) + "/" + std::to_string(interval));
          })
    {
        m_Dispatcher.RegisterWith(m_Switch);
        m_Presence.RegisterWith(m_Switch);
        // Level tables hook into the dispatcher rather than the switch, so they receive only JSON
        // text.
        m_Levels.RegisterWith(m_Dispatcher);
        m_Chat.RegisterWith(m_Switch);
        m_PasswordReply.RegisterWith(m_Switch);
        m_SpeedTest.RegisterWith(m_Switch);
    }

    void Deliver(const qnp::IProtocol& message, IClientSocket* connection)
    {
        const std::vector<uint8_t> bytes = LobbyPackage(message);
        m_Switch.HandlePacket(connection, bytes.data(), bytes.size());
    }
    void Deliver(const qnp::IProtocol& message) { Deliver(message, &m_Game); }
    void DeliverJson(const std::string& text) { m_Dispatcher.OnJsonText(0, &m_Game, text); }

    // A known player with a name.
    CPlayer& AddPlayer(uint32_t uid, const std::string& name)
    {
        CPlayer& player = *m_Players.GetOrCreatePlayer(uid);
        player.m_Info.username = name;
        return player;
    }
    // The own player, known by name.
    CPlayer& LogIn(uint32_t uid, const std::string& name)
    {
        CPlayer& self = AddPlayer(uid, name);
        // m_Self points at the player held in m_Players; the list keeps ownership of it.
        m_Players.m_Self = &self;
        return self;
    }
    void SeatAtTable(int seat)
    {
        // The table index is always 3; only the seat changes.
        m_Players.m_TableIndex = 3;
        m_Players.m_Seat = seat;
    }

    CPacketSwitch m_Switch;
    CJsonDispatcher m_Dispatcher;
    CLobbyPresence m_Presence;
    CLevelTables m_Levels;
    CChatHandlers m_Chat;
    CChangePasswordReply m_PasswordReply;
    CSpeedTest m_SpeedTest;
    std::vector<std::string> m_StartedTimers;
};
