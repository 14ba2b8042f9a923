// Pinned wire layouts: one row per message class, its fields in wire order
// with their wire types. A small encoder independent of the message classes
// writes each row with a distinct value in every field; the class must read
// those bytes whole, hand every value back from the field the row names, and
// write exactly the same bytes again. Two fields of one width that trade
// places in a class (in its read, its write or both) fail it.

#include "qnp/messages.h"
#include "qnp/protocol_registry.h"

#include <gtest/gtest.h>

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qnp;

// Wire types of a layout field: the integer types set width and signedness, Text is a
// length-prefixed string, and Bytes is a fixed run whose length comes from Field::size.
enum class Wire { U8, U16, I16, U32, I32, U64, I64, Text, Bytes };

// Integer width in bytes. Text and Bytes report 0 because their lengths come from the text or from
// Field::size, and Encode never asks WidthOf for them.
size_t WidthOf(Wire wire)
{
    switch (wire) {
    case Wire::U8: return 1;
    case Wire::U16: case Wire::I16: return 2;
    case Wire::U32: case Wire::I32: return 4;
    case Wire::U64: case Wire::I64: return 8;
    default: return 0;
    }
}

bool IsSigned(Wire wire)
{
    return wire == Wire::I16 || wire == Wire::I32 || wire == Wire::I64;
}

// A field's value as a class member holds it: an integer (signed members
// sign-extended, unsigned ones not, so a member of the wrong signedness shows)
// or a run of bytes (texts and byte arrays).
struct Value {
    // Picks which of number and bytes carries the value; the other keeps its default.
    bool isBytes = false;
    int64_t number = 0;
    std::string bytes;

    Value() = default;
    template <std::integral T>
    Value(T value) : number(std::is_signed_v<T> ? static_cast<int64_t>(value) : static_cast<int64_t>(static_cast<uint64_t>(value))) {}
    Value(const std::string& text) : isBytes(true), bytes(text) {}
    template <size_t N>
    Value(const std::array<uint8_t, N>& run) : isBytes(true), bytes(run.begin(), run.end()) {}

    // The defaulted comparison includes isBytes, so an integer value never equals a byte run, even
    // at 0 against empty.
    bool operator==(const Value&) const = default;
};

// Prints integers as numbers and byte runs as bracketed decimal bytes, so failure messages show
// unprintable bytes.
std::ostream& operator<<(std::ostream& out, const Value& value)
{
    if (!value.isBytes)
        return out << value.number;
    out << '[';
    for (unsigned char c : value.bytes)
        out << ' ' << static_cast<int>(c);
    return out << " ]";
}

// The first n bytes of a byte array (the counted part).
template <size_t N>
std::string Prefix(const std::array<uint8_t, N>& run, size_t n)
{
    // n must be at most N.
    return std::string(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(n));
}

// One wire field of a row: a label for messages, its wire type, the run size or pinned value, and
// a getter that reads the matching member back from a message seen through the base class.
struct Field {
    std::string name;
    Wire wire;
    size_t size = 0;               // a byte run's length
    std::optional<int64_t> fixed;  // a count or switch the rest of the layout depends on
    // Built by LayoutOf::Add; it casts the IProtocol to the row's class, so it may only be called
    // on a message created from that row's id.
    std::function<Value(const IProtocol&)> get;
};

// One row: the class name and id used to create and check the message, and its fields in wire
// order.
struct Layout {
    std::string className;
    uint16_t id = 0;
    std::vector<Field> fields;
};

template <class M>
class LayoutOf {
public:
    // Takes the class name from the registry entry for M::ID; the lookup result is dereferenced,
    // so M must be registered.
    LayoutOf() : m_Layout{std::string(FindMessageInfo(M::ID)->className), M::ID, {}} {}

