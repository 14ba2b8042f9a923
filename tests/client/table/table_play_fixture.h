#pragma once
// The table's play, deal and game flow over the offscreen scene: the real
// table services with their sounds recorded by name, a recording game
// connection, and the client data's own rules engine, whose messages come
// back the way the main window's handlers pass them on (the start's echo to
// BeginGame, the deal to StartDeal, each play in view seats to ApplyPlay).

#include "table_fixture.h"

#include "client/main/CGameData.h"
#include "client/main/MainWindowTimers.h"
#include "qnp/streams.h"
#include "rules/engine_clock.h"
#include "rules/engine_random.h"
#include "tests/client/support/CRecordingClientSocket.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// The table with its sounds recorded as "PlayEffect(name,pan)".
class CPlayTable : public CTableServices, public CCallRecorder {
public:
    using CTableServices::CTableServices;

    static constexpr const wchar_t* Sounds[] = {L"pai\\start.wav", L"pai\\pass.wav",  L"pai\\out.wav",
                                                L"pai\\deal.wav",  L"pai\\bomb.wav",  L"common\\r1.wav",
                                                L"common\\r2.wav", L"common\\r3.wav", L"common\\r4.wav",
                                                L"common\\r5.wav"};
    uint32_t GetEffect(const std::wstring& sound) const override
    {
        for (size_t i = 0; i < std::size(Sounds); ++i) {
            if (sound == Sounds[i])
                return static_cast<uint32_t>(i + 1);
        }
        return 0;
    }
    uint32_t PlayEffect(uint32_t effect, int, int pan, float, bool) override
    {
        Record("PlayEffect", std::wstring(effect >= 1 && effect <= std::size(Sounds) ? Sounds[effect - 1] : L"?"), pan);
        return 0;
    }
};

struct PlayFixture : TableFixtureOf<CPlayTable> {
    PlayFixture()
    {
        clientData.m_GameSocket = &socket;
        players.m_Self = players.GetOrCreatePlayer(7001);
    }
    ~PlayFixture() { clientData.m_LocalGame.SetPacketSink({}); }

    // The engine's messages, handled as the main window's handlers do.
    void ConnectEngine()
    {
        clientData.m_LocalGame.SetPacketSink([this](const uint8_t* data, size_t length) {
            const uint16_t id = static_cast<uint16_t>(data[0] | data[1] << 8);
            qnp::bistream in(data + 2, length - 2);
            engineIds.push_back(id);
            if (id == qnp::PID_GAME_CLIENT_START) {
                qnp::CGameClientStart start;
                start.read(in);
                table.BeginGame(start);
            } else if (id == qnp::PID_GAME_KAVREL_STARTPAI) {
                clientData.m_StartPai.read(in);
                table.StartDeal(animateDeal);
            } else if (id == qnp::PID_PAI_OUTPAI) {
                qnp::CPaiOutPai play;
                play.read(in);
                play.seat = static_cast<int16_t>(players.SeatToView(play.seat));
                play.nextSeat = static_cast<int16_t>(players.SeatToView(play.nextSeat));
                echoes.push_back(play);
                table.ApplyPlay(play, true);
            }
        });
    }

    // A play as the own commands build it.
    static qnp::CPaiOutPai Play(int seat, std::vector<uint8_t> cards, int next)
    {
        qnp::CPaiOutPai play;
        play.seat = static_cast<int16_t>(seat);
        play.nextSeat = static_cast<int16_t>(next);
        play.count = static_cast<uint8_t>(cards.size());
        std::copy(cards.begin(), cards.end(), play.cards.begin());
        return play;
    }
    // The plays the game connection sent, read back.
    std::vector<qnp::CPaiOutPai> SentPlays() const
    {
        std::vector<qnp::CPaiOutPai> plays;
        for (const std::vector<uint8_t>& package : socket.m_SentPackages) {
            if ((package[0] | package[1] << 8) != qnp::PID_PAI_OUTPAI)
                continue;
            qnp::bistream in(package.data() + 2, package.size() - 2);
            plays.emplace_back().read(in);
        }
        return plays;
    }
    std::vector<int> SentStartOptions() const
    {
        std::vector<int> options;
        for (const std::vector<uint8_t>& package : socket.m_SentPackages) {
            if ((package[0] | package[1] << 8) != qnp::PID_GAME_CLIENT_START)
                continue;
            qnp::bistream in(package.data() + 2, package.size() - 2);
            qnp::CGameClientStart start;
            start.read(in);
            options.push_back(start.option);
        }
        return options;
    }
    std::vector<std::string> Sounds() const { return table.CallsOf("PlayEffect"); }
    CHgeWindow* Button(CHgeData::ButtonIndex index) const { return hgeData.m_Buttons[index]; }
    int64_t& Item(CGameData::StorageIndex index) { return players.m_Self->m_GameData.m_Items[index]; }

    CRecordingClientSocket socket;
    bool animateDeal = false;
    std::vector<uint16_t> engineIds;
    std::vector<qnp::CPaiOutPai> echoes;
};

// The rows of one seat as a vector up to the first empty slot.
inline std::vector<uint8_t> Row(const CClientData::CardRow& row)
{
    return std::vector<uint8_t>(row.begin(), std::find(row.begin(), row.end(), 0));
}
