// Start-up as a user sees it: Kavrel against a minimal Qt window, started
// the same way in turn, each round one of each (which goes first alternates).
// A start is timed from the moment the program is started to the first
// pixels of its window (the first top-level window it maps) on an X server
// of this benchmark's own: the server's
// DAMAGE extension reports every drawing into the window. Two times are
// taken: the first drawing at all, and the moment nine tenths of the
// window's pixels have been drawn at least once (its first picture; a
// dialog the program opens over it keeps the rest from being drawn). The X server runs
// pinned to one processor (--xvfb-cpu, default 6) and the programs to
// another (--cpu, default 7), both with a fresh home of their own.
//
//   startup_bench [--rounds N] [--kavrel PATH] [--minimal PATH]
//                 [--xvfb-cpu N] [--cpu N] [--shots DIR]
//
// --shots DIR writes the window's pixels as they are at its first drawing
// (read back at once) of each program's last start to DIR/kavrel.png and
// DIR/minimal.png, to look at what a user sees first.
//
// Kavrel starts with no argument: no login file, no replay; its update
// connection is pointed at a closed port of this machine, so no server
// answers while it starts.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int TimeoutMs = 60000;
constexpr int ScreenWidth = 1920, ScreenHeight = 1080;

struct CStartTimes {
    double m_FirstPixels = -1; // ms from the start to the first drawing into the window
    double m_WholeWindow = -1; // ms to the moment nine tenths of its pixels were drawn
    double m_Created = -1;     // ms to the creation of the window
    double m_Mapped = -1;      // ms to its mapping
    double m_FirstPixelsProcessor = -1; // ms of processor time the program had used at its first pixels
};

// Processor time a running process has used so far, all its threads, in ms.
double ProcessorMs(qint64 pid)
{
    double total = 0;
    const QString tasks = QString("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream in((tasks + "/" + task + "/schedstat").toStdString());
        double ns = 0;
        if (in >> ns)
            total += ns / 1e6;
    }
    return total;
}

// A top-level window of the program being timed: its size, and which of its
// pixels were drawn so far.
struct CWatchedWindow {
    int m_Width = 0, m_Height = 0;
    double m_CreatedAt = 0; // ms from the start
    bool m_Mapped = false;
    std::vector<uint8_t> m_Drawn;
    long m_DrawnCount = 0;
};

void PinTo(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof(set), &set);
}

// The X server of this benchmark and the connection that watches it.
class CWatcher {
public:
    ~CWatcher()
    {
        if (m_Connection)
            xcb_disconnect(m_Connection);
        if (m_Server.state() != QProcess::NotRunning) {
            m_Server.kill();
            m_Server.waitForFinished(5000);
        }
    }

    bool Start(int cpu)
    {
        m_Display = 90;
        while (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(m_Display)) && m_Display < 1000)
            ++m_Display;
        m_Server.setChildProcessModifier([cpu] { PinTo(cpu); });
        m_Server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_Server.start("Xvfb", {QString(":%1").arg(m_Display), "-screen", "0",
                                QString("%1x%2x24").arg(ScreenWidth).arg(ScreenHeight), "-nolisten", "tcp"});
        if (!m_Server.waitForStarted(10000))
            return false;
        const std::string name = ":" + std::to_string(m_Display);
        for (int attempt = 0; attempt < 200; ++attempt) {
            QThread::msleep(25);
            m_Connection = xcb_connect(name.c_str(), nullptr);
            if (!xcb_connection_has_error(m_Connection))
                break;
            xcb_disconnect(m_Connection);
            m_Connection = nullptr;
        }
        if (!m_Connection)
            return false;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_Connection, &xcb_damage_id);
        if (!damage || !damage->present)
            return false;
        m_DamageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(m_Connection, xcb_damage_query_version(m_Connection, 1, 1), nullptr));
        m_Root = xcb_setup_roots_iterator(xcb_get_setup(m_Connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_Connection, m_Root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_Connection);
        return true;
    }

    QString DisplayName() const { return QString(":%1").arg(m_Display); }

    // Starts program with arguments and times it; with shot not empty, saves the window's
    // pixels read back at its first drawing there.
    CStartTimes Time(QProcess& process, const QString& program, const QStringList& arguments, const QString& shot)
    {
        // Events of the program timed before (a window it made as it was
        // stopped) are not this one's.
        free(xcb_get_input_focus_reply(m_Connection, xcb_get_input_focus(m_Connection), nullptr));
        while (xcb_generic_event_t* old = xcb_poll_for_event(m_Connection))
            free(old);
        m_Windows.clear();
        m_MainWindow = 0;
        CStartTimes times;
        QElapsedTimer elapsed;
        elapsed.start();
        process.start(program, arguments);
        pollfd descriptor{xcb_get_file_descriptor(m_Connection), POLLIN, 0};
        while (times.m_WholeWindow < 0 && elapsed.elapsed() < TimeoutMs) {
            xcb_generic_event_t* event = xcb_poll_for_event(m_Connection);
            if (!event) {
                if (xcb_connection_has_error(m_Connection))
                    break;
                poll(&descriptor, 1, 100);
                continue;
            }
            const double now = static_cast<double>(elapsed.nsecsElapsed()) / 1e6;
            const bool hadPixels = times.m_FirstPixels >= 0;
            Handle(event, now, times, shot);
            if (!hadPixels && times.m_FirstPixels >= 0)
                times.m_FirstPixelsProcessor = ProcessorMs(process.processId());
            free(event);
        }
        return times;
    }