    template <class Get>
    LayoutOf& Add(std::string name, Wire wire, Get get, size_t size = 0, std::optional<int64_t> fixed = {})
    {
        // Wraps the typed getter in one over IProtocol that converts its result to Value; get is
        // captured by value because the wrapper outlives this call.
        m_Layout.fields.push_back(Field{std::move(name), wire, size, fixed,
                                        [get](const IProtocol& message) { return Value(get(static_cast<const M&>(message))); }});
        // Returning *this lets the FIELD, COUNT, RUN and PART calls chain into one row.
        return *this;
    }
    // The ten fields of a user record.
    template <class Get>
    LayoutOf& User(const std::string& name, Get record)
    {
        // Adds the ten record fields in wire order: two texts, then U32, U32, U8, U32, U32, U8,
        // U32 and U16. record returns a reference into the message, so each getter reads the live
        // member.
        Add(name + ".username", Wire::Text, [record](const M& m) { return record(m).username; });
        Add(name + ".underwrite", Wire::Text, [record](const M& m) { return record(m).underwrite; });
        Add(name + ".right", Wire::U32, [record](const M& m) { return record(m).right; });
        Add(name + ".adminright", Wire::U32, [record](const M& m) { return record(m).adminright; });
        Add(name + ".viplevel", Wire::U8, [record](const M& m) { return record(m).viplevel; });
        Add(name + ".orgid", Wire::U32, [record](const M& m) { return record(m).orgid; });
        Add(name + ".bhid", Wire::U32, [record](const M& m) { return record(m).bhid; });
        Add(name + ".sex", Wire::U8, [record](const M& m) { return record(m).sex; });
        Add(name + ".clothid", Wire::U32, [record](const M& m) { return record(m).clothid; });
        Add(name + ".isp", Wire::U16, [record](const M& m) { return record(m).isp; });
        return *this;
    }
    // Lets a chain be pushed into the vector of rows directly, copying the layout built so far.
    operator Layout() const { return m_Layout; }

private:
    Layout m_Layout;
};

// FIELD(wire, member): the member's expression is also its name in the row.
#define FIELD(wire, member) Add(#member, Wire::wire, [](const auto& m) { return m.member; })
// COUNT(wire, n, member): a count or switch written as n.
#define COUNT(wire, n, member) Add(#member, Wire::wire, [](const auto& m) { return m.member; }, 0, n)
// RUN(n, member): n raw bytes; member is a byte array holding exactly them.
#define RUN(n, member) Add(#member, Wire::Bytes, [](const auto& m) { return m.member; }, n)
// PART(n, member): the first n bytes of a longer byte array.
#define PART(n, member) Add(#member, Wire::Bytes, [](const auto& m) { return Prefix(m.member, n); }, n)

