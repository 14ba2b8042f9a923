/*
 * Checks the captcha and registration messages against their byte forms. RoundTrip passes each
 * sample message to ExpectRoundTrips. Each sample is filled by its lambda and carries a number
 * equal to the summed wire sizes of its fields. Limits builds one LimitCase per length-limited
 * text and for the picture count, then hands them all to ExpectLimits in one call. The last test
 * reads a hand-built verdict body through Read and compares every byte of the text that comes out.
 */
#include "qnp/messages_register.h"

#include "message_test_support.h"

namespace {

using namespace message_test;
using qnp::CReqGVC;
using qnp::CReqRegister;
using qnp::CRespGVC;
using qnp::CRespRegister;

TEST(RegisterMessages, RoundTrip)
{
    // Each sample's number adds up its fields' wire sizes: four bytes per 32-bit field, two per
    // 16-bit count, one per 8-bit field, and for each text a one-byte length plus its bytes.
    ExpectRoundTrips({
        Sample<CReqGVC>("captcha request", 1, [](auto& m) { m.kind = 4; }),
        Sample<CRespGVC>("captcha picture", 4 + 2 + 8,
                         [](auto& m) {
                             m.captchaId = 31;
                             // 4 + 2 + 8 is captchaId, the 16-bit length and the picture bytes;
                             // length must equal the eight bytes placed in picture, since the
                             // count decides how many picture bytes go on the wire.
                             m.length = 8;
                             m.picture = {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}};
                         }),
        Sample<CRespGVC>("no picture", 6, [](auto&) {}),
        Sample<CReqRegister>("registration", 4 + 6 + 7 + 14 + 1 + 10 + 7 + 7 + 19 + 12 + 1 + 33 + 1 + 4 + 7,
                             [](auto& m) {
                                 // The sum, in field order: 4 for reserved; 6, 7 and 14 for user
                                 // name, password and e-mail (a length byte plus 5, 6 and 13
                                 // bytes); 1 for sex; 10, 7 and 7 for the three UTF-8 texts of
                                 // three, two and two three-byte characters; 19 and 12 for ID card
                                 // and phone; 1 for the empty referrer; 33 for the 32-byte machine
                                 // id; 1 for the empty extra; 4 for captchaId; 7 for the captcha
                                 // text.
                                 m.userName = "alice";
                                 m.password = "secret";
                                 m.email = "a@example.org";
                                 m.sex = 1;
                                 m.question = "宠物名";
                                 m.answer = "小白";
                                 m.realName = "张三";
                                 m.idCard = "11010519491231002X";
                                 m.phone = "13800000000";
                                 m.machineId = std::string(32, 'F');
                                 m.captchaId = 31;
                                 m.captchaText = "ab12cd";
                             }),
        Sample<CRespRegister>("verdict", 4 + 1 + 4 + 4,
                              [](auto& m) {
                                  // 4 + 1 + 4 + 4 is reserved, the result byte, reserved2, and the
                                  // three-byte text with its length byte.
                                  m.result = 98;
                                  m.text = "bad";
                              }),
    });
}

using Field = std::string& (*)(CReqRegister&);

TEST(RegisterMessages, Limits)
{
    // One row per text field of CReqRegister: a label for failure messages, an accessor handing
    // the field to Text to fill, and the byte limit Text checks it against.
    struct RegisterField {
        const char* name;
        Field field;
        size_t max;
    };
    const RegisterField fields[] = {
        {"user name", [](CReqRegister& m) -> std::string& { return m.userName; }, 60},
        {"password", [](CReqRegister& m) -> std::string& { return m.password; }, 60},
        {"e-mail", [](CReqRegister& m) -> std::string& { return m.email; }, 150},
        {"question", [](CReqRegister& m) -> std::string& { return m.question; }, 90},
        {"answer", [](CReqRegister& m) -> std::string& { return m.answer; }, 90},
        {"legal name", [](CReqRegister& m) -> std::string& { return m.realName; }, 60},
        {"ID card", [](CReqRegister& m) -> std::string& { return m.idCard; }, 54},
        {"phone", [](CReqRegister& m) -> std::string& { return m.phone; }, 20},
        {"referrer", [](CReqRegister& m) -> std::string& { return m.referrer; }, 60},
        {"machine id", [](CReqRegister& m) -> std::string& { return m.machineId; }, 50},
        {"extra text", [](CReqRegister& m) -> std::string& { return m.extra; }, 39},
        {"captcha text", [](CReqRegister& m) -> std::string& { return m.captchaText; }, 20},
    };
    std::vector<LimitCase> cases;
    for (const auto& f : fields)
        cases.push_back(Text<CReqRegister>(f.name, f.field, f.max));
    // The verdict text is the one limited field of CRespRegister, with a limit of 750 bytes.
    cases.push_back(Text<CRespRegister>("verdict text", [](auto& m) -> std::string& { return m.text; }, 750));
    // Count sets the picture length through the lambda, narrowed to the 16-bit length member; the
    // 4 and 2 line up with the four-byte captchaId ahead of that two-byte length in the wire
    // layout.
    cases.push_back(Count<CRespGVC>("picture at most 4096",
                                    [](auto& m, size_t n) { m.length = static_cast<uint16_t>(n); }, 4096, 4, 2));
    ExpectLimits(cases);
}

}  // namespace

// The verdict text of code 98 may come as UTF-16LE ending with a zero
// character: every byte the server sent reaches the receiver, zero bytes too.
TEST(RegisterMessages, VerdictTextKeepsEveryByteItCameWith)
{
    const std::vector<uint8_t> utf16Text = {'O', 0, 'K', 0, 0, 0};
    // The body follows the CRespRegister layout: four zero bytes of reserved, result 98, four zero
    // bytes of reserved2, then the text's length byte, 6, because a length under 255 takes a
    // single byte.
    std::vector<uint8_t> body = {0, 0, 0, 0, 98, 0, 0, 0, 0, static_cast<uint8_t>(utf16Text.size())};
    body.insert(body.end(), utf16Text.begin(), utf16Text.end());
    // Starting at -1 means a Read that never sets consumed cannot match the body size below.
    int consumed = -1;
    auto message = Read(qnp::PID_RESPREGISTER, body, &consumed);
    const auto& verdict = static_cast<const CRespRegister&>(*message);
    // Consuming all 16 bytes shows that the length byte ended the text, not its first zero byte.
    EXPECT_EQ(consumed, static_cast<int>(body.size()));
    EXPECT_EQ(verdict.result, 98);
    // The text is compared as raw bytes, so the embedded and trailing zeros must all be present.
    EXPECT_EQ(std::vector<uint8_t>(verdict.text.begin(), verdict.text.end()), utf16Text);
}
