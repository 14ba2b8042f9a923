/*
 * Serializes lobby messages: chat, beeps, message boxes with their replies, online lists,
 * rankings, user status and user data. Fixed fields come first where a message has them, followed
 * by bounded texts or counted arrays. Some messages embed a nested record by calling its own read
 * or write at the matching point. Every write emits the same sequence its read consumes.
 */
#include "qnp/messages_lobby.h"

#include <algorithm>

#include "qnp/wire_fields.h"

namespace qnp {

void CChatMsg::read(bistream& in)
{
    in >> channel >> flagB >> flagC >> scope >> stamp >> value >> fromUid >> toUid;
    ReadText(in, fromName, MAX_NAME);
    ReadText(in, toName, MAX_NAME);
    ReadText(in, text, MAX_TEXT);
}

void CChatMsg::write(bostream& out) const
{
    out << channel << flagB << flagC << scope << stamp << value << fromUid << toUid;
    WriteText(out, fromName, MAX_NAME);
    WriteText(out, toName, MAX_NAME);
    WriteText(out, text, MAX_TEXT);
}

void CBeepMsg::read(bistream& in)
{
    in >> scope >> uid;
}

void CBeepMsg::write(bostream& out) const
{
    out << scope << uid;
}

void CPopupMsgBox::read(bistream& in)
{
    in >> boxId;
    ReadText(in, title, MAX_TITLE);
    ReadText(in, text, MAX_TEXT);
    in >> style >> flags >> timeout;
}

void CPopupMsgBox::write(bostream& out) const
{
    out << boxId;
    WriteText(out, title, MAX_TITLE);
    WriteText(out, text, MAX_TEXT);
    out << style << flags << timeout;
}

void CReplyMsgBox::read(bistream& in)
{
    in >> boxId >> button;
}

void CReplyMsgBox::write(bostream& out) const
{
    out << boxId << button;
}

// The three arrays go out as three whole blocks, not interleaved. For count 2 the order is uid0
// uid1, value0 value1, state0 state1, all under the one count.
void CGameUserOnline::read(bistream& in)
{
    in >> option;
    count = ReadCount<uint16_t>(in, MAX_COUNT);
    ReadCounted(in, uids, count);
    ReadCounted(in, values, count);
    ReadCounted(in, states, count);
}

void CGameUserOnline::write(bostream& out) const
{
    RequireWithin(count, MAX_COUNT);
    out << option << count;
    WriteCounted(out, uids, count);
    WriteCounted(out, values, count);
    WriteCounted(out, states, count);
}

void CGameSingleRanking::read(bistream& in)
{
    in >> refresh;
    count = ReadCount<uint16_t>(in, MAX_COUNT);
    ReadPairs(in, uids, values, count);
}

void CGameSingleRanking::write(bostream& out) const
{
    RequireWithin(count, MAX_COUNT);
    out << refresh << count;
    WritePairs(out, uids, values, count);
}

void CGameSingleUserStatus::read(bistream& in)
{
    in >> refresh;
    count = ReadCount<uint16_t>(in, MAX_COUNT);
    ReadPairs(in, uids, states, count);
}

void CGameSingleUserStatus::write(bostream& out) const
{
    out << refresh;
    RequireWithin(count, MAX_COUNT);
    out << count;
    WritePairs(out, uids, states, count);
}

// The nested user record's own read continues right after uid, so its layout becomes part of this
// message.
void CGameGlobalData::read(bistream& in)
{
    in >> uid;
    user.read(in);
}

void CGameGlobalData::write(bostream& out) const
{
    out << uid;
    user.write(out);
}

void CGameUserDataV2::read(bistream& in)
{
    in >> refresh >> uid;
    // The JSON text is carried as a bounded string only; nothing here parses it.
    ReadText(in, jsonText, MAX_TEXT);
}

void CGameUserDataV2::write(bostream& out) const
{
    out << refresh << uid;
    WriteText(out, jsonText, MAX_TEXT);
}

// Entries are read one at a time through RankingEntry::read, in the same order write emits them.
void CGameRespRankingList::read(bistream& in)
{
    in >> kind >> value;
    ReadText(in, title, MAX_TITLE);
    in >> count;
    for (size_t i = 0; i < count; ++i)
        entries[i].read(in);
    std::fill(entries.begin() + count, entries.end(), RankingEntry{});
}

void CGameRespRankingList::write(bostream& out) const
{
    out << kind << value;
    WriteText(out, title, MAX_TITLE);
    out << count;
    for (size_t i = 0; i < count; ++i)
        entries[i].write(out);
}

}  // namespace qnp