// The layouts as the message tables give them.
std::vector<Layout> Layouts()
{
    // Each registered class needs exactly one row here, and each row lists fields in the order the
    // class reads and writes them.
    std::vector<Layout> rows;

    // Control and text messages.
    rows.push_back(LayoutOf<CReqCryptVer>().FIELD(U8, option).FIELD(U16, version));
    rows.push_back(LayoutOf<CRespCryptVer>().FIELD(U16, version));
    // CCryptV1's six key words are separate U32 fields, so any two trading places shows.
    rows.push_back(LayoutOf<CCryptV1>()
                       .FIELD(U32, m_Key[0]).FIELD(U32, m_Key[1]).FIELD(U32, m_Key[2])
                       .FIELD(U32, m_Key[3]).FIELD(U32, m_Key[4]).FIELD(U32, m_Key[5]));
    rows.push_back(LayoutOf<CCheckAct>().FIELD(U32, tick));
    rows.push_back(LayoutOf<CProtocolStr>().FIELD(U16, subId).FIELD(Text, text));
    rows.push_back(LayoutOf<CProtocolJSON>().FIELD(U16, subId).FIELD(Text, text));
    rows.push_back(LayoutOf<CProtocolXML>().FIELD(U16, subId).FIELD(Text, text));

    // Connection, login and account messages.
    rows.push_back(LayoutOf<CCryptChange>()
                       .FIELD(U8, crc).FIELD(U8, compressMode).FIELD(U8, compressLevel).FIELD(U8, cipher)
                       .RUN(16, blocks[0]).RUN(16, blocks[1]).RUN(16, blocks[2]).RUN(16, blocks[3])
                       .COUNT(U16, 3, length).PART(3, data));
    // kind is pinned to 1 as a fixed switch that the rest of the row depends on, and length to 3,
    // so exactly three payload bytes follow.
    rows.push_back(LayoutOf<CTestSpeed>()
                       .COUNT(U8, 1, kind).FIELD(U8, flag).FIELD(U64, stamp).FIELD(I64, remaining)
                       .FIELD(U32, index).FIELD(U32, count).COUNT(U16, 3, length).PART(3, payload));
    rows.push_back(LayoutOf<CReqLobbyVersion>().FIELD(U32, version).FIELD(U8, option));
    rows.push_back(LayoutOf<CRespLobbyVersion>().FIELD(U8, result).FIELD(U32, version).FIELD(U32, minVersion));
    rows.push_back(LayoutOf<CReqLobbyLogin>()
                       .FIELD(U32, reserved).FIELD(U8, kind).FIELD(U32, reserved2)
                       .FIELD(Text, account).FIELD(Text, password).FIELD(Text, machineId).FIELD(Text, extra)
                       .FIELD(U32, osVersion));
    // The user record sits between uid and extraA; the lambda returns a reference to the message's
    // UserRecord for User's getters.
    rows.push_back(LayoutOf<CRespLobbyLogin>()
                       .FIELD(U32, flag).FIELD(U8, result).RUN(16, token).FIELD(U32, uid)
                       .User("user", [](const CRespLobbyLogin& m) -> const UserRecord& { return m.user; })
                       .FIELD(U16, extraA).FIELD(U16, extraB).FIELD(Text, text));
    rows.push_back(LayoutOf<CReqChangePwd>()
                       .FIELD(U32, reserved).FIELD(U32, uid).RUN(16, token)
                       .FIELD(Text, oldPassword).FIELD(Text, newPassword).FIELD(Text, extra1).FIELD(Text, extra2));
    rows.push_back(LayoutOf<CRespChangePwd>().FIELD(U32, uid).FIELD(U8, result));

    // File-transfer messages.
    rows.push_back(LayoutOf<CReqFileInfo>().FIELD(U32, requestId).FIELD(Text, path));
    rows.push_back(LayoutOf<CReqFileData>().FIELD(U32, requestId).FIELD(Text, path));
    // numbers is three U32 values in a row between the second name text and kind.
    rows.push_back(LayoutOf<CRespFileInfo>()
                       .FIELD(U32, requestId).FIELD(U8, result).FIELD(Text, name).FIELD(Text, name2)
                       .FIELD(U32, numbers[0]).FIELD(U32, numbers[1]).FIELD(U32, numbers[2]).FIELD(Text, kind));
    rows.push_back(LayoutOf<CRespFileDataHeader>()
                       .FIELD(U32, requestId).FIELD(U8, result).FIELD(Text, name).FIELD(Text, name2)
                       .FIELD(U32, numbers[0]).FIELD(U32, numbers[1]).FIELD(U32, numbers[2]).FIELD(U8, mode));
    // more stays a free U8, while length is pinned to 3 so that three data bytes follow.
    rows.push_back(LayoutOf<CRespFileData>().FIELD(U32, requestId).FIELD(U8, more).COUNT(U16, 3, length).PART(3, data));
    rows.push_back(LayoutOf<CReportFileData>().FIELD(U32, requestId));
    rows.push_back(LayoutOf<CFileTransfers>().FIELD(Text, name).FIELD(U32, value).FIELD(U32, totalSize).FIELD(U8, flag));
    rows.push_back(LayoutOf<CFileData>().FIELD(U32, value).COUNT(U16, 3, length).PART(3, data));

    // Chat, pop-up and lobby messages. The box id is boxId in the classes:
    // a member named id would hide the message's id().
    rows.push_back(LayoutOf<CChatMsg>()
                       .FIELD(U8, channel).FIELD(U8, flagB).FIELD(U8, flagC).FIELD(U8, scope).FIELD(U64, stamp)
                       .FIELD(U32, value).FIELD(U32, fromUid).FIELD(U32, toUid)
                       .FIELD(Text, fromName).FIELD(Text, toName).FIELD(Text, text));
    rows.push_back(LayoutOf<CBeepMsg>().FIELD(U32, scope).FIELD(U32, uid));
    rows.push_back(LayoutOf<CPopupMsgBox>()
                       .FIELD(U32, boxId).FIELD(Text, title).FIELD(Text, text)
                       .FIELD(U32, style).FIELD(U32, flags).FIELD(U32, timeout));
    // button is the only signed field here, so a member declared unsigned would read back as a
    // large positive number.
    rows.push_back(LayoutOf<CReplyMsgBox>().FIELD(U32, boxId).FIELD(I32, button));
    rows.push_back(LayoutOf<CGameUserLeave>().FIELD(U8, option).FIELD(U32, uid));
    rows.push_back(LayoutOf<CGameUserEnter>().FIELD(U8, option).FIELD(U32, uid));
    // With count pinned to 2, the two uids come first, then both values, then both states: whole
    // arrays one after another, not entry by entry.
    rows.push_back(LayoutOf<CGameUserOnline>()
                       .FIELD(U8, option).COUNT(U16, 2, count)
                       .FIELD(U32, uids[0]).FIELD(U32, uids[1])
                       .FIELD(U32, values[0]).FIELD(U32, values[1])
                       .FIELD(U8, states[0]).FIELD(U8, states[1]));
    // Here each entry's uid and value alternate, unlike the array-by-array order of
    // CGameUserOnline.
    rows.push_back(LayoutOf<CGameSingleRanking>()
                       .FIELD(U8, refresh).COUNT(U16, 2, count)
                       .FIELD(U32, uids[0]).FIELD(U32, values[0]).FIELD(U32, uids[1]).FIELD(U32, values[1]));
    // Each uid is followed by its U8 state.
    rows.push_back(LayoutOf<CGameSingleUserStatus>()
                       .FIELD(U8, refresh).COUNT(U16, 2, count)
                       .FIELD(U32, uids[0]).FIELD(U8, states[0]).FIELD(U32, uids[1]).FIELD(U8, states[1]));
    rows.push_back(LayoutOf<CGameGlobalData>()
                       .FIELD(U32, uid)
                       .User("user", [](const CGameGlobalData& m) -> const UserRecord& { return m.user; }));
    rows.push_back(LayoutOf<CGameUserDataV2>().FIELD(U8, refresh).FIELD(U32, uid).FIELD(Text, jsonText));
    {
        // count is pinned to 2 as a U8, then each entry adds twelve fields: uid, name, mark, two
        // I64 amounts and seven U32 counts.
        LayoutOf<CGameRespRankingList> list;
        list.FIELD(U8, kind).FIELD(U16, value).FIELD(Text, title).COUNT(U8, 2, count);
        for (size_t i = 0; i < 2; ++i) {
            const std::string entry = "entries[" + std::to_string(i) + "].";
            // i, and k below, are captured by value so each getter keeps its own index once the
            // loop moves on; by reference they would all read the loop variables after the loop
            // ends.
            list.Add(entry + "uid", Wire::U32, [i](const auto& m) { return m.entries[i].uid; });
            list.Add(entry + "name", Wire::Text, [i](const auto& m) { return m.entries[i].name; });
            list.Add(entry + "mark", Wire::U8, [i](const auto& m) { return m.entries[i].mark; });
            list.Add(entry + "amountA", Wire::I64, [i](const auto& m) { return m.entries[i].amountA; });
            list.Add(entry + "amountB", Wire::I64, [i](const auto& m) { return m.entries[i].amountB; });
            for (size_t k = 0; k < 7; ++k)
                list.Add(entry + "counts[" + std::to_string(k) + "]", Wire::U32, [i, k](const auto& m) { return m.entries[i].counts[k]; });
        }
        // LayoutOf's conversion operator turns the finished builder into a Layout.
        rows.push_back(list);
    }

    // Game messages.
    rows.push_back(LayoutOf<CGameClientStart>().FIELD(U32, uid).FIELD(U8, option));
    rows.push_back(LayoutOf<CGameClientCaption>().FIELD(Text, caption));
    // Four single bytes, then a 108-byte run of cards.
    rows.push_back(LayoutOf<CGameKavrelStartPai>()
                       .FIELD(U8, firstSeat).FIELD(U8, faceUp).FIELD(U8, faceUpIndex).FIELD(U8, reserved)
                       .RUN(108, cards));
    // count 3 and hasCards 1 are both pinned so that PART's three card bytes are read.
    rows.push_back(LayoutOf<CPaiSendPai>()
                       .FIELD(U8, option).FIELD(U8, kind).FIELD(I16, seat).FIELD(I16, turnSeat)
                       .COUNT(U8, 3, count).COUNT(U8, 1, hasCards).PART(3, cards));
    rows.push_back(LayoutOf<CPaiOutPai>().FIELD(I16, seat).FIELD(I16, nextSeat).COUNT(U8, 3, count).PART(3, cards));
    // For each of four seats, a U32 info and an I64 value alternate; scoreChange and extra are
    // signed as well.
    rows.push_back(LayoutOf<CGameKavrelResult>()
                       .FIELD(U8, resultKind).FIELD(U8, won).FIELD(U32, challenge).FIELD(I64, scoreChange).FIELD(I64, extra)
                       .FIELD(U32, info[0]).FIELD(I64, seatValue[0]).FIELD(U32, info[1]).FIELD(I64, seatValue[1])
                       .FIELD(U32, info[2]).FIELD(I64, seatValue[2]).FIELD(U32, info[3]).FIELD(I64, seatValue[3]));
    rows.push_back(LayoutOf<CGameKavrelSingleLevel>()
                       .FIELD(U8, level).FIELD(Text, title)
                       .FIELD(I32, score_init).FIELD(I32, score_up).FIELD(I32, ai_adversary).FIELD(I32, ai_self)
                       .FIELD(I32, basejf_self).FIELD(I32, basejf_adversary)
                       .FIELD(I32, challenge_jf_self).FIELD(I32, challenge_jf_adversary)
                       .FIELD(I32, challenge_ai_self).FIELD(I32, challenge_ai_adversary)
                       .FIELD(I32, challenge_expense).FIELD(I32, challenge_expense_energy).FIELD(U32, color));
    // After the four I32 values and flag come four 27-byte card runs, then a text.
    rows.push_back(LayoutOf<CGameKavrelSingleAdditionalInfo>()
                       .FIELD(I32, values[0]).FIELD(I32, values[1]).FIELD(I32, values[2]).FIELD(I32, values[3])
                       .FIELD(U8, flag).RUN(27, cards[0]).RUN(27, cards[1]).RUN(27, cards[2]).RUN(27, cards[3])
                       .FIELD(Text, text));
    rows.push_back(LayoutOf<CGameKavrelSingleClientList>().FIELD(I32, value).FIELD(Text, text));
    // count is pinned to 2, so two 9-byte entries follow.
    rows.push_back(LayoutOf<CGameKavrelSaveList>().FIELD(U32, uid).COUNT(U16, 2, count).RUN(9, entries[0]).RUN(9, entries[1]));
    // Four uids and four name texts, then length pinned to 3 and the first three bytes of record.
    rows.push_back(LayoutOf<CGameKavrelSave>()
                       .FIELD(U32, saveId).FIELD(U32, uids[0]).FIELD(U32, uids[1]).FIELD(U32, uids[2]).FIELD(U32, uids[3])
                       .FIELD(Text, names[0]).FIELD(Text, names[1]).FIELD(Text, names[2]).FIELD(Text, names[3])
                       .COUNT(U16, 3, length).PART(3, record));

    // Registration messages.
    rows.push_back(LayoutOf<CReqGVC>().FIELD(U8, kind));
    // length is pinned to 3, so three picture bytes follow captchaId and length.
    rows.push_back(LayoutOf<CRespGVC>().FIELD(U32, captchaId).COUNT(U16, 3, length).PART(3, picture));
    // Fifteen fields, with sex the only U8 among the texts; the texts sit in long runs, so two of
    // them trading places shows only through their distinct contents.
    rows.push_back(LayoutOf<CReqRegister>()
                       .FIELD(U32, reserved).FIELD(Text, userName).FIELD(Text, password).FIELD(Text, email)
                       .FIELD(U8, sex).FIELD(Text, question).FIELD(Text, answer).FIELD(Text, realName)
                       .FIELD(Text, idCard).FIELD(Text, phone).FIELD(Text, referrer).FIELD(Text, machineId)
                       .FIELD(Text, extra).FIELD(U32, captchaId).FIELD(Text, captchaText));
    // reserved and reserved2 are both U32 around result, so a class that exchanged them would be
    // caught by their distinct values.
    rows.push_back(LayoutOf<CRespRegister>().FIELD(U32, reserved).FIELD(U8, result).FIELD(U32, reserved2).FIELD(Text, text));
    return rows;
}

