// Start-up to the main window: Kavrel against a minimal Qt window, started
// the same way in turn, each round one of each (which goes first alternates).
// A start is timed from QProcess::start to the program's line "The main
// window is open", printed right after its main window's show(); both run
// under the same platform (offscreen unless QT_QPA_PLATFORM says
// otherwise) with a fresh home of their own, and inherit this program's
// processor affinity (run it under taskset -c N).
//
//   startup_bench [--rounds N] [--kavrel PATH] [--minimal PATH]
//
// Kavrel starts with no argument: no login file, no replay; its update
// connection is pointed at a closed port of this machine, so no server
// answers while it starts. Run it under a real X server (xvfb-run) for the
// figure that counts: offscreen, the minimal window draws nothing at all.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTcpServer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

const QByteArray ShownLine = "The main window is open";

// Milliseconds from start to the shown line; negative when it never came.
double TimeToWindow(const QString& program, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer elapsed;
    elapsed.start();
    process.start(program, {});
    QByteArray output;
    double shown = -1;
    while (elapsed.elapsed() < 60000) {
        if (!process.waitForReadyRead(60000))
            break;
        output += process.readAll();
        if (output.contains(ShownLine)) {
            shown = static_cast<double>(elapsed.nsecsElapsed()) / 1e6;
            break;
        }
    }
    process.kill();
    process.waitForFinished(10000);
    if (shown < 0)
        std::fprintf(stderr, "%s did not open its window:\n%s\n", qPrintable(program), output.constData());
    return shown;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QString folder = QCoreApplication::applicationDirPath();
    QString kavrel = folder + "/kavrel", minimal = folder + "/idle_minimal_window";
    int rounds = 11;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == "--rounds")
            rounds = std::max(1, arguments[i + 1].toInt());
        else if (arguments[i] == "--kavrel")
            kavrel = arguments[i + 1];
        else if (arguments[i] == "--minimal")
            minimal = arguments[i + 1];
    }

    QTemporaryDir home;
    // A port that was free a moment ago and is closed now: the update
    // connection is refused at once.
    quint16 closedPort = 0;
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        closedPort = server.serverPort();
    }
    const QString data = home.path() + "/data/quenlo/kavrelL";
    QDir().mkpath(data);
    QDir().mkpath(home.path() + "/config");
    std::ofstream(data.toStdString() + "/gameareas.json")
        << R"({"anonymous_host":"127.0.0.1","anonymous_port":)" << closedPort
        << R"(,"update_host":"127.0.0.1","update_port":)" << closedPort
        << R"(,"lobby_host":"127.0.0.1","lobby_port":)" << closedPort << R"(,"areas":[]})";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains("QT_QPA_PLATFORM"))
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    // OpenSSL's own defaults, as a user's session has them: this build
    // machine's environment names the whole certificate bundle, which the
    // connections would then read in full as they start.
    environment.remove("SSL_CERT_FILE");
    environment.remove("SSL_CERT_DIR");
    environment.insert("XDG_DATA_HOME", home.path() + "/data");
    environment.insert("XDG_CONFIG_HOME", home.path() + "/config");

    std::printf("load average at the start: %s\n", LoadAverage().c_str());
    // One start of each first, not counted: the files they read come into
    // the page cache.
    if (TimeToWindow(minimal, environment) < 0 || TimeToWindow(kavrel, environment) < 0)
        return 1;
    std::vector<double> kavrelTimes, minimalTimes, ratios;
    for (int round = 0; round < rounds; ++round) {
        double kavrelTime = 0, minimalTime = 0;
        if (round % 2) {
            kavrelTime = TimeToWindow(kavrel, environment);
            minimalTime = TimeToWindow(minimal, environment);
        } else {
            minimalTime = TimeToWindow(minimal, environment);
            kavrelTime = TimeToWindow(kavrel, environment);
        }
        if (kavrelTime < 0 || minimalTime < 0)
            return 1;
        kavrelTimes.push_back(kavrelTime);
        minimalTimes.push_back(minimalTime);
        ratios.push_back(kavrelTime / minimalTime);
    }
    std::printf("start-up to the main window, %d rounds (median, lowest - highest):\n", rounds);
    std::printf("  kavrel                 %8.1f ms (%.1f - %.1f)\n", Median(kavrelTimes),
                *std::min_element(kavrelTimes.begin(), kavrelTimes.end()),
                *std::max_element(kavrelTimes.begin(), kavrelTimes.end()));
    std::printf("  minimal Qt window      %8.1f ms (%.1f - %.1f)\n", Median(minimalTimes),
                *std::min_element(minimalTimes.begin(), minimalTimes.end()),
                *std::max_element(minimalTimes.begin(), minimalTimes.end()));
    std::printf("  kavrel / minimal       %8.2fx (%.2f - %.2f)\n", Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    std::printf("load average at the end: %s\n", LoadAverage().c_str());
    return 0;
}
