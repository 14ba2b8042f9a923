/*
 * Tests the Win32-style message box built on QMessageBox. DescribeMessageBox turns MB_ style bits
 * into buttons, a default button, an escape button and an icon. MessageBox, MessageBoxTimeout and
 * MessageBoxUntil show the box modally and return the Win32 id of the answer, IDTIMEOUT when time
 * runs out, or 0 when the condition ends the box. Because those calls block in the box's own event
 * loop, OnNextBox arms a timer that finds the visible box from inside that loop and presses or
 * reads it. SetMessageBoxAutoAnswer replaces every box until it is cleared with an empty function.
 */
#include "platform/core/messagebox.h"
#include "platform/core/qt_translation.h"
#include "platform/core/qtstrings.h"
#include "platform/core/win32.h"
#include "qt_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QTranslator>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

// Defined here so a case can show that the topmost bit has no effect on the layout.
constexpr UINT MB_TOPMOST = 0x00040000;

TEST(MessageBoxStyle, StyleBitsGiveButtonsDefaultEscapeAndIcon)
{
    struct Case {
        const char* name;
        UINT style;
        std::vector<int> buttons;
        int defaultButton;
        int escapeButton;
        MessageBoxIcon icon;
    };
    // Without a cancel button, Escape gives IDNO for yes/no and IDABORT for abort/retry/ignore.
    // MB_DEFBUTTON2 on a one-button box falls back to the first button, MB_ICONHAND shows as
    // Error, and icon bits 0x50 that match no icon show none.
    const Case cases[] = {
        {"plain OK", MB_OK, {IDOK}, IDOK, IDOK, MessageBoxIcon::None},
        {"yes/no question, second default", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO, IDNO,
         MessageBoxIcon::Question},
        {"yes/no/cancel warning", MB_YESNOCANCEL | MB_ICONWARNING, {IDYES, IDNO, IDCANCEL}, IDYES, IDCANCEL,
         MessageBoxIcon::Warning},
        {"OK/cancel information", MB_OKCANCEL | MB_ICONINFORMATION, {IDOK, IDCANCEL}, IDOK, IDCANCEL,
         MessageBoxIcon::Information},
        {"abort/retry/ignore error, third default", MB_ABORTRETRYIGNORE | MB_ICONHAND | MB_DEFBUTTON3,
         {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE, IDABORT, MessageBoxIcon::Error},
        {"retry/cancel", MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL, MessageBoxIcon::None},
        {"cancel/try again/continue", MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDCANCEL, IDCANCEL,
         MessageBoxIcon::None},
        {"default past the last button falls back to the first", MB_OK | MB_DEFBUTTON2, {IDOK}, IDOK, IDOK,
         MessageBoxIcon::None},
        {"icon bits that name no icon", MB_OK | 0x50, {IDOK}, IDOK, IDOK, MessageBoxIcon::None},
        {"modality and topmost bits are ignored", MB_YESNO | MB_ICONEXCLAMATION | MB_TOPMOST | 0x1000,
         {IDYES, IDNO}, IDYES, IDNO, MessageBoxIcon::Warning},
    };
    for (const Case& c : cases) {
        const MessageBoxLayout layout = DescribeMessageBox(c.style);
        EXPECT_TRUE(layout.m_Valid) << c.name;
        EXPECT_EQ(layout.m_Buttons, c.buttons) << c.name;
        EXPECT_EQ(layout.m_DefaultButton, c.defaultButton) << c.name;
        EXPECT_EQ(layout.m_EscapeButton, c.escapeButton) << c.name;
        EXPECT_EQ(layout.m_Icon, c.icon) << c.name;
    }
}

TEST(MessageBoxStyle, ButtonBitsOutsideTheWin32SetsAreRefused)
{
    // Button values 7, 8 and 15 are not Win32 button sets. MessageBox with such a style returns 0
    // without a box to answer.
    for (UINT type : {7u, 8u, 15u})
        EXPECT_FALSE(DescribeMessageBox(type | MB_ICONQUESTION).m_Valid) << type;
    EXPECT_EQ(MessageBox(nullptr, L"never shown", L"za", 7), 0);
}

// Acts on the next message box once it is on screen: polls from the event
// loop that the box's own exec runs. A box still open after two seconds is
// closed so that a failing test ends instead of hanging.
void OnNextBox(std::function<void(QMessageBox&)> act)
{
    // The timer is created without a parent and freed through deleteLater, either once a box is
    // found or after 400 ticks of 5 ms.
    auto* poll = new QTimer;
    // The count is shared so it lives with the timer's lambda rather than on the caller's stack.
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, waited, act = std::move(act)] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible()) {
                // Deletion is deferred, so the running lambda and its captured act stay alive
                // while act runs.
                poll->deleteLater();
                act(*box);
                return;
            }
        }
        if (++*waited > 400)
            poll->deleteLater();
    });
    poll->start(5);
}

