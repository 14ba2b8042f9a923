// CKavrelLogic: construction, the packet sink, the engine clock and the
// state snapshot.

#include "rules/kavrel_logic.h"

#include "qnp/log.h"
#include "qnp/streams.h"
#include "rules/deck_shuffle.h"

#include <algorithm>
#include <ctime>
#include <memory>

// The seed is the calendar time in whole seconds, so two engines built within the same second deal
// alike.
CKavrelLogic::CKavrelLogic()
    : CKavrelLogic(std::make_unique<CSystemEngineClock>(),
                   std::make_unique<CRuntimeRandom>(static_cast<uint32_t>(std::time(nullptr)))) {}

CKavrelLogic::CKavrelLogic(std::unique_ptr<IEngineClock> clock, std::unique_ptr<IEngineRandom> random) {
    // The level table is filled only here; a later SetSources call replaces the sources and deck
    // but leaves the levels alone.
    AddBuiltInLevels();
    SetSources(std::move(clock), std::move(random));
}

void CKavrelLogic::SetSources(std::unique_ptr<IEngineClock> clock, std::unique_ptr<IEngineRandom> random) {
    m_Clock = std::move(clock);
    m_Random = std::move(random);
    // The deck is rebuilt from MakeDeck before shuffling, so the new source alone decides its
    // order.
    m_Deck = MakeDeck();
    ShuffleDeck(m_Deck, *m_Random);
    // Rand gives 0..0x7FFF, so the first leader falls in 0..3.
    m_FirstSeat = m_Random->Rand() % 4;
    // Engine time is measured from this tick, so it restarts at 0 with each new source.
    m_StartTick = static_cast<int64_t>(m_Clock->GetMilliseconds());
    m_LastActionTenths = 0;
}

void CKavrelLogic::SetDealShuffle(DeckShuffle shuffle) { m_DealShuffle = std::move(shuffle); }

CKavrelLogic::~CKavrelLogic() = default;

void CKavrelLogic::SetPacketSink(LocalPacketSink sink) { m_PacketSink = std::move(sink); }

void CKavrelLogic::SetSeatPacketSink(SeatPacketSink sink) { m_SeatPacketSink = std::move(sink); }

void CKavrelLogic::SetErrorSink(EngineErrorSink sink) { m_ErrorSink = std::move(sink); }

void CKavrelLogic::SetHandEndSink(HandEndSink sink) { m_HandEndSink = std::move(sink); }

void CKavrelLogic::SetSeatRoles(const std::array<SeatRole, 4>& roles) {
    // Any call, even one where every seat is a person, makes this a table engine; nothing here
    // sets the flag back.
    m_TableEngine = true;
    for (size_t seat = 0; seat < roles.size(); ++seat) {
        m_People[seat] = roles[seat].person;
        m_SeatAILevels[seat] = roles[seat].aiLevel;
        m_AI[seat].SetLevel(roles[seat].aiLevel);
    }
}

void CKavrelLogic::SetFirstSeat(int seat) {
    if (seat >= 0 && seat < 4) {
        m_FirstSeat = seat;
    }
}

bool CKavrelLogic::IsPerson(int seat) const { return seat >= 0 && seat < 4 && m_People[static_cast<size_t>(seat)]; }

void CKavrelLogic::SetComputerPacing(int32_t moveDelayTenths, int32_t dealDelayTenths) {
    // Example: a move delay of -5 is stored as 0, meaning no wait.
    m_MoveDelayTenths = std::max(moveDelayTenths, 0);
    m_DealDelayTenths = std::max(dealDelayTenths, 0);
}

int CKavrelLogic::GetHand(int seat, CardCode* out) const {
    if (seat < 0 || seat >= 4) {
        return 0;
    }
    // All 27 slots are copied, so out must hold kHandSlots codes; the count comes from CountCards,
    // not from the slot total.
    CopyCards(out, m_Hands[seat], kHandSlots);
    return CountCards(m_Hands[seat], kHandSlots);
}

int CKavrelLogic::GetCurrentPlay(int seat, CardCode* out) const {
    if (seat < 0 || seat >= 4) {
        return 0;
    }
    CopyCards(out, m_CurPlays[seat], kHandSlots);
    return CountCards(m_CurPlays[seat], kHandSlots);
}

int CKavrelLogic::GetPreviousPlay(int seat, CardCode* out) const {
    if (seat < 0 || seat >= 4) {
        return 0;
    }
    CopyCards(out, m_LastPlays[seat], kHandSlots);
    return CountCards(m_LastPlays[seat], kHandSlots);
}

bool CKavrelLogic::SendToWindow(const qnp::IProtocol& message) { return SendToSeat(kAllSeats, message); }

