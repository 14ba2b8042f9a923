// Kavrel's main window (the real one, as kavrel builds it, with its frame
// pump and clocks) held in one state of a running table, for idle_bench.sh
// to sample beside the minimal window:
//
//   clock       a seated player's own turn in the middle of a hand: only the
//               turn clock moves (its bar every frame, its seconds every second)
//   own-turn    a single game's own turn in the middle of a hand (no room
//               table): the clock shows a still "60" and nothing moves
//   cards       deals shown one after another: cards fly all the time
//   still       the same hand with the clock stopped (for a pointer moved
//               over the table from outside)
//   after-hand  a hand's turn was set and the game ended: the lobby after a hand
//   fresh       no hand ever: the lobby as it starts
//   first-deal  the first deal of the session, then a second one; no sampling
//
// It prints "@INFO: The main window is open" once the state is set, and at
// the end of --seconds the frames drawn per second over the last --measure
// seconds; first-deal prints each deal's frame count, its longest frame
// (frame and render callbacks, in the UI thread's processor time, so that a
// busy machine's other processes do not count) and the frames over 25 ms,
// and the longest gap between the starts of two frames while it dealt (on
// the clock on the wall: what a user sees as a stall) and the gaps over 25
// ms. cards prints the same gaps over every deal of the --measure seconds:
// their median, 99th percentile and longest, and how many were over 25 ms;
// and how many deals began in those seconds and how many of them had a gap
// over 25 ms.
//
//   idle_hand_window STATE [--seconds N] [--measure N] [--program-folder DIR]
//                          [--snapshot FILE]
//
// With IDLE_WHOLE_FRAMES set in the environment every frame is drawn whole.
// --snapshot: at the end, the table as the window system shows it (read back
// from the screen, so with an X server what the uploads left there) is saved
// to FILE, and the pixels where it differs from the engine's whole last
// frame are counted: a rectangle left stale by a partial upload shows there.

#include "client/kavrel/TFormMainFrame.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/ITableServices.h"
#include "platform/core/qtstrings.h"
#include "platform/hge/engineextras.h"
#include "platform/hge/enginewindow.h"
#include "platform/hge/hge.h"
#include "rules/card_codes.h"
#include "scene/CHgeData.h"
#include "scene/FontFaces.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t CardCode(int suit, int rank)
{
    return static_cast<uint8_t>(suit * 13 + rank + 1);
}

// The middle of a hand: 20 own cards, the others' backs, a play on the table.
void SetMidHand(CClientData& data)
{
    data.m_GameState = 2;
    data.m_Hands = {};
    data.m_Selected = {};
    data.m_Played = {};
    data.m_PrevPlayed = {};
    for (int slot = 0; slot < 20; ++slot)
        data.m_Hands[0][slot] = CardCode(slot % 4, 12 - slot / 2);
    const int others[] = {0, 17, 19, 15};
    for (int seat = 1; seat < 4; ++seat)
        std::fill_n(data.m_Hands[seat].begin(), others[seat], kHiddenCard);
    data.m_Played[2][0] = CardCode(1, 8);
    data.m_Played[2][1] = CardCode(3, 8);
}

// A deal of all 108 cards, none face up.
void SetDeal(CClientData& data)
{
    data.m_StartPai = {};
    for (int card = 0; card < 108; ++card)
        data.m_StartPai.cards[card] = CardCode(card % 4, (card / 4) % 13);
}