#undef FIELD
#undef COUNT
#undef RUN
#undef PART

// Field k's integer bytes, low byte first: the low byte k + 1 tells the fields
// of a row apart, the top byte has its high bit set so that signedness
// shows. A fixed field carries its fixed value.
std::vector<uint8_t> IntegerBytes(const Field& field, size_t k)
{
    // Field 2 as U32 gives 03 12 22 86, that is 0x86221203, which reads negative as I32 and
    // positive as U32. A lone U8 at index 0 gives 0x81, and a fixed U16 of 3 gives 03 00.
    const size_t width = WidthOf(field.wire);
    std::vector<uint8_t> bytes(width);
    // A pinned field carries its value so that the reader's count or switch matches the bytes that
    // follow.
    if (field.fixed) {
        for (size_t j = 0; j < width; ++j)
            bytes[j] = static_cast<uint8_t>(static_cast<uint64_t>(*field.fixed) >> (8 * j));
        return bytes;
    }
    if (width == 1) {
        bytes[0] = static_cast<uint8_t>(0x80 | (k + 1));
        return bytes;
    }
    bytes[0] = static_cast<uint8_t>(k + 1);
    // The middle bytes depend on their position and on k, so reading the bytes in another order
    // changes the value.
    for (size_t j = 1; j + 1 < width; ++j)
        bytes[j] = static_cast<uint8_t>(0x10 * j + k);
    // The top byte keeps bit 7 set whatever k is, masking k + width to seven bits.
    bytes[width - 1] = static_cast<uint8_t>(0x80 | ((k + width) & 0x7F));
    return bytes;
}

