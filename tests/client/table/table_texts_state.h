#pragma once
// A player with texts to show around the table: an own account at level 5
// of a ten-level table, online with a long name line, an administrator
// (frame-rate lines), the card counter on with a few plays recorded, and the
// seat texts and bars computed by the table.

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/ITableServices.h"

#include <string>

inline void SetTableTexts(CClientData& data, CPlayerList& players, ITableServices& table)
{
    players.m_Self = players.GetOrCreatePlayer(1001);
    players.m_Self->m_ShowName = L"牌友^小明 一号";
    players.m_Self->m_Info.right = 1;
    players.m_Self->m_Info.adminright = 255u << 24;
    CGameData& own = players.m_Self->m_GameData;
    own.m_Items[CGameData::Dw] = 5;
    own.m_Items[CGameData::Jf] = 1234;
    own.m_Items[CGameData::Energy] = 8800;
    own.m_Items[CGameData::ActiveMonth] = 12;
    own.m_Items[CGameData::JfMonth] = 345;
    const char* titles[] = {"新手", "学徒", "熟手", "好手", "高手", "名手", "大师", "宗师", "国手", "棋圣", "至尊"};
    for (int level = 0; level <= 10; ++level) {
        qnp::CGameKavrelSingleLevel& record = players.m_Levels[level];
        record.level = static_cast<uint8_t>(level);
        record.title = titles[level];
        record.score_up = (level + 1) * 1000;
        record.ai_self = level / 2 + 1;
        record.ai_adversary = level / 2 + 1;
        record.basejf_self = level + 1;
        record.basejf_adversary = level + 2;
    }
    players.m_MaxLevel = 10;
    data.m_Online = true;
    data.m_LevelOffset = 1;
    data.m_CardCounterValue = 2;
    data.m_CardCounterRound = 3;
    data.m_PlayLatency = 42;
    // The right seat's pair of nines and the own pair of fives were played.
    data.m_PlayHistory = {static_cast<uint8_t>(0 << 6 | 31), static_cast<uint8_t>(0 << 6 | 44),
                          static_cast<uint8_t>(1 << 6 | 22), static_cast<uint8_t>(1 << 6 | 48)};
    table.UpdateButtons();
}