// The UI thread's processor time in milliseconds: what a frame costs,
// without the time other processes of a busy machine held the processor.
double ThreadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double WallMilliseconds()
{
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// Times every engine frame: from the frame callback's start to the render
// callback's end, in the UI thread's processor time; and, while dealing
// holds, the gaps from one frame's start to the next one's on the wall clock
// (a deal's last frames fly its last cards after it is done, so a gap counts
// when the frame it starts from was drawn while dealing).
struct CFrameTimes {
    std::vector<double> m_Milliseconds;
    std::vector<double> m_Gaps;
    // The UI thread's processor time in each gap over 25 ms, and the gap.
    std::vector<std::pair<double, double>> m_LongGaps;
    std::function<bool()> m_Dealing;
    double m_Start = 0;
    double m_LastStart = 0;
    double m_LastThreadStart = 0;
    bool m_LastDealing = false;
    // Deals begun (a frame drawn while dealing after one that was not) and
    // how many of them had a gap over 25 ms.
    int m_Deals = 0;
    int m_DealsWithLongGaps = 0;
    bool m_DealHasLongGap = false;

    void Install(HGE* engine)
    {
        hgeCallback frame = engine->System_GetState(HGE_FRAMEFUNC);
        hgeCallback render = engine->System_GetState(HGE_RENDERFUNC);
        engine->System_SetState(HGE_FRAMEFUNC, [this, frame] {
            m_Start = ThreadMilliseconds();
            const double wall = WallMilliseconds();
            if (m_LastDealing) {
                m_Gaps.push_back(wall - m_LastStart);
                if (wall - m_LastStart > 25) {
                    m_LongGaps.emplace_back(wall - m_LastStart, m_Start - m_LastThreadStart);
                    if (!m_DealHasLongGap)
                        ++m_DealsWithLongGaps;
                    m_DealHasLongGap = true;
                }
            }
            m_LastStart = wall;
            m_LastThreadStart = m_Start;
            const bool dealing = m_Dealing && m_Dealing();
            if (dealing && !m_LastDealing) {
                ++m_Deals;
                m_DealHasLongGap = false;
            }
            m_LastDealing = dealing;
            return frame();
        });
        engine->System_SetState(HGE_RENDERFUNC, [this, render] {
            const bool result = render ? render() : false;
            m_Milliseconds.push_back(ThreadMilliseconds() - m_Start);
            return result;
        });
    }
};

// Gaps over 25 ms, their count, and the median, 99th percentile and longest.
void PrintGaps(const char* name, std::vector<double> gaps)
{
    if (gaps.empty()) {
        std::printf("%s: no gaps\n", name);
        return;
    }
    std::sort(gaps.begin(), gaps.end());
    const auto at = [&](double share) { return gaps[std::min(gaps.size() - 1, size_t(share * double(gaps.size())))]; };
    const auto over = std::count_if(gaps.begin(), gaps.end(), [](double ms) { return ms > 25; });
    std::printf("%s: %zu gaps, median %.1f ms, 99th percentile %.1f ms, longest %.1f ms, %ld over 25 ms (%.1f%%)\n",
                name, gaps.size(), at(0.5), at(0.99), gaps.back(), long(over), 100.0 * double(over) / double(gaps.size()));
}

void PrintDeal(const char* name, const std::vector<double>& frames)
{
    const double longest = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    // Which frames were over, by their place in the deal: its first frames
    // differ from its later ones.
    std::string over;
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i] > 25)
            over += (over.empty() ? "" : ", ") + std::string("#") + std::to_string(i) + " "
                + std::to_string(int(frames[i] + 0.5)) + " ms";
    const auto count = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 25; });
    std::printf("%s: %zu frames, longest %.1f ms, %ld over 25 ms%s%s%s\n", name, frames.size(), longest, long(count),
                over.empty() ? "" : " (", over.c_str(), over.empty() ? "" : ")");
}