int64_t IntegerValue(const std::vector<uint8_t>& bytes, bool isSigned)
{
    // Assembles the bytes low byte first: {0xFE, 0xFF} gives -2 when signed and 65534 when not.
    uint64_t value = 0;
    for (size_t j = 0; j < bytes.size(); ++j)
        value |= static_cast<uint64_t>(bytes[j]) << (8 * j);
    const size_t bits = 8 * bytes.size();
    // The bits < 64 guard skips the extension for 8-byte values, which need none and for which a
    // 64-bit shift would be undefined.
    if (isSigned && bits < 64 && (value >> (bits - 1)) & 1)
        value |= ~uint64_t{0} << bits;
    return static_cast<int64_t>(value);
}

struct Encoded {
    std::vector<uint8_t> bytes;
    // values[k] is the expected value of fields[k].
    std::vector<Value> values;  // one per field
};

// Writes the row without the message classes or the streams: integers low
// byte first, a text as its one-byte length and its bytes, byte runs as they are.
Encoded Encode(const Layout& layout)
{
    Encoded encoded;
    for (size_t k = 0; k < layout.fields.size(); ++k) {
        const Field& field = layout.fields[k];
        if (field.wire == Wire::Text) {
            // Each text is "t", the index, then index mod 4 x's. Field 5 gives "t5x", so
            // neighbouring texts differ in content and often in length.
            const std::string text = "t" + std::to_string(k) + std::string(k % 4, 'x');
            // A single length byte is right because every such text is far under the 255 that
            // needs a longer prefix.
            encoded.bytes.push_back(static_cast<uint8_t>(text.size()));
            encoded.bytes.insert(encoded.bytes.end(), text.begin(), text.end());
            encoded.values.emplace_back(text);
        } else if (field.wire == Wire::Bytes) {
            std::string run(field.size, '\0');
            for (size_t i = 0; i < field.size; ++i)
                run[i] = static_cast<char>(k * 37 + i * 7 + 1);
            encoded.bytes.insert(encoded.bytes.end(), run.begin(), run.end());
            encoded.values.emplace_back(run);
        } else {
            const std::vector<uint8_t> bytes = IntegerBytes(field, k);
            encoded.bytes.insert(encoded.bytes.end(), bytes.begin(), bytes.end());
            Value value;
            // The expected number comes from the bytes with the wire type's signedness, apart from
            // the member's declared type, so Value's conversion of the member must agree with it.
            value.number = IntegerValue(bytes, IsSigned(field.wire));
            encoded.values.push_back(value);
        }
    }
    return encoded;
}