bool CKavrelLogic::SendToSeat(int recipient, const qnp::IProtocol& message) {
    // Seat 0 is the local view: only messages for seat 0 or for all seats reach m_PacketSink.
    const bool toLocal = m_PacketSink && (recipient == kAllSeats || recipient == 0);
    // With no sink to receive it, nothing is serialised and the send still reports success.
    if (!toLocal && !m_SeatPacketSink) {
        return true;
    }
    // The engine owns the buffer; the receivers read it only during the call.
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kPacketBufferSize);
    qnp::bostream stream(buffer.get(), kPacketBufferSize);
    stream << message.id();
    message.write(stream);
    // The length is what the stream wrote, with the id included.
    const auto length = static_cast<size_t>(stream.tell());

    // The flag is restored even when a receiver throws, and a send made from
    // inside a receiver leaves the outer send's flag set.
    struct RestoreOnExit {
        bool& flag;
        bool previous;
        ~RestoreOnExit() { flag = previous; }
    } restore{m_Sending, m_Sending};
    m_Sending = true;
    // The seat sink gets every message, including the ones for seat 0 that the local sink also
    // gets, and it is called first.
    if (m_SeatPacketSink) {
        m_SeatPacketSink(recipient, buffer.get(), length);
    }
    if (toLocal) {
        m_PacketSink(buffer.get(), length);
    }
    return true;
}

void CKavrelLogic::ShowError(const std::string& text) {
    static const std::string caption = "KavrelLogic";
    if (m_ErrorSink) {
        m_ErrorSink(caption, text);
    } else {
        Log(3, "%s: %s", caption.c_str(), text.c_str());
    }
}

void CKavrelLogic::SetAILevels(int adversaryLevel, int partnerLevel, bool apply) {
    m_AdversaryAILevel = adversaryLevel;
    m_PartnerAILevel = partnerLevel;
    if (apply) {
        for (int seat = 0; seat < 4; ++seat) {
            // Odd seats 1 and 3 are the adversaries and get adversaryLevel; seats 0 and 2 get
            // partnerLevel, and that includes seat 0's record.
            m_AI[static_cast<size_t>(seat)].SetLevel(seat % 2 == 1 ? adversaryLevel : partnerLevel);
        }
    }
}

// Engine time in tenths of a second since m_StartTick. The clock is 64-bit
// and monotonic; should an injected clock ever step back below the start,
// engine time restarts at 0.
int64_t CKavrelLogic::GetTenths() {
    const auto tick = static_cast<int64_t>(m_Clock->GetMilliseconds());
    if (tick < m_StartTick) {
        m_StartTick = tick;
    }
    // Example: a start of 5000 ms and a tick of 7350 ms give 2350 / 100 = 23 tenths, because the
    // division truncates.
    return (tick - m_StartTick) / 100;
}

void CKavrelLogic::MarkAction() {
    // Nothing here resets m_ActionCount, not even SetSources.
    m_LastActionTenths = GetTenths();
    ++m_ActionCount;
}

// This puts the last action in the future, so GetIdleTenths stays negative until that many tenths
// have passed.
void CKavrelLogic::SetDeadline(int64_t tenths) { m_LastActionTenths = GetTenths() + tenths; }

int64_t CKavrelLogic::GetIdleTenths() { return GetTenths() - m_LastActionTenths; }

// Snapshot form, little-endian, version 1. Nothing stores or reads it; it
// pins the whole state in one byte string.
void CKavrelLogic::Save(qnp::bostream& stream) const {
    // A boolean is written as a single byte, 1 or 0.
    auto writeBool = [&stream](bool value) { stream << static_cast<uint8_t>(value ? 1 : 0); };
    // Each block holds 4 × kHandSlots codes, seat by seat, in raw form.
    auto writeRows = [&stream](const CardCode (&rows)[4][kHandSlots]) { stream.write(rows, sizeof rows); };

    stream << int32_t{1};
    // The deck length comes before its codes so a reader knows how many follow.
    stream << static_cast<int32_t>(m_Deck.size());
    stream.write(m_Deck.data(), m_Deck.size());
    writeRows(m_Hands);
    writeRows(m_CurPlays);
    writeRows(m_LastPlays);
    for (int32_t state : m_SeatStates) {
        stream << state;
    }
    stream << m_Turn;
    writeBool(m_Playing);
    stream << m_FirstSeat << m_LastOutSeat;
    writeBool(m_PartnersFirstTwo);
    // m_AllOut is written as its count followed by that many seats.
    stream << static_cast<int32_t>(m_AllOut.size());
    for (int32_t seat : m_AllOut) {
        stream << seat;
    }
    // Each AI record writes its own state, in seat order 0..3.
    for (const CCardAI& ai : m_AI) {
        ai.Save(stream);
    }
    stream << m_LastActionTenths << m_ActionCount << m_AdversaryAILevel << m_PartnerAILevel;
    writeBool(m_AutoPlaySeat0);
    stream << m_Score << m_LevelIndex << m_ChallengeSelfLeft << m_ChallengeAdversaryLeft;
    writeBool(m_InChallenge);
}
