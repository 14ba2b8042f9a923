#pragma once
// The rules for what a player may choose as account name and password, and
// for the other fields of a registration. One function per field, so the
// registration and the password change judge alike.
//
// Texts are UTF-8. Lengths count characters (code points). "Letters" are
// the ASCII letters, "digits" the ASCII digits, "CJK" the unified
// ideographs (U+3400..U+4DBF, U+4E00..U+9FFF). Text that is not valid UTF-8
// or holds a zero byte breaks every rule.

#include <string>

// 2 to 10 letters, digits or CJK, not digits only.
bool IsValidRegisterName(const std::string& name);
// 6 to 20 letters, digits, CJK or ASCII marks ("!" to "~" but letters and
// digits; no space); letters keep their case. The one rule of every
// password: the registration, the password change and the administration
// commands that set one.
bool IsValidRegisterPassword(const std::string& password);
// 5 to 50 ASCII characters: a local part of letters, digits and "._%+-",
// one "@", and a domain of at least two dot-separated labels of letters,
// digits and inner "-".
bool IsValidEmail(const std::string& email);
// An empty answer is fine (the question is then ignored). Otherwise the
// answer has 1 to 30 characters, the question 1 to 30, neither a control
// character.
bool IsValidSecurityAnswer(const std::string& question, const std::string& answer);
// 2 to 20 letters, CJK, "·" or inner single spaces.
bool IsValidRealName(const std::string& name);
// 15 digits, or 17 digits and a digit or "X".
bool IsValidIdCard(const std::string& number);
// 8 to 20 digits.
bool IsValidPhone(const std::string& phone);
