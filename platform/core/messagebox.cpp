/*
 * Shows Win32-style message boxes with QMessageBox. All three public calls go through ShowBox,
 * which lets a closeNow check or an installed auto-answer settle the call first. Otherwise it
 * builds buttons from DescribeMessageBox's layout for the style, runs the box modally and maps the
 * clicked button back to its ID value. A timeout, or a closeNow check that turns true while the
 * box is open, ends the box with its own result. SetMessageBoxAutoAnswer replaces the box for
 * every later call until it is cleared.
 */
#include "platform/core/messagebox.h"

#include "platform/core/qtstrings.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <map>
#include <optional>

namespace {

MessageBoxAnswer& AutoAnswer()
{
    // An empty function object here means real boxes are shown.
    static MessageBoxAnswer answer;
    return answer;
}

QMessageBox::Icon QtIcon(MessageBoxIcon icon)
{
    switch (icon) {
    case MessageBoxIcon::Error:
        return QMessageBox::Critical;
    case MessageBoxIcon::Question:
        return QMessageBox::Question;
    case MessageBoxIcon::Warning:
        return QMessageBox::Warning;
    case MessageBoxIcon::Information:
        return QMessageBox::Information;
    case MessageBoxIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QAbstractButton* AddButton(QMessageBox& box, int resultId)
{
    static const std::map<int, QMessageBox::StandardButton> standardButtons = {
        {IDOK, QMessageBox::Ok},       {IDCANCEL, QMessageBox::Cancel}, {IDABORT, QMessageBox::Abort},
        {IDRETRY, QMessageBox::Retry}, {IDIGNORE, QMessageBox::Ignore}, {IDYES, QMessageBox::Yes},
        {IDNO, QMessageBox::No},
    };
    // The returned button is kept so ShowBox can map a click back to its ID.
    if (const auto standard = standardButtons.find(resultId); standard != standardButtons.end())
        return box.addButton(standard->second);
    // Qt has no standard buttons for the two of MB_CANCELTRYCONTINUE: the
    // texts of a Chinese system's box.
    return box.addButton(resultId == IDTRYAGAIN ? QStringLiteral("重试(&T)") : QStringLiteral("继续(&C)"),
                         QMessageBox::AcceptRole);
}

int ShowBox(QWidget* parent, const std::wstring& text, const std::wstring& caption, UINT style,
            std::optional<DWORD> timeout, const std::function<bool()>& closeNow = {})
{
    // When closeNow is already true, 0 is returned without showing anything.
    if (closeNow && closeNow())
        return 0;
    if (const MessageBoxAnswer& answer = AutoAnswer())
        return answer(MessageBoxRequest{text, caption, style, timeout.has_value(), timeout.value_or(0)});

    const MessageBoxLayout layout = DescribeMessageBox(style);
    // A style that yields no valid layout returns 0 without showing a box.
    if (!layout.m_Valid)
        return 0;

    // Ours to delete after the box has run, unless the parent went first: a
    // message handled in the box's nested loop may destroy the parent, which
    // takes its children with it.
    QPointer<QMessageBox> box = new QMessageBox(parent);
    box->setWindowTitle(ToQString(caption));
    box->setTextFormat(Qt::PlainText);
    box->setText(ToQString(text));
    box->setIcon(QtIcon(layout.m_Icon));
    std::map<QAbstractButton*, int> resultOf;
    for (const int resultId : layout.m_Buttons) {
        QAbstractButton* button = AddButton(*box, resultId);
        resultOf[button] = resultId;
        // qobject_cast gives null for a button that is not a QPushButton.
        if (resultId == layout.m_DefaultButton)
            box->setDefaultButton(qobject_cast<QPushButton*>(button));
        if (resultId == layout.m_EscapeButton)
            box->setEscapeButton(button);
    }

    bool timedOut = false;
    if (timeout) {
        QMessageBox* closing = box;
        // The delay is capped at USER_TIMER_MAXIMUM before the int cast. Because the box is the
        // timer's context, the callback cannot run once the box is gone.
        QTimer::singleShot(static_cast<int>(std::min<DWORD>(*timeout, USER_TIMER_MAXIMUM)), closing,
                           [closing, &timedOut] {
                               timedOut = true;
                               closing->done(0);
                           });
    }
    bool closedFromCode = false;
    if (closeNow) {
        // The polling timer is a child of the box, so it is deleted with it.
        auto* check = new QTimer(box);
        QMessageBox* closing = box;
        QObject::connect(check, &QTimer::timeout, closing, [closing, &closeNow, &closedFromCode] {
            // closedFromCode stops a second done() call if the check fires again before exec
            // returns.
            if (closedFromCode || !closeNow())
                return;
            closedFromCode = true;
            closing->done(0);
        });
        check->start(CloseCheckMs);
    }
    box->exec();

    // A null box means the parent was destroyed during exec, so the escape button's ID is
    // returned.
    if (!box)
        return layout.m_EscapeButton;
    if (closedFromCode) {
        delete box;
        return 0;
    }
    // clickedButton is read before the box is deleted.
    const auto pressed = resultOf.find(box->clickedButton());
    delete box;
    // A timeout reports IDTIMEOUT whatever clickedButton says.
    if (timedOut)
        return IDTIMEOUT;
    // Closing with Esc or the window's close control usually leaves no clicked button, and then
    // the escape ID is returned.
    return pressed != resultOf.end() ? pressed->second : layout.m_EscapeButton;
}

} // namespace

int MessageBox(QWidget* parent, const std::wstring& text, const std::wstring& caption, UINT style)
{
    return ShowBox(parent, text, caption, style, std::nullopt);
}

int MessageBoxTimeout(QWidget* parent, const std::wstring& text, const std::wstring& caption, UINT style,
                      DWORD milliseconds)
{
    return ShowBox(parent, text, caption, style, milliseconds);
}

int MessageBoxUntil(QWidget* parent, const std::wstring& text, const std::wstring& caption, UINT style,
                    DWORD milliseconds, const std::function<bool()>& closeNow)
{
    // Here 0 milliseconds means no timeout, whereas MessageBoxTimeout passes 0 on as a timeout
    // that fires at once.
    return ShowBox(parent, text, caption, style,
                   milliseconds ? std::optional<DWORD>(milliseconds) : std::nullopt, closeNow);
}

void SetMessageBoxAutoAnswer(MessageBoxAnswer answer)
{
    AutoAnswer() = std::move(answer);
}
