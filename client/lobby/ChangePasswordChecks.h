#pragma once
// The checks of the change-password dialog, in the order it runs them: the
// first that fails names its text and the field that gets the focus. Lengths
// count UTF-16 code units; texts are compared exactly (letter case counts).
// The passwords are secrets: the failure texts never contain them.

#include <QString>

#include <optional>

struct ChangePasswordFailure {
    enum class Field { OldPassword, NewPassword, RepeatPassword };
    int m_Check = 0;  // 1..8, the order of the checks
    QString m_Text;
    Field m_Focus = Field::OldPassword;
};

inline constexpr int PasswordMinLength = 6;
inline constexpr int PasswordMaxLength = 20;

// Nothing when all checks pass.
std::optional<ChangePasswordFailure> CheckChangePassword(const QString& oldPassword, const QString& newPassword,
                                                         const QString& repeatPassword);
