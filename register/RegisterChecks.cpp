/*
 * Turns the registration form's field values into messages and a request. ValidateFields runs the
 * local checks in a fixed order and returns the first failing code. DescribeCheck maps that code,
 * and DescribeVerdict maps the server's result, to a RegisterMessage built by Warning. Each
 * message carries its text, caption and buttons, the control to focus and whether a new captcha
 * follows. Once the checks pass, BuildRegisterRequest converts the fields to UTF-8 for the
 * request.
 */
#include "register/RegisterChecks.h"

#include "platform/core/copydata.h"

#include "util/format.h"
#include "util/textconv.h"

namespace {

const wchar_t* const CAPTION = L"用户注册";
// The caption of the verdicts about a field's content, as the form has
// always shown them.
const wchar_t* const FIELD_CAPTION = L"'用户注册";

bool LengthWithin(const std::wstring& text, size_t min, size_t max)
{
    const size_t length = Utf16Length(text);
    return length >= min && length <= max;
}

// Empty text counts as not all digits. In any case, a name reaches this check only after passing
// its length check.
bool AllDigits(const std::wstring& text)
{
    for (wchar_t c : text)
        if (c < L'0' || c > L'9')
            return false;
    return !text.empty();
}

// Text is selected only when a control gets the focus, whatever select says.
RegisterMessage Warning(const wchar_t* text, RegisterFocus focus = RegisterFocus::None, bool select = true,
                        const wchar_t* caption = CAPTION)
{
    RegisterMessage message;
    message.text = text;
    message.caption = caption;
    message.style = MB_OK | MB_ICONWARNING;
    message.focus = focus;
    message.select = focus != RegisterFocus::None && select;
    return message;
}

}  // namespace

// Any wchar_t at or above 0x10000 counts as a surrogate pair, so "a" followed by U+1F600 counts as
// 3 where wchar_t is 32 bits. With a 16-bit wchar_t, each surrogate is already its own element.
size_t Utf16Length(const std::wstring& text)
{
    size_t units = 0;
    for (wchar_t c : text)
        units += static_cast<uint32_t>(c) >= 0x10000 ? 2 : 1;
    return units;
}

// Each check returns at once, so only the first failure is reported. The phone must be 8 to 20
// units and must also fit its request field in UTF-8; 20 CJK characters are 20 units but 60 bytes.
int ValidateFields(const RegisterFields& fields)
{
    if (!LengthWithin(fields.userName, 2, 10))
        return CHECK_USER_NAME_LENGTH;
    if (AllDigits(fields.userName))
        return CHECK_USER_NAME_DIGITS;
    if (!LengthWithin(fields.password, 6, 20))
        return CHECK_PASSWORD_LENGTH;
    if (fields.repeatPassword != fields.password)
        return CHECK_REPEAT_DIFFERS;
    if (!LengthWithin(fields.email, 5, 50))
        return CHECK_EMAIL_LENGTH;
    if (!fields.female && !fields.male)
        return CHECK_NO_SEX;
    if (!LengthWithin(fields.idCard, 15, 18))
        return CHECK_ID_CARD_LENGTH;
    if (!LengthWithin(fields.realName, 2, 20))
        return CHECK_REAL_NAME_LENGTH;
    if (!fields.agreement)
        return CHECK_NO_AGREEMENT;
    if (fields.captchaText.empty())
        return CHECK_NO_CAPTCHA_TEXT;
    if (fields.captchaId == 0)
        return CHECK_NO_CAPTCHA;
    if (!LengthWithin(fields.phone, 8, 20) || WideToUtf8(fields.phone).size() > PHONE_FIELD_BYTES)
        return CHECK_PHONE_LENGTH;
    return CHECK_PASSED;
}

// CHECK_PASSED and unknown codes give an empty message.
RegisterMessage DescribeCheck(int check)
{
    switch (check) {
    case CHECK_USER_NAME_LENGTH:
        return Warning(L"您所输入的用户帐号不符合规则。", RegisterFocus::UserName);
    case CHECK_USER_NAME_DIGITS:
        return Warning(L"用户账号不允许纯数字。", RegisterFocus::UserName);
    case CHECK_PASSWORD_LENGTH:
        return Warning(L"您所输入的登录密码不符合规则。", RegisterFocus::Password);
    case CHECK_REPEAT_DIFFERS:
        return Warning(L"您两次输入的密码不相同。", RegisterFocus::RepeatPassword);
    case CHECK_EMAIL_LENGTH:
        return Warning(L"您所输入的电子邮件不符合规则。", RegisterFocus::Email);
    case CHECK_NO_SEX:
        return Warning(L"请选择您在游戏中的角色性别。");
    case CHECK_ID_CARD_LENGTH:
        return Warning(L"您所输入的身份证号码不符合规则。", RegisterFocus::IdCard);
    case CHECK_REAL_NAME_LENGTH:
        return Warning(L"您所输入的真实姓名长度不符合规则。", RegisterFocus::RealName);
    case CHECK_NO_AGREEMENT: {
        // A missing agreement asks Yes/No instead of warning, and the caller ticks the box on Yes.
        RegisterMessage message = Warning(L"您必须同意《用户服务协议》才能注册，是否同意？");
        message.style = MB_YESNO | MB_ICONQUESTION;
        return message;
    }
    case CHECK_NO_CAPTCHA_TEXT:
        return Warning(L"请输入验证码。", RegisterFocus::Captcha, false);
    // A zero captcha id means no picture was taken, so a fetch follows the message.
    case CHECK_NO_CAPTCHA: {
        RegisterMessage message = Warning(L"验证码获取失败，请稍后再试。");
        message.fetchCaptcha = true;
        return message;
    }
    case CHECK_PHONE_LENGTH:
        return Warning(L"您所输入的联系电话长度不符合规则。", RegisterFocus::Phone);
    default:
        return {};
    }
}

