/*
 * Resets a player record to its empty values and builds the display name once, from the UTF-8
 * record name cut at its first NUL.
 */
#include "client/main/CPlayer.h"

#include "util/textconv.h"

void CPlayer::Reset()
{
    m_Info = qnp::UserRecord();
    m_ShowName.clear();
    m_GameData.Clear();
    m_Rank = 0;
    m_Status = 0;
    m_Serial = 0;
}

std::wstring CPlayer::ShowName()
{
    if (m_ShowName.empty())
        m_ShowName = Utf8ToWide(m_Info.username.substr(0, m_Info.username.find('\0')));
    return m_ShowName;
}
