// The registration form's judgement without its widgets: the field checks in
// their order, the verdicts, the reply text of 98, the request built from
// the fields, and the command line.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/copydata.h"
#include "register/RegisterChecks.h"
#include "register/RegisterCommandLine.h"
#include "util/textconv.h"

namespace {

// Each case below changes one field of this set, so the set must pass every check on its own; the
// "valid" case shows that, which means agreement's default (left unset here) counts as accepted.
// Male is chosen and female is left unset.
RegisterFields ValidFields()
{
    RegisterFields fields;
    fields.userName = L"ab";
    fields.password = L"secret1";
    fields.repeatPassword = L"secret1";
    fields.email = L"a@b.cn";
    fields.male = true;
    fields.idCard = L"110101199001011234";
    fields.realName = L"张三";
    fields.captchaText = L"AC3F";
    fields.captchaId = 77;
    fields.phone = L"13800138000";
    return fields;
}

// One row of the rule table: change edits a fresh copy of ValidFields(), expected is the check
// code ValidateFields must return, and name labels a failing row in the output.
struct CheckCase {
    const char* name;
    std::function<void(RegisterFields&)> change;
    int expected;
};

TEST(ValidateFields, EachRuleInItsOrder)
{
    // The rows pin the limits as well as the order. The user name passes at 2 characters and fails
    // at 1 and 11; "12" fails only the digits rule, while "1a" passes. The password fails at 5,
    // and the repeat is compared case-sensitively. The e-mail fails at 4 ("a@b.") and passes at 6.
    // The ID card fails at 14 and passes at 18, and the real name fails at 1 character. The phone
    // fails at 7 and is measured in UTF-8 bytes: 18 digits plus 电 (3 bytes) is 21 and fails, while
    // 17 digits plus 电 is 20 and passes.
    const std::vector<CheckCase> cases = {
        {"valid", [](RegisterFields&) {}, CHECK_PASSED},
        {"two-character name passes", [](RegisterFields& f) { f.userName = L"张三"; }, CHECK_PASSED},
        {"one-character name", [](RegisterFields& f) { f.userName = L"a"; }, CHECK_USER_NAME_LENGTH},
        {"eleven-character name", [](RegisterFields& f) { f.userName = L"abcdefghijk"; }, CHECK_USER_NAME_LENGTH},
        {"name \"12\" is digits only", [](RegisterFields& f) { f.userName = L"12"; }, CHECK_USER_NAME_DIGITS},
        {"digit and letter pass", [](RegisterFields& f) { f.userName = L"1a"; }, CHECK_PASSED},
        {"short password", [](RegisterFields& f) { f.password = f.repeatPassword = L"12345"; },
         CHECK_PASSWORD_LENGTH},
        {"repeat differs in case", [](RegisterFields& f) { f.repeatPassword = L"Secret1"; }, CHECK_REPEAT_DIFFERS},
        {"short e-mail", [](RegisterFields& f) { f.email = L"a@b."; }, CHECK_EMAIL_LENGTH},
        {"no sex", [](RegisterFields& f) { f.male = false; }, CHECK_NO_SEX},
        {"female is a choice", [](RegisterFields& f) { f.male = false, f.female = true; }, CHECK_PASSED},
        {"ID card of 14", [](RegisterFields& f) { f.idCard = L"11010119900101"; }, CHECK_ID_CARD_LENGTH},
        {"real name of one", [](RegisterFields& f) { f.realName = L"张"; }, CHECK_REAL_NAME_LENGTH},
        {"agreement not checked", [](RegisterFields& f) { f.agreement = false; }, CHECK_NO_AGREEMENT},
        {"captcha text empty before missing captcha",
         [](RegisterFields& f) { f.captchaText.clear(), f.captchaId = 0; }, CHECK_NO_CAPTCHA_TEXT},
        {"missing captcha", [](RegisterFields& f) { f.captchaId = 0; }, CHECK_NO_CAPTCHA},
        {"short phone", [](RegisterFields& f) { f.phone = L"1234567"; }, CHECK_PHONE_LENGTH},
        {"phone of 21 UTF-8 bytes", [](RegisterFields& f) { f.phone = L"123456789012345678电"; }, CHECK_PHONE_LENGTH},
        {"phone of 20 UTF-8 bytes", [](RegisterFields& f) { f.phone = L"12345678901234567电"; }, CHECK_PASSED},
        {"phone of 20 characters", [](RegisterFields& f) { f.phone = L"12345678901234567890"; }, CHECK_PASSED},
        {"first failure wins", [](RegisterFields& f) { f.userName = L"a", f.phone.clear(); }, CHECK_USER_NAME_LENGTH},
    };
    // A fresh copy per row keeps one row's change from leaking into the next.
    for (const CheckCase& check : cases) {
        RegisterFields fields = ValidFields();
        check.change(fields);
        EXPECT_EQ(ValidateFields(fields), check.expected) << check.name;
    }
}

TEST(ValidateFields, LengthsCountUtf16Units)
{
    RegisterFields fields = ValidFields();
    // One character outside the basic plane counts as two units.
    fields.userName = L"\U00020000";
    EXPECT_EQ(ValidateFields(fields), CHECK_PASSED);
    // Six such characters make 12 units, past the upper bound that the eleven-character row shows
    // is 10.
    fields.userName = std::wstring(6, L'\U00020000');
    EXPECT_EQ(ValidateFields(fields), CHECK_USER_NAME_LENGTH);
}

// DescribeCheck turns a check code into a whole message box: text, caption and style, the field to
// focus, whether to select its text, and follow-ups such as fetching a new captcha.
TEST(DescribeCheck, MessagesFocusAndFollowUps)
{
    const RegisterMessage name = DescribeCheck(CHECK_USER_NAME_DIGITS);
    EXPECT_EQ(name.text, L"用户账号不允许纯数字。");
    EXPECT_EQ(name.caption, L"用户注册");
    EXPECT_EQ(name.style, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(name.focus, RegisterFocus::UserName);
    EXPECT_TRUE(name.select);

    // An empty captcha field gets focus but no selection, since there is nothing in it to select.
    const RegisterMessage captchaText = DescribeCheck(CHECK_NO_CAPTCHA_TEXT);
    EXPECT_EQ(captchaText.focus, RegisterFocus::Captcha);
    EXPECT_FALSE(captchaText.select);

    // A missing captcha id asks for a new captcha instead of pointing at a field. No sex chosen
    // names no field to focus, and the agreement prompt is a yes/no question.
    EXPECT_TRUE(DescribeCheck(CHECK_NO_CAPTCHA).fetchCaptcha);
    EXPECT_EQ(DescribeCheck(CHECK_NO_SEX).focus, RegisterFocus::None);
    EXPECT_EQ(DescribeCheck(CHECK_NO_AGREEMENT).style, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(DescribeCheck(CHECK_PHONE_LENGTH).text, L"您所输入的联系电话长度不符合规则。");
}

// Only result and text are set, which is all DescribeVerdict reads in these tests; text defaults
// to empty.
qnp::CRespRegister Reply(uint8_t result, const std::string& text = {})
{
    qnp::CRespRegister reply;
    reply.result = result;
    reply.text = text;
    return reply;
}

// The table fixes the text, caption and focus for each known server code. Codes it does not know,
// here 5 and 77, fall back to a generic text carrying the number. The loop derives the other
// outputs from the code: selection follows whenever a field is focused, the information icon,
// registered and the absence of a warning go only with 0, and a captcha refetch goes only with 13.
TEST(DescribeVerdict, TextCaptionFocusAndFollowUp)
{
    struct Case {
        uint8_t code;
        std::wstring text;
        std::wstring caption;
        RegisterFocus focus;
    };
    const std::vector<Case> cases = {
        {0, L"用户帐号注册成功！", L"'用户注册", RegisterFocus::None},
        {1, L"您所输入的用户帐号已被他人注册，请修改。", L"'用户注册", RegisterFocus::UserName},
        {3, L"您所输入的登录密码中存在不允许的字符，请修改。", L"'用户注册", RegisterFocus::Password},
        {6, L"您所输入的安全问题回答不符合规范，请修改。", L"'用户注册", RegisterFocus::Answer},
        {9, L"您所输入的联系电话不符合规范，请修改。", L"'用户注册", RegisterFocus::Phone},
        {10, L"您所输入的推荐人账号不存在，请核对后重新输入。如无推荐人请留空。", L"用户注册",
         RegisterFocus::Referrer},
        {11, L"数据库错误，请稍后再试。", L"用户注册", RegisterFocus::None},
        {12, L"网络忙，请稍后再试。", L"用户注册", RegisterFocus::None},
        {13, L"验证码错误，请重新输入。", L"用户注册", RegisterFocus::Captcha},
        {14, L"您所输入的手机号已被注册。", L"用户注册", RegisterFocus::Phone},
        {99, L"注册过程中发生未知的错误。", L"用户注册", RegisterFocus::None},
        {5, L"注册错误，errcode = 5", L"用户注册", RegisterFocus::None},
        {77, L"注册错误，errcode = 77", L"用户注册", RegisterFocus::None},
    };
    for (const Case& c : cases) {
        const RegisterMessage message = DescribeVerdict(Reply(c.code));
        EXPECT_EQ(message.text, c.text) << int(c.code);
        EXPECT_EQ(message.caption, c.caption) << int(c.code);
        EXPECT_EQ(message.focus, c.focus) << int(c.code);
        EXPECT_EQ(message.select, c.focus != RegisterFocus::None) << int(c.code);
        EXPECT_EQ(message.style, c.code == 0 ? MB_OK | MB_ICONINFORMATION : MB_OK | MB_ICONWARNING) << int(c.code);
        EXPECT_EQ(message.fetchCaptcha, c.code == 13) << int(c.code);
        EXPECT_EQ(message.registered, c.code == 0) << int(c.code);
    }
}

// For code 98 the reply text is raw UTF-16LE. Five bytes make two whole units plus one leftover
// byte, and the leftover is dropped rather than read past the end.
TEST(DescribeVerdict, Code98ShowsUtf16TextBoundedByItsLength)
{
    // "禁止" then one odd byte: the odd byte is dropped, nothing is read past.
    EXPECT_EQ(DescribeVerdict(Reply(98, std::string("\x81\x79\x62\x6B\x41", 5))).text, L"禁止");
    // The text ends at the first zero unit.
    EXPECT_EQ(DescribeVerdict(Reply(98, std::string("A\0\0\0B\0", 6))).text, L"A");
    // A pair of surrogates is one character; a lone one is replaced.
    EXPECT_EQ(Utf16LeToWide(std::string("\x40\xD8\x00\xDC", 4)), L"\U00020000");
    EXPECT_EQ(Utf16LeToWide(std::string("\x00\xDC", 2)), L"\xFFFD");
    // An empty text still gets the usual caption.
    EXPECT_EQ(DescribeVerdict(Reply(98)).caption, L"用户注册");
}

// The question goes out only when an answer is given, and the captcha text is cut to at most 6
// UTF-8 bytes without splitting a character. "ABCDEFGH" gives "ABCDEF". "a验证码" is 1+3 bytes before
// 证 would make 7, so it gives "a验". "验证码" gives "验证" at exactly 6 bytes.
TEST(BuildRegisterRequest, FieldsQuestionOnlyWithAnswerAndCaptchaCutAtACharacter)
{
    RegisterFields fields = ValidFields();
    fields.question = L"您最喜爱的书是什么?";
    fields.referrer = L"老王";
    qnp::CReqRegister request = BuildRegisterRequest(fields, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(request.userName, "ab");
    EXPECT_EQ(request.password, "secret1");
    // The sex field is sent as 1 because ValidFields chooses male. The machine id is passed
    // through unchanged, and extra stays empty.
    EXPECT_EQ(request.sex, 1);
    EXPECT_EQ(request.question, "");
    EXPECT_EQ(request.realName, WideToUtf8(L"张三"));
    EXPECT_EQ(request.referrer, WideToUtf8(L"老王"));
    EXPECT_EQ(request.machineId, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(request.captchaId, 77u);
    EXPECT_EQ(request.extra, "");

    fields.answer = L"红楼梦";
    fields.captchaText = L"ABCDEFGH";
    request = BuildRegisterRequest(fields, "");
    EXPECT_EQ(request.question, WideToUtf8(L"您最喜爱的书是什么?"));
    EXPECT_EQ(request.answer, WideToUtf8(L"红楼梦"));
    EXPECT_EQ(request.captchaText, "ABCDEF");

    // "a" and three-byte characters: the cut at 6 bytes keeps whole ones.
    fields.captchaText = L"a验证码";
    EXPECT_EQ(BuildRegisterRequest(fields, "").captchaText, WideToUtf8(L"a验"));
    fields.captchaText = L"验证码";
    EXPECT_EQ(BuildRegisterRequest(fields, "").captchaText, WideToUtf8(L"验证"));

    // An answer without a chosen question sends an empty question.
    fields.question.clear();
    EXPECT_EQ(BuildRegisterRequest(fields, "").question, "");
    // Braces and hyphens are stripped and letter case is kept, so the 38-character GUID text
    // becomes 32 hex digits.
    EXPECT_EQ(MachineIdFromGuid(L"{0123ABCD-4567-89ab-CDEF-0123456789AB}"), "0123ABCD456789abCDEF0123456789AB");
}

// The parameters are positional: server address, then port, then the caller's window handle. A
// port of 0, a negative port, non-numeric text or a value above 65535 keeps the default. An empty
// address still replaces the default. A handle of 0 or non-numeric text leaves no caller, and a
// handle beyond 32 bits is kept whole.
TEST(RegisterCommandLine, ParametersAsTheStarterGivesThem)
{
    struct Case {
        const char* name;
        std::vector<std::wstring> parameters;
        std::string address;
        uint16_t port;
        uint64_t caller;
    };
    const std::vector<Case> cases = {
        {"none", {}, "10.0.0.1", 4000, 0},
        {"address", {L"lobby.example"}, "lobby.example", 4000, 0},
        {"empty address stays the address", {L"", L"47001", L"42"}, "", 47001, 42},
        {"port 0 keeps the default", {L"h", L"0"}, "h", 4000, 0},
        {"port -1 keeps the default", {L"h", L"-1"}, "h", 4000, 0},
        {"port x counts as absent", {L"h", L"x"}, "h", 4000, 0},
        {"port above 65535", {L"h", L"65536"}, "h", 4000, 0},
        {"handle 0 means no caller", {L"h", L"3300", L"0"}, "h", 3300, 0},
        {"handle x counts as absent", {L"h", L"3300", L"x1"}, "h", 3300, 0},
        {"whole 64-bit handle kept", {L"h", L"3300", L"5299989643266"}, "h", 3300, 5299989643266ull},
    };
    for (const Case& c : cases) {
        RegisterStartup startup;
        startup.serverAddress = "10.0.0.1";
        startup.serverPort = 4000;
        ApplyRegisterCommandLine(c.parameters, startup);
        EXPECT_EQ(startup.serverAddress, c.address) << c.name;
        EXPECT_EQ(startup.serverPort, c.port) << c.name;
        EXPECT_EQ(startup.callerWindow, c.caller) << c.name;
    }
}

}  // namespace