private:
    void Handle(const xcb_generic_event_t* event, double now, CStartTimes& times, const QString& shot)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            if (created->parent != m_Root)
                return;
            CWatchedWindow& window = m_Windows[created->window];
            window.m_CreatedAt = now;
            window.m_Width = created->width;
            window.m_Height = created->height;
            // Drawing into the window or any window inside it is reported,
            // a rectangle at a time.
            xcb_damage_create(m_Connection, xcb_generate_id(m_Connection), created->window,
                              XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
            xcb_flush(m_Connection);
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            auto* configured = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            auto found = m_Windows.find(configured->window);
            if (found != m_Windows.end() && !found->second.m_Mapped) {
                found->second.m_Width = configured->width;
                found->second.m_Height = configured->height;
            }
        } else if (type == XCB_MAP_NOTIFY) {
            auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            auto found = m_Windows.find(mapped->window);
            // The program's window is the first it maps; a dialog it opens
            // over it later does not count.
            if (found != m_Windows.end() && !m_MainWindow) {
                times.m_Created = found->second.m_CreatedAt;
                times.m_Mapped = now;
                m_MainWindow = mapped->window;
                found->second.m_Mapped = true;
                found->second.m_Drawn.assign(size_t(found->second.m_Width) * found->second.m_Height, 0);
            }
        } else if (type == m_DamageEvent) {
            auto* damage = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
            auto found = m_Windows.find(damage->drawable);
            if (damage->drawable != m_MainWindow || found == m_Windows.end())
                return;
            CWatchedWindow& window = found->second;
            if (times.m_FirstPixels < 0) {
                times.m_FirstPixels = now;
                if (!shot.isEmpty())
                    Save(damage->drawable, window, shot);
            }
            const int left = std::max<int>(0, damage->area.x), top = std::max<int>(0, damage->area.y);
            const int right = std::min<int>(window.m_Width, damage->area.x + damage->area.width);
            const int bottom = std::min<int>(window.m_Height, damage->area.y + damage->area.height);
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x) {
                    uint8_t& drawn = window.m_Drawn[size_t(y) * window.m_Width + x];
                    window.m_DrawnCount += !drawn;
                    drawn = 1;
                }
            if (window.m_DrawnCount * 10 >= long(window.m_Drawn.size()) * 9)
                times.m_WholeWindow = now;
        }
    }

    void Save(xcb_window_t window, const CWatchedWindow& watched, const QString& path)
    {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            m_Connection,
            xcb_get_image(m_Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(watched.m_Width),
                          uint16_t(watched.m_Height), ~0u),
            nullptr);
        if (!reply)
            return;
        // A 24-bit server hands out 32 bits a pixel, blue first.
        if (xcb_get_image_data_length(reply) == watched.m_Width * watched.m_Height * 4) {
            QImage image(xcb_get_image_data(reply), watched.m_Width, watched.m_Height, watched.m_Width * 4,
                         QImage::Format_RGB32);
            image.save(path);
        }
        free(reply);
    }

    QProcess m_Server;
    int m_Display = 0;
    xcb_connection_t* m_Connection = nullptr;
    xcb_window_t m_Root = 0;
    uint8_t m_DamageEvent = 0;
    std::map<xcb_window_t, CWatchedWindow> m_Windows;
    xcb_window_t m_MainWindow = 0;
};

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

