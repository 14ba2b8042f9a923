/*
 * Checks how the control messages encode. Each round-trip sample sets a few fields and gives the
 * expected encoded byte count. The limit cases give the longest text each carrier accepts. Two
 * further tests fix the key-exchange byte layout and show that the JSON carrier reports itself as
 * not compressible.
 */
#include "qnp/messages_control.h"
#include "qnp/messages_crypt.h"

#include "message_test_support.h"

namespace {

using namespace message_test;
using qnp::CCheckAct;
using qnp::CCryptV1;
using qnp::CProtocolJSON;
using qnp::CProtocolStr;
using qnp::CProtocolXML;
using qnp::CReqCryptVer;
using qnp::CRespCryptVer;

TEST(ControlMessages, RoundTrip)
{
    // Each byte count is a sum of field widths. The text carrier is 2 bytes for subId, then 1
    // byte, then the 5 text bytes. The XML text "<a>牌</a>" is 10 UTF-8 bytes because the ideograph
    // takes 3. The JSON text is 300 bytes (298 spaces inside brackets), placed after its 3-byte
    // prefix.
    ExpectRoundTrips({
        Sample<CReqCryptVer>("crypt version request: u8 option, u16 version", 3,
                             [](auto& m) { m.option = 7; m.version = 0x0102; }),
        Sample<CRespCryptVer>("crypt version reply: u16 version", 2, [](auto& m) { m.version = 1; }),
        Sample<CCheckAct>("keep-alive: u32 tick", 4, [](auto& m) { m.tick = 0xFEDCBA98; }),
        Sample<CCryptV1>("key exchange: six u32 key words", 24,
                         [](auto& m) { m.m_Key = {1, 2, 3, 0xFFFFFFFF, 5, 6}; }),
        Sample<CProtocolStr>("text carrier", 2 + 1 + 5, [](auto& m) { m.subId = 3; m.text = "hello"; }),
        Sample<CProtocolJSON>("JSON carrier with a 3-byte prefix", 2 + 3 + 300,
                              [](auto& m) { m.text = "[" + std::string(298, ' ') + "]"; }),
        Sample<CProtocolXML>("XML carrier with UTF-8 text", 2 + 1 + 10,
                             [](auto& m) { m.subId = 0xFFFF; m.text = "<a>牌</a>"; }),
    });
}

TEST(ControlMessages, TextLimits)
{
    // The number in each entry is the longest accepted text length, matching the "below" bound in
    // its description: 59999 for a bound of 60000, and 32767 for 0x8000.
    ExpectLimits({
        Text<CProtocolStr>("text below 60000 bytes", [](auto& m) -> std::string& { return m.text; }, 59999),
        Text<CProtocolXML>("XML below 60000 bytes", [](auto& m) -> std::string& { return m.text; }, 59999),
        Text<CProtocolJSON>("JSON below 0x8000 bytes", [](auto& m) -> std::string& { return m.text; }, 32767),
    });
}

TEST(ControlMessages, KeyExchangeCarriesOnlyTheKeyWords)
{
    CCryptV1 sent;
    sent.m_Key = {0x01020304, 2, 3, 4, 5, 6};
    std::vector<uint8_t> bytes = Write(sent);
    // 0x01020304 comes out as 4, 3, 2, 1, so each key word is written little-endian.
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4)), (std::vector<uint8_t>{4, 3, 2, 1}));

    CCryptV1 received;
    received.makeKeys(false);
    // Version and role are set before reading so that the checks below show read fills only m_Key
    // and leaves both as they were.
    received.m_Version = 9;
    qnp::bistream in(bytes.data(), bytes.size());
    received.read(in);
    EXPECT_EQ(received.m_Key, sent.m_Key);
    EXPECT_EQ(received.m_Version, 9);
    EXPECT_FALSE(received.m_Role);
    // A default-built exchange has m_Role true, unlike the one set up with makeKeys(false).
    EXPECT_TRUE(CCryptV1().m_Role);
    EXPECT_EQ(CCryptV1().version(), 1);
}

TEST(ControlMessages, JsonCarrierIsNeverCompressible)
{
    EXPECT_FALSE(CProtocolJSON().compressible());
}

}  // namespace
