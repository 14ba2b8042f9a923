#pragma once
// The online-hand families over recording fakes: client data, player list
// with a logged-in own player (uid 4711), the table, the lobby, the game
// connection, a packet switch and a JSON dispatcher, and packages built from
// messages as the server writes them.

#include "client/main/CClientData.h"
#include "client/main/CJsonDispatcher.h"
#include "client/main/CPacketSwitch.h"
#include "client/main/CPlayerList.h"
#include "platform/core/clock.h"
#include "qnp/json_helpers.h"
#include "qnp/protocolbase.h"
#include "qnp/streams.h"
#include "tests/client/support/CRecordingClientSocket.h"
#include "tests/client/support/CRecordingLobbyServices.h"
#include "tests/client/support/CRecordingTableServices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// The message id and body as the packet switch takes them.
inline std::vector<uint8_t> GamePackage(const qnp::IProtocol& message)
{
    std::vector<uint8_t> buffer(1 << 16);
    qnp::bostream out(buffer.data(), buffer.size());
    out << message.id();
    message.write(out);
    buffer.resize(static_cast<size_t>(out.tell()));
    return buffer;
}

class GameFixture : public ::testing::Test {
protected:
    static constexpr uint32_t OwnUid = 4711;

    GameFixture() : m_Data(m_Clock, L"/nonexistent/"), m_Game(L"GameSocket")
    {
        m_Data.m_GameSocket = &m_Game;
        m_Data.m_ImageFolder = L"images\\";
        m_Players.m_Self = m_Players.GetOrCreatePlayer(OwnUid);
        m_Dispatcher.RegisterWith(m_Switch);
    }

    void Deliver(const qnp::IProtocol& message, IClientSocket* connection = nullptr)
    {
        const std::vector<uint8_t> bytes = GamePackage(message);
        m_Switch.HandlePacket(connection, bytes.data(), bytes.size());
    }
    void DeliverBytes(const std::vector<uint8_t>& bytes)
    {
        m_Switch.HandlePacket(&m_Game, bytes.data(), bytes.size());
    }
    void Send(const std::string& text)
    {
        Json::Value document;
        ASSERT_TRUE(qnp::ParseJson(text, document)) << text;
        m_Dispatcher.DispatchJson(text, document, &m_Game);
    }

    CManualClock m_Clock{5000};
    CClientData m_Data;
    CPlayerList m_Players;
    CRecordingClientSocket m_Game;
    CRecordingTableServices m_Table;
    CRecordingLobbyServices m_Lobby;
    CPacketSwitch m_Switch;
    CJsonDispatcher m_Dispatcher;
};
