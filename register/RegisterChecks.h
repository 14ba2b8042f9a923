#pragma once
// The registration form's judgement, apart from its widgets: the local field
// checks run when the player presses the register button, what each check's
// failure shows, the server's verdicts and what each shows, and the request
// built from the fields.
//
// Lengths are counted in UTF-16 units, as the edits' length limits count.

#include <cstdint>
#include <string>

#include "platform/core/messagebox_style.h"
#include "qnp/messages_register.h"

// The form's fields as the checks and the request read them.
struct RegisterFields {
    std::wstring userName;
    std::wstring password;
    std::wstring repeatPassword;
    std::wstring email;
    bool female = false;
    bool male = false;
    std::wstring idCard;
    std::wstring realName;
    bool agreement = true;
    std::wstring captchaText;
    uint32_t captchaId = 0;
    std::wstring phone;
    std::wstring question;  // the chosen item's text; empty when none is chosen
    std::wstring answer;
    std::wstring referrer;
};

// The control a message sends the player back to.
enum class RegisterFocus { None, UserName, Password, RepeatPassword, Email, IdCard, RealName, Captcha, Phone,
                           Answer, Referrer };

// The check codes of ValidateFields.
enum RegisterCheck {
    CHECK_PASSED = 0,
    CHECK_USER_NAME_LENGTH = 1,
    CHECK_PASSWORD_LENGTH = 2,
    CHECK_REPEAT_DIFFERS = 3,
    CHECK_EMAIL_LENGTH = 4,
    CHECK_NO_SEX = 5,
    CHECK_ID_CARD_LENGTH = 6,
    CHECK_REAL_NAME_LENGTH = 7,
    CHECK_NO_AGREEMENT = 8,
    CHECK_NO_CAPTCHA_TEXT = 9,
    CHECK_NO_CAPTCHA = 10,
    CHECK_USER_NAME_DIGITS = 11,
    CHECK_PHONE_LENGTH = 12,
};

// The longest phone the request's field holds, in UTF-8 bytes.
constexpr size_t PHONE_FIELD_BYTES = qnp::CReqRegister::MAX_PHONE;
// Bytes of the captcha text that are sent.
constexpr size_t CAPTCHA_TEXT_BYTES = 6;

// The first failing check in order 1, 11, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12;
// CHECK_PASSED when none fails. A phone longer than its field in UTF-8
// fails check 12 as well.
int ValidateFields(const RegisterFields& fields);

struct RegisterMessage {
    std::wstring text;
    std::wstring caption;
    UINT style = 0;  // buttons and icon
    RegisterFocus focus = RegisterFocus::None;
    bool select = false;          // the focused control's text is selected
    bool fetchCaptcha = false;    // a new captcha is fetched afterwards
    bool registered = false;      // verdict 0: the account is made
};

// What a failed check shows (CHECK_NO_AGREEMENT asks Yes/No).
RegisterMessage DescribeCheck(int check);
// What the server's verdict shows. Verdict 98 shows the reply's text, read
// as UTF-16LE bounded by its length (Utf16LeToWide).
RegisterMessage DescribeVerdict(const qnp::CRespRegister& reply);

// The UTF-16 units of text.
size_t Utf16Length(const std::wstring& text);
// machineGuid without its braces and dashes.
std::string MachineIdFromGuid(const std::wstring& machineGuid);

// The request of a registration that passed the checks. The question is
// sent only with an answer; the captcha text is cut to CAPTCHA_TEXT_BYTES.
qnp::CReqRegister BuildRegisterRequest(const RegisterFields& fields, const std::string& machineId);
