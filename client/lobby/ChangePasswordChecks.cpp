/*
 * Runs the change-password checks in a fixed order and returns the first that fails. CheckLength
 * runs the three length checks of one field and numbers them first, first + 1 and first + 2. The
 * old password therefore takes checks 1 to 3 and the new one 4 to 6. The equality check is 7 and
 * the repeat check 8. The repeat field gets no length check of its own: it only has to equal the
 * new password.
 */
#include "client/lobby/ChangePasswordChecks.h"

namespace {

using Field = ChangePasswordFailure::Field;

// Checks of one password field: empty, too short, too long. first: the
// number of the field's first check; label: how the texts name the field.
std::optional<ChangePasswordFailure> CheckLength(const QString& password, int first, const QString& label,
                                                 Field focus)
{
    if (password.isEmpty())
        return ChangePasswordFailure{first, label + QStringLiteral("不能为空。"), focus};
    // With PasswordMinLength 6, a 5-unit new password fails here as check 4 + 1 = 5.
    if (password.size() < PasswordMinLength)
        return ChangePasswordFailure{first + 1, label + QStringLiteral("输入过短，至少%1位。").arg(PasswordMinLength),
                                     focus};
    if (password.size() > PasswordMaxLength)
        return ChangePasswordFailure{first + 2, label + QStringLiteral("输入过长，至多%1位。").arg(PasswordMaxLength),
                                     focus};
    return std::nullopt;
}

}  // namespace

std::optional<ChangePasswordFailure> CheckChangePassword(const QString& oldPassword, const QString& newPassword,
                                                         const QString& repeatPassword)
{
    // QString::size() counts UTF-16 code units.
    if (auto failure = CheckLength(oldPassword, 1, QStringLiteral("当前登录密码"), Field::OldPassword))
        return failure;
    if (auto failure = CheckLength(newPassword, 4, QStringLiteral("新登录密码"), Field::NewPassword))
        return failure;
    // Reached only when both lengths pass; the comparison is exact, so passwords differing only in
    // letter case count as different.
    if (newPassword == oldPassword)
        return ChangePasswordFailure{7, QStringLiteral("新登录密码不能和当前登录密码相同。"), Field::NewPassword};
    // Runs last, so a mismatched repeat is reported only once the new password itself is
    // acceptable.
    if (repeatPassword != newPassword)
        return ChangePasswordFailure{8, QStringLiteral("重复密码和新登录密码不符。"), Field::RepeatPassword};
    return std::nullopt;
}