// Empty when the class reads the row's bytes whole, hands back every value
// and writes the same bytes; else what went wrong.
std::string Mismatch(const Layout& layout)
{
    const Encoded encoded = Encode(layout);
    // A fresh message by id, so the getters below see only what read put there.
    std::unique_ptr<IProtocol> message = CreateMessage(layout.id);
    if (!message)
        return "no class for the id";
    qnp::bistream in(encoded.bytes.data(), encoded.bytes.size());
    try {
        message->read(in);
    } catch (const biosexception& e) {
        // Reports the exception code and the position where reading stopped, pointing at the field
        // where class and row part ways.
        return "read: biosexception " + std::to_string(e.code) + " at byte " + std::to_string(in.tell());
    } catch (const protocolexception& e) {
        return "read: protocolexception " + std::to_string(e.code) + " at byte " + std::to_string(in.tell());
    }
    // A class that reads fewer bytes than the row leaves some unread; that is caught here rather
    // than in the value compare.
    if (in.tell() != static_cast<int>(encoded.bytes.size()))
        return "read " + std::to_string(in.tell()) + " of " + std::to_string(encoded.bytes.size()) + " bytes";
    std::string problems;
    // Collects every differing field instead of stopping at the first, so one failure lists all
    // misplaced fields.
    for (size_t k = 0; k < layout.fields.size(); ++k) {
        const Value got = layout.fields[k].get(*message);
        if (!(got == encoded.values[k])) {
            std::ostringstream text;
            text << layout.fields[k].name << " reads " << got << ", the row has " << encoded.values[k] << "; ";
            problems += text.str();
        }
    }
    // 64 spare bytes let a class that writes more than the row finish its write, so the byte
    // compare reports it instead of an overrun.
    std::vector<uint8_t> written(encoded.bytes.size() + 64);
    qnp::bostream out(written.data(), written.size());
    try {
        message->write(out);
    } catch (...) {
        return problems + "write threw";
    }
    // Only the bytes actually written are compared.
    written.resize(static_cast<size_t>(out.tell()));
    if (written != encoded.bytes)
        problems += "the class writes other bytes";
    return problems;
}