void PrintFigures(const char* what, const std::vector<double>& kavrel, const std::vector<double>& minimal)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < kavrel.size(); ++i)
        ratios.push_back(kavrel[i] / minimal[i]);
    auto [kavrelLow, kavrelHigh] = std::minmax_element(kavrel.begin(), kavrel.end());
    auto [minimalLow, minimalHigh] = std::minmax_element(minimal.begin(), minimal.end());
    auto [ratioLow, ratioHigh] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("%s, %zu rounds (median, lowest - highest):\n", what, kavrel.size());
    std::printf("  kavrel                 %8.1f ms (%.1f - %.1f)\n", Median(kavrel), *kavrelLow, *kavrelHigh);
    std::printf("  minimal Qt window      %8.1f ms (%.1f - %.1f)\n", Median(minimal), *minimalLow, *minimalHigh);
    std::printf("  kavrel / minimal       %8.2fx (%.2f - %.2f)\n", Median(ratios), *ratioLow, *ratioHigh);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QString folder = QCoreApplication::applicationDirPath();
    QString kavrel = folder + "/kavrel", minimal = folder + "/idle_minimal_window", shots;
    int rounds = 11, xvfbCpu = 6, cpu = 7;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == "--rounds")
            rounds = std::max(1, arguments[i + 1].toInt());
        else if (arguments[i] == "--kavrel")
            kavrel = arguments[i + 1];
        else if (arguments[i] == "--minimal")
            minimal = arguments[i + 1];
        else if (arguments[i] == "--xvfb-cpu")
            xvfbCpu = arguments[i + 1].toInt();
        else if (arguments[i] == "--cpu")
            cpu = arguments[i + 1].toInt();
        else if (arguments[i] == "--shots")
            shots = arguments[i + 1];
    }

    CWatcher watcher;
    if (!watcher.Start(xvfbCpu)) {
        std::fprintf(stderr, "the X server did not start or has no DAMAGE extension\n");
        return 1;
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
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", watcher.DisplayName());
    // OpenSSL's own defaults, as a user's session has them: this build
    // machine's environment names the whole certificate bundle, which the
    // connections would then read in full as they start.
    environment.remove("SSL_CERT_FILE");
    environment.remove("SSL_CERT_DIR");
    environment.insert("XDG_DATA_HOME", home.path() + "/data");
    environment.insert("XDG_CONFIG_HOME", home.path() + "/config");

    auto timeStart = [&](const QString& program, const QString& shot) {
        // The minimal window maximised, as Kavrel shows itself: the same area to
        // draw. This X server has no window manager to carry out a request to
        // maximise, so the window is also given the screen's whole area
        // (Qt's -geometry option, applied to the first window it shows).
        const QStringList programArguments =
            program == minimal ? QStringList{QStringLiteral("--maximized"), QStringLiteral("-geometry"),
                                             QStringLiteral("%1x%2+0+0").arg(ScreenWidth).arg(ScreenHeight)}
                               : QStringList{};
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setChildProcessModifier([cpu] { PinTo(cpu); });
        const CStartTimes times = watcher.Time(process, program, programArguments, shot);
        process.kill();
        process.waitForFinished(10000);
        if (times.m_WholeWindow < 0)
            std::fprintf(stderr, "%s did not draw its window\n", qPrintable(program));
        return times;
    };

    std::printf("load average at the start: %s\n", LoadAverage().c_str());
    // One start of each first, not counted: the files they read come into
    // the page cache.
    if (timeStart(minimal, {}).m_WholeWindow < 0 || timeStart(kavrel, {}).m_WholeWindow < 0)
        return 1;
    std::vector<double> kavrelFirst, minimalFirst, kavrelWhole, minimalWhole, kavrelProcessor, minimalProcessor;
    std::vector<double> kavrelCreated, minimalCreated, kavrelMapped, minimalMapped;
    for (int round = 0; round < rounds; ++round) {
        const bool last = round + 1 == rounds && !shots.isEmpty();
        CStartTimes kavrelTimes, minimalTimes;
        if (round % 2) {
            kavrelTimes = timeStart(kavrel, last ? shots + "/kavrel.png" : QString());
            minimalTimes = timeStart(minimal, last ? shots + "/minimal.png" : QString());
        } else {
            minimalTimes = timeStart(minimal, last ? shots + "/minimal.png" : QString());
            kavrelTimes = timeStart(kavrel, last ? shots + "/kavrel.png" : QString());
        }
        if (kavrelTimes.m_WholeWindow < 0 || minimalTimes.m_WholeWindow < 0)
            return 1;
        kavrelFirst.push_back(kavrelTimes.m_FirstPixels);
        minimalFirst.push_back(minimalTimes.m_FirstPixels);
        kavrelWhole.push_back(kavrelTimes.m_WholeWindow);
        minimalWhole.push_back(minimalTimes.m_WholeWindow);
        kavrelProcessor.push_back(kavrelTimes.m_FirstPixelsProcessor);
        minimalProcessor.push_back(minimalTimes.m_FirstPixelsProcessor);
        kavrelCreated.push_back(kavrelTimes.m_Created);
        minimalCreated.push_back(minimalTimes.m_Created);
        kavrelMapped.push_back(kavrelTimes.m_Mapped);
        minimalMapped.push_back(minimalTimes.m_Mapped);
    }
    PrintFigures("start to the window's first pixels", kavrelFirst, minimalFirst);
    PrintFigures("start to nine tenths of the window drawn", kavrelWhole, minimalWhole);
    // Where the time to the first pixels went, and how much of it was the
    // program's own work (what a busier machine does not change).
    PrintFigures("start to the window's creation", kavrelCreated, minimalCreated);
    PrintFigures("start to the window's mapping", kavrelMapped, minimalMapped);
    PrintFigures("processor time to the first pixels", kavrelProcessor, minimalProcessor);
    std::printf("load average at the end: %s\n", LoadAverage().c_str());
    return 0;
}
