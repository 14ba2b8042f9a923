#include "client/main/CFPData.h"

#include <algorithm>
#include <optional>

#include "rules/card_text.h"
#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "util/files.h"
#include "util/textconv.h"
#include "util/textfile.h"

// .qns layout: bytes 0-1023 a JSON header padded with zero bytes, from byte
// 1024 the record (integers little-endian):
//
//   offset  width       field
//   0       u8          first byte
//   1       u8          result
//   2       u32         start time
//   6       u32         time
//   10      u8 x 4      seat levels, table seats 0-3
//   14      u32 x 4     seat user ids
//   30      u8          first seat
//   31      u8          face-up flag
//   32      u8          face-up index
//   33      u8          matching seat
//   34      u8 x 108    deal
//   142..   u8 each     plays: table seat in the top two bits, card code in
//                       the low six (0 = a pass); consecutive card bytes of
//                       one seat are one play, a pass byte is a play of its
//                       own
//
// The header's "users"[j] give seat j's "showname", "uid" and level ("ai"
// for a computer seat, uid below 101, else "dw"); a key that is missing or
// not an integer leaves the record's value.

namespace {

constexpr size_t QnsHeaderSize = 1024;
constexpr size_t QnsFixedRecord = 142;
// The most a saved-game file is read; a longer file is refused by the record
// size check without the rest ever being read.
constexpr size_t QnsReadLimit = 8192;
constexpr size_t QnsDealOffset = 34;
constexpr int Seats = 4;
constexpr int MaxPlayCards = 27;
constexpr uint8_t HighestCard = 55;
constexpr uint32_t LastComputerUid = 100;
constexpr int SeatShift = 6;
constexpr uint8_t CardBits = 0x3F;
constexpr char SeatMarkers[] = "4567";

uint32_t ReadU32(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes[offset + static_cast<size_t>(i)]);
    return value;
}

bool IsDealCard(uint8_t code)
{
    return code >= 1 && code <= HighestCard;
}

// The cards of a card-letter text; nullopt when a character is no card or
// there are more than capacity of them.
std::optional<std::vector<uint8_t>> DecodeLetters(std::string_view text, size_t capacity)
{
    if (text.size() > capacity)
        return std::nullopt;
    std::vector<uint8_t> cards(text.size());
    DecodeCards(text, cards);
    if (!std::all_of(cards.begin(), cards.end(), IsDealCard))
        return std::nullopt;
    return cards;
}

// Each play's next seat is the seat of the play after it; the last one's -1.
void LinkPlays(std::vector<qnp::CPaiOutPai>& plays)
{
    for (size_t i = 0; i < plays.size(); ++i)
        plays[i].nextSeat = i + 1 < plays.size() ? plays[i + 1].seat : static_cast<int16_t>(-1);
}

bool Refuse(CFPData& record, const char* kind, const char* reason)
{
    Log(6, "Replay: the %s file is refused: %s", kind, reason);
    record.Clear();
    return false;
}

}  // namespace

void SplitPlays(const std::string& text, const std::string& markers, std::vector<std::string>& out)
{
    out.clear();
    if (text.empty() || markers.empty())
        return;
    size_t start = 0;
    for (;;) {
        const size_t next = text.find_first_of(markers, start + 1);
        if (next == std::string::npos)
            break;
        out.push_back(text.substr(start, next - start));
        start = next;
    }
    out.push_back(text.substr(start));
}

void CFPData::Clear()
{
    const uint8_t kind = m_Kind;
    *this = CFPData();
    m_Kind = kind;
}

bool CFPData::LoadJson(const std::wstring& path)
{
    // An unreadable file reads as an empty text, which does not parse.
    return LoadJsonText(WideToUtf8(ReadTextFile(path, kTextDetect)));
}

bool CFPData::LoadJsonText(const std::string& text)
{
    Json::Value document;
    if (!qnp::ParseJson(text, document) || !document.isObject())
        return Refuse(*this, "JSON", "the text is no JSON object");

    CFPData loaded;
    loaded.m_Kind = m_Kind;
    loaded.m_RawText = text;
    loaded.m_FirstByte = 0;
    loaded.m_Result = static_cast<int>(qnp::JsonInt64(document, "result"));
    loaded.m_OwnSeat = static_cast<int>(qnp::JsonInt64(document, "sitidx"));
    loaded.m_StartTime = static_cast<int>(qnp::JsonInt64(document, "starttime"));
    loaded.m_Time = static_cast<int>(qnp::JsonInt64(document, "time"));

    const std::string dealText = qnp::JsonString(qnp::JsonObject(document, "startpai"), "pai");
    const std::optional<std::vector<uint8_t>> deal = DecodeLetters(dealText, qnp::CGameKavrelStartPai::CARD_COUNT);
    if (!deal || deal->size() != qnp::CGameKavrelStartPai::CARD_COUNT)
        return Refuse(*this, "JSON", "the deal is not 108 cards");
    std::copy(deal->begin(), deal->end(), loaded.m_Deal.cards.begin());

    std::vector<std::string> pieces;
    SplitPlays(qnp::JsonString(document, "outpai"), SeatMarkers, pieces);
    for (const std::string& piece : pieces) {
        if (piece.empty() || piece[0] < '4' || piece[0] > '7')
            return Refuse(*this, "JSON", "a play does not begin with a seat");
        const std::optional<std::vector<uint8_t>> cards = DecodeLetters(std::string_view(piece).substr(1), MaxPlayCards);
        if (!cards)
            return Refuse(*this, "JSON", "a play holds more than 27 cards or a character that is no card");
        qnp::CPaiOutPai& play = loaded.m_Plays.emplace_back();
        play.seat = static_cast<int16_t>(piece[0] - '4');
        play.nextSeat = -1;
        play.count = static_cast<uint8_t>(cards->size());
        std::copy(cards->begin(), cards->end(), play.cards.begin());
    }
    LinkPlays(loaded.m_Plays);

    loaded.m_Deal.firstSeat = loaded.m_Plays.empty() ? 255 : static_cast<uint8_t>(loaded.m_Plays.front().seat);
    loaded.m_Deal.faceUp = 0;
    loaded.m_Deal.faceUpIndex = 0;
    loaded.m_Deal.reserved = 0;

    const Json::Value& players = qnp::JsonArray(document, "players");
    for (Json::ArrayIndex j = 0; j < Seats && j < players.size(); ++j)
        loaded.m_Names[j] = Utf8ToWide(qnp::JsonString(players[j], "username"));

    *this = std::move(loaded);
    return true;
}