// Finds buttons that have no standard role to look up, such as Continue, by their text; returns
// null when none matches.
QAbstractButton* ButtonWithText(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

TEST(MessageBox, PressedButtonGivesItsWin32Id)
{
    struct Case {
        const char* name;
        UINT style;
        std::function<QAbstractButton*(QMessageBox&)> press;
        int expected;
    };
    const Case cases[] = {
        {"No of a yes/no box", MB_YESNO, [](QMessageBox& box) { return box.button(QMessageBox::No); }, IDNO},
        {"Yes of a yes/no/cancel box", MB_YESNOCANCEL, [](QMessageBox& box) { return box.button(QMessageBox::Yes); },
         IDYES},
        {"OK of an OK/cancel box", MB_OKCANCEL, [](QMessageBox& box) { return box.button(QMessageBox::Ok); }, IDOK},
        {"Continue of a cancel/try again/continue box", MB_CANCELTRYCONTINUE,
         [](QMessageBox& box) { return ButtonWithText(box, QStringLiteral("继续(&C)")); }, IDCONTINUE},
    };
    for (const Case& c : cases) {
        // The case is captured by reference, which holds because MessageBox returns before the
        // loop moves on.
        OnNextBox([&c](QMessageBox& box) {
            if (QAbstractButton* button = c.press(box))
                button->click();
        });
        EXPECT_EQ(MessageBox(nullptr, L"text", L"caption", c.style), c.expected) << c.name;
    }
}

TEST(MessageBox, EscapeGivesTheCancellingId)
{
    // The escape answers match each layout's escape button in the table above.
    const std::pair<UINT, int> cases[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNO, IDNO}};
    for (const auto& [style, expected] : cases) {
        OnNextBox([](QMessageBox& box) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&box, &escape);
        });
        EXPECT_EQ(MessageBox(nullptr, L"text", L"caption", style), expected) << style;
    }
}

TEST(MessageBox, BoxShowsCaptionPlainTextIconAndDefaultButton)
{
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QPushButton* defaultButton = nullptr;
    QPushButton* noButton = nullptr;
    // Everything is read before the click closes the box.
    OnNextBox([&](QMessageBox& box) {
        title = box.windowTitle();
        text = box.text();
        format = box.textFormat();
        icon = box.icon();
        defaultButton = box.defaultButton();
        noButton = qobject_cast<QPushButton*>(box.button(QMessageBox::No));
        box.button(QMessageBox::Yes)->click();
    });

    // The markup must show literally, and MB_DEFBUTTON2 makes No the default button.
    const int result =
        MessageBox(nullptr, L"<b>认输</b>?", L"认输", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);

    EXPECT_EQ(result, IDYES);
    EXPECT_EQ(title, QString::fromUtf8("认输"));
    EXPECT_EQ(text, QString::fromUtf8("<b>认输</b>?"));
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(icon, QMessageBox::Question);
    EXPECT_EQ(defaultButton, noButton);
}

