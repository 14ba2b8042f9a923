// The server-information window: its rows from the last two answers, and
// the window keeping and forgetting them.

#include "client/lobby/ServerInfoRows.h"
#include "client/lobby/TFormSInfo.h"
#include "qnp/json_helpers.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <gtest/gtest.h>

#include "lobby_test_application.h"

namespace {

Json::Value Parse(const std::string& text)
{
    Json::Value document;
    EXPECT_TRUE(qnp::ParseJson(text, document)) << text;
    return document;
}

const char* const FirstAnswer = R"j({"proto":"sinfo","time":"2026-12-13 10:00:00","data":[
    {"n":"在线人数","t":"n","v":12},
    {"n":"接收字节","t":"n","v":1000},
    {"n":"发送字节","t":"n","v":5000},
    {"n":"启动时间","t":"s","v":"2026-12-13 09:00:00"}]})j";

const char* const SecondAnswer = R"j({"proto":"sinfo","time":"2026-12-13 10:00:01","data":[
    {"n":"在线人数","t":"n","v":10},
    {"n":"接收字节","t":"n","v":1039},
    {"n":"发送字节","t":"n","v":5300},
    {"n":"启动时间","t":"s","v":"2026-12-13 09:00:00"},
    {"n":"内存(KB)","t":"n","v":1234567},
    {"n":"未知","t":"x","v":5},
    {"n":"坏值","t":"n","v":"abc"},
    {"n":"负数","t":"n","v":-1234567}]})j";

TEST(ServerInfoRows, FromTheLastTwoAnswers)
{
    const Json::Value first = Parse(FirstAnswer);
    const Json::Value second = Parse(SecondAnswer);
    struct Case {
        const Json::Value* previous;
        int index;
        const char* name;
        const char* value;
        const char* change;
    };
    const Case cases[] = {
        // The first answer after showing: values only.
        {nullptr, 0, "在线人数", "10", ""},
        // Numbers change by their difference, grouped and signed.
        {&first, 0, "在线人数", "10", "-2"},
        // Received bytes minus this client's own 39-byte request.
        {&first, 1, "接收字节", "1,039", "0"},
        // Sent bytes minus the size of the package that carried the answer.
        {&first, 2, "发送字节", "5,300", "0"},
        // Texts: no change.
        {&first, 3, "启动时间", "2026-12-13 09:00:00", ""},
        // A row the previous answer lacks: its previous value is 0.
        {&first, 4, "内存(KB)", "1,234,567", "1,234,567"},
        // An unknown type shows the name only.
        {&first, 5, "未知", "", ""},
        // A value that is no number reads as 0.
        {&first, 6, "坏值", "0", "0"},
        {&first, 7, "负数", "-1,234,567", "-1,234,567"},
        // Past the end: an empty row.
        {&first, 8, "", "", ""},
        {&first, -1, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const ServerInfoRow row = MakeServerInfoRow(second, c.previous, 300, c.index);
        EXPECT_EQ(row.m_Name, c.name);
        EXPECT_EQ(row.m_Value, c.value);
        EXPECT_EQ(row.m_Change, c.change);
    }
    // A previous value that is no number reads as 0 as well.
    const Json::Value badPrevious = Parse(R"({"data":[{"n":"在线人数","t":"n","v":"x"}]})");
    EXPECT_EQ(MakeServerInfoRow(second, &badPrevious, 0, 0).m_Change, "10");
}

QString Cell(const TFormSInfo& window, int row, int column)
{
    const QAbstractItemModel* model = window.ListViewInfo->model();
    return model->data(model->index(row, column), Qt::DisplayRole).toString();
}

TEST(ServerInfoWindow, KeepsTheLastTwoAnswersUntilHidden)
{
    EnsureFonts();
    TFormSInfo window(nullptr);
    window.show();
    window.SetInfo(FirstAnswer, Parse(FirstAnswer), 280);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("服务器信息 2026-12-13 10:00:00"));
    ASSERT_EQ(window.ListViewInfo->model()->rowCount(), 4);
    EXPECT_EQ(Cell(window, 0, 1), QStringLiteral("12"));
    EXPECT_EQ(Cell(window, 0, 2), QString());

    // Older answers are dropped; the rows compare the last two.
    window.SetInfo(FirstAnswer, Parse(FirstAnswer), 280);
    window.SetInfo(SecondAnswer, Parse(SecondAnswer), 300);
    EXPECT_EQ(window.GetAnswerCount(), 2);
    EXPECT_EQ(window.GetPackageLength(), 300u);
    ASSERT_EQ(window.ListViewInfo->model()->rowCount(), 8);
    EXPECT_EQ(Cell(window, 2, 2), QStringLiteral("0"));
    EXPECT_EQ(window.ListViewInfo->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("内容"));
    window.resize(TFormSInfo::DesignClientWidth, 260);
    QApplication::processEvents();
    EXPECT_TRUE(window.grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/h32-server-info.png")));

    // Hidden: forgotten, so the next answer shows no change.
    window.hide();
    EXPECT_EQ(window.GetAnswerCount(), 0);
    EXPECT_EQ(window.GetPackageLength(), 0u);
    EXPECT_EQ(window.ListViewInfo->model()->rowCount(), 0);
    window.show();
    window.SetInfo(SecondAnswer, Parse(SecondAnswer), 300);
    EXPECT_EQ(Cell(window, 0, 1), QStringLiteral("10"));
    EXPECT_EQ(Cell(window, 0, 2), QString());
}

TEST(ServerInfoWindow, TheCaptionAndEveryCellShowWholeAtTheWindowsSize)
{
    EnsureFonts();
    TFormSInfo window(nullptr);
    window.show();
    const char* const answer = R"j({"proto":"sinfo","time":"2026-12-14 12:29:55","data":[
        {"n":"启动时间","t":"s","v":"2026-12-14 12:29:55"},
        {"n":"接收字节(s)","t":"n","v":123456789012},
        {"n":"发送字节(s)","t":"n","v":987654321098}]})j";
    window.SetInfo(answer, Parse(answer), 300);
    window.SetInfo(answer, Parse(R"j({"proto":"sinfo","time":"2026-12-14 12:29:56","data":[
        {"n":"启动时间","t":"s","v":"2026-12-14 12:29:55"},
        {"n":"接收字节(s)","t":"n","v":0},
        {"n":"发送字节(s)","t":"n","v":0}]})j"), 300);
    QApplication::processEvents();
    EXPECT_GE(window.width(), TFormSInfo::DesignClientWidth);

    // Each cell's text with the item view's own margins fits its column
    // (less the grid line), and the columns fit the list.
    const QTableView& list = *window.ListViewInfo;
    const QAbstractItemModel* model = list.model();
    ASSERT_EQ(model->rowCount(), 3);
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.font = list.font();
    option.widget = &list;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            EXPECT_LT(list.itemDelegate()->sizeHint(option, index).width(), list.columnWidth(column))
                << row << ", " << column << ": " << Cell(window, row, column).toStdString();
        }
    }
    EXPECT_EQ(Cell(window, 0, 1), QStringLiteral("2026-12-14 12:29:55"));
    EXPECT_EQ(Cell(window, 1, 2), QStringLiteral("-123,456,789,051"));
    EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0);

    // The caption in the title bar's font, with room for the bar's icon and
    // close button.
    const QFontMetrics title(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    EXPECT_LE(title.horizontalAdvance(window.windowTitle()) + 2 * title.height(), window.width())
        << window.windowTitle().toStdString();
    EXPECT_TRUE(window.grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/server-info-window.png")));
}

}  // namespace
