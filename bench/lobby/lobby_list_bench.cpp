// A click on a column header of the lobby list with 10,000 players: the
// player list sorted by that column, the list refreshed and its visible rows
// painted once (into an image, as the screen would get them), against a
// plain std::sort of the same 10,000 key rows (four 64-bit keys, the name's
// UTF-16 units, the uid) in the same run. Both cycle through the columns
// 1, 2, 3, 4, 0, one per iteration.
//
// Before measuring, the program counts the rows the paint asks the model
// for: only the visible rows (and at most one more) may be read.

#include "bench/common/ratio_report.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/CUserListModel.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "scene/FontFaces.h"

#include <QApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QImage>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace {

constexpr int Players = 10000;
constexpr int ColumnCycle[] = {1, 2, 3, 4, 0};
constexpr int64_t LevelKeyBase = 2100000000;
constexpr int64_t UnrankedKey = 4200000000;

struct KeyRow {
    int64_t keys[4] = {0, 0, 0, 0};
    std::u16string name;
    uint32_t uid = 0;
};

struct CBenchLobby {
    CBenchLobby()
    {
        std::mt19937 random(20261214);
        static const char16_t* const Syllables[] = {u"令", u"狐", u"冲", u"岳", u"灵", u"珊", u"林", u"平",
                                                     u"之", u"任", u"盈", u"风", u"清", u"扬", u"a", u"b"};
        for (int n = 0; n < Players; ++n) {
            const uint32_t uid = 10001 + static_cast<uint32_t>(n);
            CPlayer& player = *players.GetOrCreatePlayer(uid);
            std::u16string name;
            for (int length = 2 + static_cast<int>(random() % 4); length > 0; --length)
                name += Syllables[random() % std::size(Syllables)];
            player.m_Info.username = QString::fromStdU16String(name).toStdString();
            player.m_GameData.m_Items[CGameData::Dw] = static_cast<int64_t>(random() % 20);
            player.m_GameData.m_Items[CGameData::Jf] = static_cast<int64_t>(random() % 50000);
            player.m_GameData.m_Items[CGameData::Win] = static_cast<int64_t>(random() % 500);
            player.m_Rank = random() % 3 == 0 ? 0 : static_cast<int>(random() % 5000) + 1;
            player.m_Status = static_cast<uint8_t>(random() % 16);
            player.m_Serial = n;
            players.m_Order.push_back(uid);
        }
        players.m_Self = players.FindPlayer(10001);
        for (int level = 0; level < 20; level += 2)
            players.m_Levels[level].title = "级" + std::to_string(level);
        // The right column of a 1080-line screen: the chat panel as the
        // main window sizes it.
        panel.resize(CRightPanel::DefaultWidth, 1000);
        panel.panelChat->setFixedHeight(300);
        panel.listviewUserModel->SetLobbyRows(&players, L"" TESSORAN_BIN_DIR "/images/");
        panel.listviewUserModel->SetRowCount(Players);
        panel.show();
        QApplication::processEvents();
        frame = QImage(panel.listviewUser->size(), QImage::Format_ARGB32_Premultiplied);
        for (int column : ColumnCycle)
            keyRows[column] = KeyRows(column);
    }