TEST(MessageBox, TimedBoxClosesItselfWith32000)
{
    // With nobody answering, the box closes itself after 30 ms with IDTIMEOUT. A button pressed
    // before a long time-out gives its own id.
    EXPECT_EQ(MessageBoxTimeout(nullptr, L"closes itself", L"za", MB_YESNO | MB_ICONQUESTION, 30), IDTIMEOUT);

    OnNextBox([](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
    EXPECT_EQ(MessageBoxTimeout(nullptr, L"answered first", L"za", MB_OK, 60000), IDOK);
}

TEST(MessageBox, BoxClosesWithZeroOnceItsConditionHoldsAndNotBefore)
{
    // Already true: no box shows at all.
    bool shown = false;
    // Sets shown if any message box is visible at a tick while MessageBoxUntil runs.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&shown] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            shown = shown || (qobject_cast<QMessageBox*>(widget) && widget->isVisible());
    });
    watch.start(5);
    EXPECT_EQ(MessageBoxUntil(nullptr, L"gone before", L"za", MB_OK, 0, [] { return true; }), 0);
    watch.stop();
    EXPECT_FALSE(shown);

    // Turns true while the box is open: closed with 0, no button, no time-out.
    QElapsedTimer open;
    open.start();
    // Builds a condition that turns true once ms milliseconds have passed since open started.
    const auto closeAfter = [&open](qint64 ms) { return [&open, ms] { return open.elapsed() >= ms; }; };
    EXPECT_EQ(MessageBoxUntil(nullptr, L"closed from code", L"za", MB_OK, 0, closeAfter(150)), 0);
    // The box did not close before its condition held.
    EXPECT_GE(open.elapsed(), 150);

    // A pressed button still answers while the condition does not hold.
    OnNextBox([](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
    EXPECT_EQ(MessageBoxUntil(nullptr, L"pressed", L"za", MB_OK, 0, [] { return false; }), IDOK);
}

TEST(MessageBox, PostedMessagesAreHandledWhileABoxIsOpen)
{
    // The message is posted before the box opens, and it is handled while the box's own event loop
    // runs.
    constexpr UINT WM_TEST = WM_USER + 3;
    bool handled = false;
    CScopedWindow window([&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        handled = handled || message == WM_TEST;
        return 0;
    });
    PostMessage(window.Get(), WM_TEST, 0, 0);

    MessageBoxTimeout(nullptr, L"nested loop", L"za", MB_OK, 30);

    EXPECT_TRUE(handled);
}

TEST(MessageBox, ParentDestroyedWhileTheBoxIsOpenEndsTheBox)
{
    constexpr UINT WM_DROP_PARENT = WM_USER + 4;
    // The parent is deleted from a window handler while the box is open. The OK/cancel box then
    // answers IDCANCEL rather than waiting for its 60 s time-out.
    auto* parent = new QWidget;
    CScopedWindow window([&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_DROP_PARENT)
            delete parent;
        return 0;
    });
    PostMessage(window.Get(), WM_DROP_PARENT, 0, 0);

    EXPECT_EQ(MessageBoxTimeout(parent, L"owner goes away", L"za", MB_OKCANCEL, 60000), IDCANCEL);
}

TEST(MessageBox, AutoAnswerReplacesTheBoxAndSeesTheRequest)
{
    std::vector<MessageBoxRequest> requests;
    // The hook gets each request and here answers IDYES whatever the style, even for a box with
    // only OK.
    SetMessageBoxAutoAnswer([&](const MessageBoxRequest& request) {
        requests.push_back(request);
        return IDYES;
    });
    const int timed = MessageBoxTimeout(nullptr, L"是否退出?", L"退出", MB_YESNO | MB_ICONQUESTION, 10000);
    const int plain = MessageBox(nullptr, L"网络初始化失败!", L"za", MB_ICONHAND);
    // Clearing the hook with an empty function brings real boxes back, as the 1 ms box timing out
    // shows.
    SetMessageBoxAutoAnswer({});

    EXPECT_EQ(timed, IDYES);
    EXPECT_EQ(plain, IDYES);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].m_Text, L"是否退出?");
    EXPECT_EQ(requests[0].m_Caption, L"退出");
    EXPECT_EQ(requests[0].m_Style, MB_YESNO | MB_ICONQUESTION);
    EXPECT_TRUE(requests[0].m_HasTimeout);
    EXPECT_EQ(requests[0].m_Timeout, 10000u);
    EXPECT_FALSE(requests[1].m_HasTimeout);
    EXPECT_EQ(MessageBoxTimeout(nullptr, L"shown again", L"za", MB_OK, 1), IDTIMEOUT);
}

// With Qt's Chinese standard texts installed, as both programs do at start,
// the buttons of a box and of an input box read as on a Chinese system.
TEST(MessageBox, StandardButtonsReadInChinese)
{
    ASSERT_TRUE(InstallQtChineseTranslation(*QCoreApplication::instance()));
    struct Case {
        UINT style;
        QStringList texts;
    };
    const Case cases[] = {
        {MB_OK, {"确定"}},
        {MB_OKCANCEL, {"确定", "取消"}},
        {MB_YESNO, {"是(&Y)", "否(&N)"}},
        {MB_CANCELTRYCONTINUE, {"取消", "重试(&T)", "继续(&C)"}},
    };
    for (const Case& c : cases) {
        QStringList seen;
        OnNextBox([&seen](QMessageBox& box) {
            for (QAbstractButton* button : box.buttons())
                seen.push_back(button->text());
            box.reject();
        });
        MessageBox(nullptr, L"text", L"caption", c.style);
        QStringList expected = c.texts;
        // Both lists are sorted, so only the set of texts counts, not the order of the buttons.
        seen.sort();
        expected.sort();
        EXPECT_EQ(seen, expected) << c.style;
    }

    // A plain QInputDialog checks that the same translation reaches Qt's other standard buttons.
    QInputDialog input;
    input.show();
    QStringList inputTexts;
    for (QAbstractButton* button : input.findChild<QDialogButtonBox*>()->buttons())
        inputTexts.push_back(button->text());
    inputTexts.sort();
    EXPECT_EQ(inputTexts, (QStringList{"取消", "确定"}));
    input.hide();

    // Every translator that is a child of the application is removed and deleted, so later tests
    // see Qt's untranslated texts again.
    for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

} // namespace
