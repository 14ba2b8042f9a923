// The program as it is started: offscreen, it opens its window and ends with
// exit code 0 when asked to stop with SIGTERM.

#include "main_window_fixture.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

TEST(KavrelProgram, StartsOffscreenAndExitsWithZeroOnSigterm)
{
    EnsureApplication();
    TempHome home;
    QProcess kavrel;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_DATA_HOME", QString::fromStdString(home.root() + "/data"));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(home.root() + "/config"));
    kavrel.setProcessEnvironment(environment);
    // Standard error is merged into the output read below, so the ready line is found on either
    // stream.
    kavrel.setProcessChannelMode(QProcess::MergedChannels);
    kavrel.start(QString::fromUtf8(TESSORAN_BIN_DIR "/kavrel"), {});
    ASSERT_TRUE(kavrel.waitForStarted(30000));

    QByteArray output;
    // Output can arrive in pieces, so reading goes on until the ready line has been gathered; each
    // wait is bounded, and on failure the output so far is shown.
    while (!output.contains("The main window is open")) {
        ASSERT_TRUE(kavrel.waitForReadyRead(30000)) << output.toStdString();
        output += kavrel.readAll();
    }
    EXPECT_TRUE(std::filesystem::is_directory(home.dataFolder() + "kavrelL"));

    ASSERT_EQ(::kill(static_cast<pid_t>(kavrel.processId()), SIGTERM), 0);
    ASSERT_TRUE(kavrel.waitForFinished(30000));
    // A normal exit with code 0 means the program caught SIGTERM and shut down, rather than being
    // killed by it.
    EXPECT_EQ(kavrel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kavrel.exitCode(), 0);
}