// Saves the engine window's pixels as the screen shows them and prints how
// many differ from the engine's last frame, and where.
void Snapshot(HGE* engine, const int& frameCount, const QString& file)
{
    QWidget* widget = GetWindowWidget(engine->System_GetState(HGE_HWND));
    if (!widget)
        return;
    // Until no frame was drawn while the pending uploads went out.
    for (int round = 0; round < 100; ++round) {
        const int before = frameCount;
        QApplication::processEvents();
        if (frameCount == before)
            break;
    }
    const QImage frame = engine->Gfx_GetFrame().convertToFormat(QImage::Format_RGB32);
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    const QImage shown = widget->screen()
                             ->grabWindow(0, at.x(), at.y(), frame.width(), frame.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    shown.save(file);
    long differing = 0;
    QRect where;
    for (int y = 0; y < std::min(frame.height(), shown.height()); ++y)
        for (int x = 0; x < std::min(frame.width(), shown.width()); ++x)
            if (frame.pixel(x, y) != shown.pixel(x, y)) {
                ++differing;
                where |= QRect(x, y, 1, 1);
            }
    std::printf("snapshot %dx%d: %ld pixels differ from the engine's frame", shown.width(), shown.height(), differing);
    if (differing)
        std::printf(" within %d,%d %dx%d", where.x(), where.y(), where.width(), where.height());
    std::printf("\n");
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessoran"));
    InstallFontSubstitutions();
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s STATE [--seconds N] [--measure N] [--program-folder DIR] [--snapshot FILE]\n",
                     argv[0]);
        return 2;
    }
    const std::string state = argv[1];
    int seconds = 40, measure = 30;
    std::wstring programFolder;
    QString snapshot;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::stoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--measure"))
            measure = std::stoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--program-folder"))
            programFolder = FromQString(QString::fromLocal8Bit(argv[i + 1]) + "/");
        else if (!std::strcmp(argv[i], "--snapshot"))
            snapshot = QString::fromLocal8Bit(argv[i + 1]);
    }

    TFormMainFrameOptions options;
    options.startupLogin = false;
    options.programFolder = programFolder;
    // The table of 1577 x 1080 beside the right panel, at the screen's top left.
    options.workArea = [] { return PlacementRect{0, 0, 1920, 1080}; };
    TFormMainFrame form(std::move(options));
    form.setWindowState(Qt::WindowNoState);
    form.setGeometry(0, 0, 1920, 1080);
    form.show();
    QApplication::processEvents();

    CClientData& data = *form.GetClientData();
    CPlayerList& players = *form.GetPlayerList();
    ITableServices& table = *form.GetTable();
    HGE* engine = form.GetHgeData()->m_Engine;
    CFrameTimes times;
    times.Install(engine);
    times.m_Dealing = [&data] { return data.m_GameState == 1; };
    if (qEnvironmentVariableIsSet("IDLE_WHOLE_FRAMES"))
        Gfx_SetPartialFrames(engine, false);
    // A message to the main window: the table wakes up to draw the change.
    const auto changed = [&] { PostMessage(form.GetHandle(), WM_USER + 1, 0, 0); };

    QTimer repeat;
    if (state == "clock" || state == "still" || state == "own-turn") {
        // Seated at a room table, or (own-turn) not: then the turn gets the
        // single game's own seconds, which do not count down.
        const bool roomTable = state != "own-turn";
        players.m_TableIndex = roomTable ? 1 : -1;
        players.m_Seat = 0;
        data.m_PlaysThisHand = 5;
        SetMidHand(data);
        table.SetTurn(0);
        if (roomTable) {
            data.m_Countdown = 99;
            data.m_TurnDeadline = state == "clock" ? 99000 : 0;
        }
        table.UpdateButtons();
        table.LayoutCards();
    } else if (state == "cards" || state == "first-deal") {
        SetDeal(data);
    } else if (state == "after-hand") {
        SetMidHand(data);
        table.SetTurn(1);
        table.EndGame();
    } else if (state != "fresh") {
        std::fprintf(stderr, "unknown state: %s\n", state.c_str());
        return 2;
    }
    changed();
    std::printf("@INFO: The main window is open\n");
    std::fflush(stdout);

    if (state == "cards") {
        // A new deal whenever the last one is shown.
        table.StartDeal(true);
        QObject::connect(&repeat, &QTimer::timeout, [&] {
            if (data.m_GameState != 1) {
                SetDeal(data);
                table.StartDeal(true);
            }
        });
        repeat.start(100);
    }
    if (state == "first-deal") {
        // The session's first deal after the window has rested a while (the
        // user looks at the table before starting), then a second one.
        std::vector<double> first, firstGaps;
        QTimer::singleShot(3000, [&] {
            times.m_Milliseconds.clear();
            times.m_Gaps.clear();
            times.m_LongGaps.clear();
            table.StartDeal(true);
            QObject::connect(&repeat, &QTimer::timeout, [&] {
                if (data.m_GameState == 1)
                    return;
                if (first.empty()) {
                    first = times.m_Milliseconds;
                    firstGaps = times.m_Gaps;
                    times.m_Milliseconds.clear();
                    times.m_Gaps.clear();
                    SetDeal(data);
                    table.StartDeal(true);
                    return;
                }
                PrintDeal("first deal", first);
                PrintGaps("first deal, gaps between frames", firstGaps);
                PrintDeal("second deal", times.m_Milliseconds);
                PrintGaps("second deal, gaps between frames", times.m_Gaps);
                std::fflush(stdout);
                QApplication::exit(0);
            });
            repeat.start(50);
        });
        QTimer::singleShot(60000, [] { QApplication::exit(1); });
        return application.exec();
    }

    int framesAtStart = 0;
    Clock::time_point measureStart;
    QTimer::singleShot((seconds - measure) * 1000, [&] {
        framesAtStart = form.GetHgeData()->m_FrameCount;
        measureStart = Clock::now();
        times.m_Gaps.clear();
        times.m_LongGaps.clear();
        times.m_Deals = times.m_DealsWithLongGaps = 0;
    });
    QTimer::singleShot(seconds * 1000, [&] {
        const double elapsed = std::chrono::duration<double>(Clock::now() - measureStart).count();
        std::printf("frames/s: %.1f\n", (form.GetHgeData()->m_FrameCount - framesAtStart) / elapsed);
        if (state == "cards") {
            PrintGaps("frames gaps while dealing", times.m_Gaps);
            std::printf("deals begun: %d, with a gap over 25 ms: %d\n", times.m_Deals, times.m_DealsWithLongGaps);
            for (const auto& [gap, busy] : times.m_LongGaps)
                std::printf("long gap %.1f ms, UI thread busy %.1f ms of it\n", gap, busy);
        }
        if (!snapshot.isEmpty())
            Snapshot(engine, form.GetHgeData()->m_FrameCount, snapshot);
        std::fflush(stdout);
        QApplication::exit(0);
    });
    return application.exec();
}