bool CFPData::LoadQns(const std::wstring& path)
{
    const std::optional<std::string> bytes = ReadFilePrefix(NativePath(path), QnsReadLimit);
    if (!bytes)
        return Refuse(*this, "saved-game", "it cannot be read");
    return LoadQnsBytes(*bytes);
}

bool CFPData::LoadQnsBytes(const std::string& bytes)
{
    const uint8_t kind = m_Kind;
    Clear();
    if (bytes.size() < QnsHeaderSize + QnsFixedRecord)
        return Refuse(*this, "saved-game", "it is shorter than a record");
    if (bytes.size() > QnsHeaderSize + RECORD_SIZE)
        return Refuse(*this, "saved-game", "the record is longer than 4096 bytes");

    CFPData loaded;
    loaded.m_Kind = kind;
    loaded.m_RecordLength = static_cast<uint32_t>(bytes.size() - QnsHeaderSize);
    std::copy(bytes.begin() + QnsHeaderSize, bytes.end(), loaded.m_Record.begin());
    const std::string header = bytes.substr(0, QnsHeaderSize);
    loaded.m_RawText = header.substr(0, header.find('\0'));

    const uint8_t* record = loaded.m_Record.data();
    const std::string recordBytes = bytes.substr(QnsHeaderSize);
    loaded.m_FirstByte = record[0];
    loaded.m_Result = record[1];
    loaded.m_StartTime = static_cast<int>(ReadU32(recordBytes, 2));
    loaded.m_Time = static_cast<int>(ReadU32(recordBytes, 6));
    for (int seat = 0; seat < Seats; ++seat) {
        loaded.m_SeatLevels[seat] = record[10 + seat];
        loaded.m_SeatUids[seat] = ReadU32(recordBytes, 14 + 4 * static_cast<size_t>(seat));
    }
    loaded.m_Deal.firstSeat = record[30];
    loaded.m_Deal.faceUp = record[31];
    loaded.m_Deal.faceUpIndex = record[32];
    loaded.m_Deal.reserved = record[33];
    std::copy_n(record + QnsDealOffset, loaded.m_Deal.cards.size(), loaded.m_Deal.cards.begin());
    if (loaded.m_Deal.firstSeat >= Seats)
        return Refuse(*this, "saved-game", "the first seat is no seat");
    if (!std::all_of(loaded.m_Deal.cards.begin(), loaded.m_Deal.cards.end(), IsDealCard))
        return Refuse(*this, "saved-game", "the deal holds a code that is no card");

    qnp::CPaiOutPai current;
    current.seat = loaded.m_Deal.firstSeat;
    current.nextSeat = -1;
    bool currentHasBytes = false;
    for (size_t offset = QnsFixedRecord; offset < loaded.m_RecordLength; ++offset) {
        const uint8_t value = record[offset];
        const int seat = value >> SeatShift;
        const uint8_t card = value & CardBits;
        if (card > HighestCard)
            return Refuse(*this, "saved-game", "a play holds a code above 55");
        // A pass byte is a play of its own: a seat that passes and then leads
        // (the trick came back to it) writes the two one after the other.
        const bool passBefore = currentHasBytes && current.count == 0;
        if (seat != current.seat || (currentHasBytes && card == 0) || passBefore) {
            loaded.m_Plays.push_back(current);
            current = qnp::CPaiOutPai();
            current.seat = static_cast<int16_t>(seat);
            current.nextSeat = -1;
        }
        currentHasBytes = true;
        if (card == 0)
            continue;
        if (current.count >= MaxPlayCards)
            return Refuse(*this, "saved-game", "a play holds more than 27 cards");
        current.cards[current.count++] = card;
    }
    loaded.m_Plays.push_back(current);
    LinkPlays(loaded.m_Plays);

    Json::Value document;
    qnp::ParseJson(loaded.m_RawText, document);
    const Json::Value& users = qnp::JsonArray(document, "users");
    for (Json::ArrayIndex j = 0; j < Seats && j < users.size(); ++j) {
        const Json::Value& user = users[j];
        loaded.m_Names[j] = Utf8ToWide(qnp::JsonString(user, "showname"));
        const Json::Value& uid = qnp::JsonMember(user, "uid");
        if (qnp::JsonIsInteger(uid) && uid.isUInt())
            loaded.m_SeatUids[j] = uid.asUInt();
        const char* levelKey = loaded.m_SeatUids[j] <= LastComputerUid ? "ai" : "dw";
        const Json::Value& level = qnp::JsonMember(user, levelKey);
        if (qnp::JsonIsInteger(level) && level.isUInt() && level.asUInt() <= 255)
            loaded.m_SeatLevels[j] = static_cast<uint8_t>(level.asUInt());
    }

    *this = std::move(loaded);
    return true;
}
