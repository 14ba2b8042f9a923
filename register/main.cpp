// Ravinor's entry: the application, the registration form, the run loop.
// SIGTERM and SIGINT close the form as its cancel button does, so the
// starter still hears that no account was made. The exit code is always 0.

#include "platform/core/messagebox.h"
#include "platform/core/qt_translation.h"
#include "platform/core/qtstrings.h"
#include "register/TFormMain.h"
#include "scene/FontFaces.h"
#include "util/textconv.h"

#include <QApplication>
#include <QPushButton>
#include <QSocketNotifier>

#include <csignal>
#include <exception>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// [0] read by the UI thread, [1] written by the signal handler.
int g_SignalPipe[2] = {-1, -1};

void OnCloseSignal(int)
{
    const char byte = 1;
    // Nothing else is safe in a handler; a full pipe already holds a request.
    [[maybe_unused]] const ssize_t written = ::write(g_SignalPipe[1], &byte, 1);
}

// Routes SIGTERM and SIGINT to closeForm on the event loop; false when the
// signals keep their default action.
bool WatchCloseSignals(QObject* parent, std::function<void()> closeForm)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_SignalPipe) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    auto* notifier = new QSocketNotifier(g_SignalPipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [closeForm = std::move(closeForm)] {
        char bytes[16];
        while (::read(g_SignalPipe[0], bytes, sizeof bytes) > 0) {
        }
        closeForm();
    });
    return true;
}

void ShowEscapedException(const std::wstring& text)
{
    MessageBox(nullptr, text, L"Ravinor", MB_OK | MB_ICONHAND);
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravinor"));
    InstallQtChineseTranslation(application);
    InstallFontSubstitutions();

    TFormMainOptions options;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        options.parameters.push_back(FromQString(arguments[i]));

    TFormMain* form = nullptr;
    WatchCloseSignals(&application, [&form] {
        if (form)
            form->btCancel->click();
    });
    try {
        auto mainForm = std::make_unique<TFormMain>(std::move(options));
        form = mainForm.get();
        mainForm->show();
        application.exec();
        form = nullptr;
    } catch (const std::exception& error) {
        form = nullptr;
        ShowEscapedException(Utf8ToWide(error.what()));
    } catch (...) {
        form = nullptr;
        ShowEscapedException(std::wstring());
    }
    return 0;
}