// Verdicts 0 to 9 use FIELD_CAPTION and the rest use the plain caption. A result with no case of
// its own, such as 5, shows its number through the default.
RegisterMessage DescribeVerdict(const qnp::CRespRegister& reply)
{
    switch (reply.result) {
    case 0: {
        RegisterMessage message = Warning(L"用户帐号注册成功！", RegisterFocus::None, false, FIELD_CAPTION);
        message.style = MB_OK | MB_ICONINFORMATION;
        message.registered = true;
        return message;
    }
    case 1:
        return Warning(L"您所输入的用户帐号已被他人注册，请修改。", RegisterFocus::UserName, true, FIELD_CAPTION);
    case 2:
        return Warning(L"您所输入的用户帐号中存在不允许注册的字符或纯数字，请修改。", RegisterFocus::UserName, true,
                       FIELD_CAPTION);
    case 3:
        return Warning(L"您所输入的登录密码中存在不允许的字符，请修改。", RegisterFocus::Password, true, FIELD_CAPTION);
    case 4:
        return Warning(L"您所输入的电子邮件不符合规范，请修改。", RegisterFocus::Email, true, FIELD_CAPTION);
    case 6:
        return Warning(L"您所输入的安全问题回答不符合规范，请修改。", RegisterFocus::Answer, true, FIELD_CAPTION);
    case 7:
        return Warning(L"您所输入的真实姓名不符合规范，请修改。", RegisterFocus::RealName, true, FIELD_CAPTION);
    case 8:
        return Warning(L"您所输入的身份证号码不符合规范，请修改。", RegisterFocus::IdCard, true, FIELD_CAPTION);
    case 9:
        return Warning(L"您所输入的联系电话不符合规范，请修改。", RegisterFocus::Phone, true, FIELD_CAPTION);
    case 10:
        return Warning(L"您所输入的推荐人账号不存在，请核对后重新输入。如无推荐人请留空。", RegisterFocus::Referrer);
    case 11:
        return Warning(L"数据库错误，请稍后再试。");
    case 12:
        return Warning(L"网络忙，请稍后再试。");
    case 13: {
        RegisterMessage message = Warning(L"验证码错误，请重新输入。", RegisterFocus::Captcha);
        message.fetchCaptcha = true;
        return message;
    }
    case 14:
        return Warning(L"您所输入的手机号已被注册。", RegisterFocus::Phone);
    // The text comes from the server's reply instead of the empty placeholder.
    case 98: {
        RegisterMessage message = Warning(L"");
        message.text = Utf16LeToWide(reply.text);
        return message;
    }
    case 99:
        return Warning(L"注册过程中发生未知的错误。");
    default: {
        RegisterMessage message = Warning(L"");
        message.text = FormatStringW(L"注册错误，errcode = %d", static_cast<int>(reply.result));
        return message;
    }
    }
}

// Braces and dashes are dropped and every other character is kept in order, so "{AB-12}" becomes
// "AB12".
std::string MachineIdFromGuid(const std::wstring& machineGuid)
{
    std::string id;
    for (char c : WideToUtf8(machineGuid))
        if (c != '{' && c != '}' && c != '-')
            id += c;
    return id;
}

// sex is 1 only for male, so female gives 0; ValidateFields has already required one of the two. A
// chosen question with an empty answer is sent empty.
qnp::CReqRegister BuildRegisterRequest(const RegisterFields& fields, const std::string& machineId)
{
    qnp::CReqRegister request;
    request.reserved = 0;
    request.userName = WideToUtf8(fields.userName);
    request.password = WideToUtf8(fields.password);
    request.email = WideToUtf8(fields.email);
    request.sex = fields.male ? 1 : 0;
    request.question = fields.answer.empty() ? std::string() : WideToUtf8(fields.question);
    request.answer = WideToUtf8(fields.answer);
    request.realName = WideToUtf8(fields.realName);
    request.idCard = WideToUtf8(fields.idCard);
    request.phone = WideToUtf8(fields.phone);
    request.referrer = WideToUtf8(fields.referrer);
    request.machineId = machineId;
    request.captchaId = fields.captchaId;
    request.captchaText = CutUtf8(WideToUtf8(fields.captchaText), CAPTCHA_TEXT_BYTES);
    return request;
}
