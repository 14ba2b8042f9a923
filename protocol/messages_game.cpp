/*
 * Serializes game messages: session start and caption, dealt and played cards, results, level
 * settings, save lists and saved games. Each read takes fields in exactly the order its write
 * emits them. Arrays either have a fixed size, read whole with no count on the wire, or are
 * preceded by a count that is checked against a limit before any element is touched. Readers of
 * counted arrays that keep a fixed buffer reset the slots past the count, so no earlier values
 * survive.
 */
#include "qnp/messages_game.h"

#include <algorithm>

#include "qnp/wire_fields.h"

namespace qnp {

void CGameClientStart::read(bistream& in)
{
    in >> uid >> option;
}

void CGameClientStart::write(bostream& out) const
{
    out << uid << option;
}

void CGameClientCaption::read(bistream& in)
{
    ReadText(in, caption, MAX_CAPTION);
}

void CGameClientCaption::write(bostream& out) const
{
    WriteText(out, caption, MAX_CAPTION);
}

void CGameKavrelStartPai::read(bistream& in)
{
    in >> firstSeat >> faceUp >> faceUpIndex >> reserved;
    ReadBytes(in, cards);
}

void CGameKavrelStartPai::write(bostream& out) const
{
    out << firstSeat << faceUp << faceUpIndex << reserved;
    WriteBytes(out, cards);
}

void CPaiSendPai::read(bistream& in)
{
    // The count is checked once the whole 8-byte header has been read.
    uint8_t cardCount = 0;
    in >> option >> kind >> seat >> turnSeat >> cardCount >> hasCards;
    // Held in a local until RequireWithin passes, so the count member only ever gets a value
    // within MAX_COUNT.
    RequireWithin(cardCount, MAX_COUNT);
    count = cardCount;
    // With no card bytes on the wire, the first count slots become FACE_DOWN and the rest become
    // zero. For example, count 3 with hasCards 0 gives three FACE_DOWN, then zeros, and no card
    // bytes are consumed. This matches write, which emits cards only when hasCards is set.
    if (hasCards) {
        ReadCounted(in, cards, count);
    } else {
        std::fill(cards.begin(), cards.begin() + count, FACE_DOWN);
        std::fill(cards.begin() + count, cards.end(), uint8_t{0});
    }
}

void CPaiSendPai::write(bostream& out) const
{
    RequireWithin(count, MAX_COUNT);
    out << option << kind << seat << turnSeat << count << hasCards;
    if (hasCards)
        WriteCounted(out, cards, count);
}

void CPaiOutPai::read(bistream& in)
{
    in >> seat >> nextSeat;
    count = ReadCount<uint8_t>(in, MAX_COUNT);
    ReadCounted(in, cards, count);
}

void CPaiOutPai::write(bostream& out) const
{
    RequireWithin(count, MAX_COUNT);
    out << seat << nextSeat << count;
    WriteCounted(out, cards, count);
}

void CGameKavrelResult::read(bistream& in)
{
    in >> resultKind >> won >> challenge >> scoreChange >> extra;
    // Always all info.size() pairs, with no count field on the wire, so both sides must agree on
    // the array size.
    ReadPairs(in, info, seatValue, info.size());
}

void CGameKavrelResult::write(bostream& out) const
{
    out << resultKind << won << challenge << scoreChange << extra;
    WritePairs(out, info, seatValue, info.size());
}

void CGameKavrelSingleLevel::read(bistream& in)
{
    in >> level;
    ReadText(in, title, MAX_TITLE);
    in >> score_init >> score_up >> ai_adversary >> ai_self >> basejf_self >> basejf_adversary
        >> challenge_jf_self >> challenge_jf_adversary >> challenge_ai_self >> challenge_ai_adversary
        >> challenge_expense >> challenge_expense_energy >> color;
}

void CGameKavrelSingleLevel::write(bostream& out) const
{
    out << level;
    WriteText(out, title, MAX_TITLE);
    out << score_init << score_up << ai_adversary << ai_self << basejf_self << basejf_adversary
        << challenge_jf_self << challenge_jf_adversary << challenge_ai_self << challenge_ai_adversary
        << challenge_expense << challenge_expense_energy << color;
}

void CGameKavrelSingleAdditionalInfo::read(bistream& in)
{
    // Fixed-size arrays are read whole with no count on the wire, so changing an array size
    // changes the message layout.
    for (int32_t& value : values)
        in >> value;
    in >> flag;
    for (auto& seatCards : cards)
        ReadBytes(in, seatCards);
    ReadText(in, text, MAX_TEXT);
}

void CGameKavrelSingleAdditionalInfo::write(bostream& out) const
{
    for (int32_t value : values)
        out << value;
    out << flag;
    for (const auto& seatCards : cards)
        WriteBytes(out, seatCards);
    WriteText(out, text, MAX_TEXT);
}

void CGameKavrelSingleClientList::read(bistream& in)
{
    in >> value;
    ReadText(in, text, MAX_TEXT);
}

void CGameKavrelSingleClientList::write(bostream& out) const
{
    out << value;
    WriteText(out, text, MAX_TEXT);
}

void CGameKavrelSaveList::read(bistream& in)
{
    in >> uid;
    count = ReadCount<uint16_t>(in, MAX_COUNT);
    for (size_t i = 0; i < count; ++i)
        ReadBytes(in, entries[i]);
    // Slots past count are reset to Entry{}, so a shorter list does not keep entries from an
    // earlier read.
    std::fill(entries.begin() + count, entries.end(), Entry{});
}

void CGameKavrelSaveList::write(bostream& out) const
{
    RequireWithin(count, MAX_COUNT);
    out << uid << count;
    for (size_t i = 0; i < count; ++i)
        WriteBytes(out, entries[i]);
}

void CGameKavrelSave::read(bistream& in)
{
    in >> saveId;
    for (uint32_t& seatUid : uids)
        in >> seatUid;
    for (std::string& name : names)
        ReadText(in, name, MAX_NAME);
    length = ReadCount<uint16_t>(in, MAX_RECORD);
    ReadCounted(in, record, length);
}

void CGameKavrelSave::write(bostream& out) const
{
    // Checked before saveId is written, so an oversized record leaves nothing partial in out.
    RequireWithin(length, MAX_RECORD);
    out << saveId;
    for (uint32_t seatUid : uids)
        out << seatUid;
    for (const std::string& name : names)
        WriteText(out, name, MAX_NAME);
    out << length;
    WriteCounted(out, record, length);
}

}  // namespace qnp