    // The key rows of a column as the player list builds them.
    std::vector<KeyRow> KeyRows(int column)
    {
        std::vector<KeyRow> rows;
        for (uint32_t uid : players.m_Order) {
            CPlayer& player = *players.FindPlayer(uid);
            const CGameData& data = player.m_GameData;
            KeyRow row;
            row.uid = uid;
            switch (column) {
            case 0: row.keys[0] = player.m_Serial; break;
            case 1: row.name = QString::fromStdWString(player.ShowName()).toStdU16String(); break;
            case 2:
            case 3:
                row.keys[0] = LevelKeyBase - data.m_Items[CGameData::Dw];
                row.keys[1] = LevelKeyBase - data.m_Items[CGameData::Jf];
                row.keys[2] = data.m_Items[CGameData::Win];
                break;
            default: row.keys[0] = player.m_Rank == 0 ? UnrankedKey : player.m_Rank; break;
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    void Paint()
    {
        panel.listviewUser->render(&frame);
    }

    CPlayerList players;
    CRightPanel panel{nullptr};
    QImage frame;
    std::vector<KeyRow> keyRows[5];
};

CBenchLobby* g_Lobby = nullptr;

void BM_ColumnClick(benchmark::State& state)
{
    size_t next = 0;
    for (auto _ : state) {
        g_Lobby->panel.listviewUserModel->SortByColumn(ColumnCycle[next++ % std::size(ColumnCycle)]);
        g_Lobby->Paint();
        benchmark::DoNotOptimize(g_Lobby->frame.constBits());
    }
}

// Where the click's time goes: the player list's sort alone.
void BM_SortPlayers(benchmark::State& state)
{
    size_t next = 0;
    for (auto _ : state) {
        g_Lobby->players.SortPlayers(ColumnCycle[next++ % std::size(ColumnCycle)]);
        benchmark::DoNotOptimize(g_Lobby->players.m_Order.data());
    }
}

void BM_StdSortKeyRows(benchmark::State& state)
{
    size_t next = 0;
    for (auto _ : state) {
        std::vector<KeyRow> rows = g_Lobby->keyRows[ColumnCycle[next++ % std::size(ColumnCycle)]];
        std::sort(rows.begin(), rows.end(), [](const KeyRow& a, const KeyRow& b) {
            return std::tie(a.keys[0], a.keys[1], a.keys[2], a.keys[3], a.name, a.uid) <
                   std::tie(b.keys[0], b.keys[1], b.keys[2], b.keys[3], b.name, b.uid);
        });
        benchmark::DoNotOptimize(rows.data());
    }
}

// Remembers every row the view reads.
class CCountingModel : public QIdentityProxyModel {
public:
    QVariant data(const QModelIndex& index, int role) const override
    {
        rows.insert(index.row());
        return QIdentityProxyModel::data(index, role);
    }
    mutable std::set<int> rows;
};

// The rows one paint of the list reads, against the rows it shows.
bool CheckPaintReadsVisibleRowsOnly(CBenchLobby& lobby)
{
    QTableView* list = lobby.panel.listviewUser;
    CCountingModel counting;
    counting.setSourceModel(lobby.panel.listviewUserModel);
    QAbstractItemModel* model = list->model();
    list->setModel(&counting);
    QApplication::processEvents();
    counting.rows.clear();
    lobby.Paint();
    const int visible = list->viewport()->height() / list->verticalHeader()->defaultSectionSize() + 1;
    const int read = static_cast<int>(counting.rows.size());
    const int highest = counting.rows.empty() ? -1 : *counting.rows.rbegin();
    list->setModel(model);
    std::printf("one paint read %d rows (highest %d) of %d; %d visible\n", read, highest, Players, visible);
    return read <= visible + 1 && highest <= visible;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    InstallFontSubstitutions();
    CBenchLobby lobby;
    g_Lobby = &lobby;
    if (!CheckPaintReadsVisibleRowsOnly(lobby)) {
        std::printf("FAILED: the paint read rows it does not show\n");
        return 1;
    }
    CRatioReporter reporter;
    benchmark::RegisterBenchmark("BM_ColumnClick", BM_ColumnClick)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_SortPlayers", BM_SortPlayers)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_StdSortKeyRows", BM_StdSortKeyRows)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    reporter.AddComparison("column click (sort, refresh, paint) in std::sort of the key rows", "BM_ColumnClick",
                           "BM_StdSortKeyRows", CRatioReporter::Kind::Cost);
    reporter.AddComparison("the player list's sort alone in std::sort of the key rows", "BM_SortPlayers",
                           "BM_StdSortKeyRows", CRatioReporter::Kind::Cost);
    CBenchmarkArguments arguments(argc, argv, 5);
    benchmark::Initialize(&arguments.Count(), arguments.Values());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintComparisons();
    benchmark::Shutdown();
    g_Lobby = nullptr;
    return 0;
}