TEST(WireLayout, EveryMessageClassReadsAndWritesItsPinnedLayout)
{
    for (const Layout& layout : Layouts()) {
        SCOPED_TRACE(layout.className);
        std::unique_ptr<IProtocol> message = CreateMessage(layout.id);
        // ASSERT ends the whole test at the first id with no class.
        ASSERT_TRUE(message);
        EXPECT_EQ(message->className(), layout.className);
        EXPECT_EQ(Mismatch(layout), "");
    }
}

TEST(WireLayout, EveryRegisteredMessageHasExactlyOneLayout)
{
    const std::vector<Layout> layouts = Layouts();
    for (const MessageInfo& info : MessageTable()) {
        size_t rows = 0;
        for (const Layout& layout : layouts)
            rows += layout.id == info.id;
        EXPECT_EQ(rows, 1u) << info.className;
    }
    // With each registered id in exactly one row, equal counts leave no row for an id outside the
    // table.
    EXPECT_EQ(layouts.size(), MessageTable().size());
}

// The check has teeth: a row with two neighbouring fields of one wire type
// swapped (as a class with those members swapped would be) no longer matches.
TEST(WireLayout, SwappingTwoFieldsOfOneWidthFailsEveryClass)
{
    for (const Layout& layout : Layouts()) {
        for (size_t k = 0; k + 1 < layout.fields.size(); ++k) {
            const Field& first = layout.fields[k];
            const Field& second = layout.fields[k + 1];
            // Only neighbours of one wire type and size, neither pinned, are paired: a class with
            // two such members swapped still consumes exactly the row's bytes, so only the
            // per-field values can reveal it.
            if (first.wire != second.wire || first.size != second.size || first.fixed || second.fixed)
                continue;
            Layout swapped = layout;
            // Swapping only the getters keeps the encoded bytes and expected values, like a class
            // whose two members trade places.
            std::swap(swapped.fields[k].get, swapped.fields[k + 1].get);
            // Mismatch must report something; the message names both fields of the pair.
            EXPECT_NE(Mismatch(swapped), "") << layout.className << ": " << first.name << " <-> " << second.name;
        }
    }
}

}  // namespace
