// The table-choice dialog: the layout arithmetic and the room JSON without a
// window, then the dialog under the offscreen platform (lazy table
// controls, scroll bar, wheel, seat clicks, updates by id), its run through
// the lobby services, and a picture of a room of a dozen tables.

#include "client/lobby/CLobbyServices.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/CTable.h"
#include "client/lobby/RoomLayout.h"
#include "client/lobby/TFormRoomDlg.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "platform/core/clock.h"
#include "platform/core/messagebox.h"
#include "qnp/json_helpers.h"
#include "tests/client/support/CRecordingClientSocket.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include "ModalScript.h"
#include "LobbyServicesFixture.h"

namespace {

// The generated pictures of the program folder.
const std::wstring ImageFolder = L"" TESSORAN_PROGRAM_DIR "/images/";

// A parse failure fails the current test, but the function still returns the value it parsed into.
Json::Value Parse(const char* text)
{
    Json::Value value;
    EXPECT_TRUE(qnp::ParseJson(text, value)) << text;
    return value;
}

// Builds one table entry in the room JSON shape: the seat state goes under "sex", and the table
// colour and every seat colour are 0.
Json::Value TableEntry(int id, const std::string& text, int status, std::array<const char*, 4> names,
                       std::array<unsigned, 4> uids, std::array<int, 4> states)
{
    Json::Value entry(Json::objectValue);
    entry["id"] = id;
    entry["text"] = text;
    entry["status"] = status;
    entry["tablecolor"] = 0;
    for (int seat = 0; seat < 4; ++seat) {
        entry["name"].append(names[static_cast<size_t>(seat)]);
        entry["uid"].append(uids[static_cast<size_t>(seat)]);
        entry["sex"].append(states[static_cast<size_t>(seat)]);
        entry["color"].append(0);
    }
    return entry;
}

// A dozen tables: some full, some half, some empty.
std::vector<CTable> DozenTables()
{
    static const char* const Names[] = {"岳不群", "令狐冲", "任盈盈", "林平之", "东方不败", "风清扬",
                                        "向问天", "田伯光", "仪琳",   "曲洋",   "刘正风",   "莫大"};
    std::vector<CTable> tables;
    // filled = index % 5 leaves tables 0, 5 and 10 without players and fills tables 4 and 9; uid
    // 1000 + index × 4 + seat puts uid 1004 at table 1, seat 0, the own player in the dialog
    // tests.
    for (int index = 0; index < 12; ++index) {
        const int filled = index % 5;
        std::array<const char*, 4> names{"", "", "", ""};
        std::array<unsigned, 4> uids{};
        std::array<int, 4> states{};
        for (int seat = 0; seat < filled && seat < 4; ++seat) {
            names[static_cast<size_t>(seat)] = Names[(index * 3 + seat) % 12];
            uids[static_cast<size_t>(seat)] = static_cast<unsigned>(1000 + index * 4 + seat);
            states[static_cast<size_t>(seat)] = 1 + (index + seat) % 3;
        }
        CTable table;
        // The id is set here because ParseJson does not take it from the entry, as the parsing
        // test shows.
        table.m_Id = index + 1;
        table.ParseJson(TableEntry(index + 1, std::to_string(index + 1) + "号桌", 0, names, uids, states));
        tables.push_back(table);
    }
    // Colours keep red in the lowest byte: 0x00FFFF is red plus green, 0x0000FF red alone.
    tables[4].m_TableColour = 0x00FFFF;  // a yellow table label
    tables[3].m_SeatColour[1] = 0x0000FF;  // a red name
    return tables;
}

struct RoomFixture : LobbyServicesParts {
    // The destructor clears any message-box auto answer a test set, so it cannot answer boxes in
    // later tests.
    RoomFixture() : LobbyServicesParts(L"" TESSORAN_PROGRAM_DIR "/") { MakeLobby(); }
    ~RoomFixture() { SetMessageBoxAutoAnswer({}); }
};

void Click(QWidget& widget)
{
    // A press and release two pixels in from the widget's corner, sent synchronously, so any click
    // handler has run when Click returns.
    const QPointF point(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, point, widget.mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, point, widget.mapToGlobal(point), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QApplication::sendEvent(&widget, &release);
}

}  // namespace

TEST(RoomLayout, TablesPerRowAndRows)
{
    struct Case {
        int width;
        int perRow;
    };
    // The cases fit width / 318 tables per row with at least one: 954 holds three, 953 only two,
    // and even width 0 gives one.
    for (const Case c : {Case{975, 3}, Case{954, 3}, Case{953, 2}, Case{318, 1}, Case{317, 1}, Case{0, 1}})
        EXPECT_EQ(GetTablesPerRow(c.width), c.perRow) << c.width;
    // Rows round up: 4 tables at 3 per row need 2 rows.
    EXPECT_EQ(GetRowCount(0, 3), 0);
    EXPECT_EQ(GetRowCount(3, 3), 1);
    EXPECT_EQ(GetRowCount(4, 3), 2);
    EXPECT_EQ(GetRowCount(12, 3), 4);
}

TEST(RoomLayout, ScrollBarFollowsTheVclRange)
{
    // No tables: disabled, position back to 0.
    RoomScrollBar bar;
    bar.m_Position = 50;
    // With no tables, page size and maximum fall to 1 and the stored position of 50 is reset.
    bar = UpdateRoomScrollBar(bar, 0, 3, 580);
    EXPECT_EQ(bar.m_PageSize, 1);
    EXPECT_EQ(bar.m_Max, 1);
    EXPECT_EQ(bar.m_Position, 0);
    EXPECT_FALSE(bar.m_Enabled);

    // 3 tables in one row of 343 pixels: disabled from a panel height of 343.
    EXPECT_FALSE(UpdateRoomScrollBar({}, 3, 3, 343).m_Enabled);
    EXPECT_TRUE(UpdateRoomScrollBar({}, 3, 3, 342).m_Enabled);

    // 12 tables in 4 rows: Max 1372, the highest position Max − PageSize + 1.
    bar = {};
    bar.m_Position = 1000;
    // Max is 4 rows × 343 pixels; the highest position is 1372 − 580 + 1 = 793, so the stored 1000
    // is clamped down to it.
    bar = UpdateRoomScrollBar(bar, 12, 3, 580);
    EXPECT_EQ(bar.m_Max, 1372);
    EXPECT_EQ(bar.m_PageSize, 580);
    EXPECT_TRUE(bar.m_Enabled);
    EXPECT_EQ(bar.HighestPosition(), 793);
    EXPECT_EQ(bar.m_Position, 793);
    bar.m_Position = 793;
    EXPECT_EQ(UpdateRoomScrollBar(bar, 12, 3, 580).m_Position, 793);

    // The wheel: 120 moves the view up 12 pixels, clamped at both ends;
    // nothing while the bar is disabled.
    bar.m_Position = 100;
    // A delta of 120 moves 12 pixels, so the wheel moves delta / 10: 12000 would go 1200 up and
    // stops at 0, and −120 from 790 stops at 793.
    EXPECT_EQ(WheelRoomScrollPosition(bar, 120), 88);
    EXPECT_EQ(WheelRoomScrollPosition(bar, -120), 112);
    EXPECT_EQ(WheelRoomScrollPosition(bar, 1200 * 10), 0);
    bar.m_Position = 790;
    EXPECT_EQ(WheelRoomScrollPosition(bar, -120), 793);
    bar.m_Enabled = false;
    EXPECT_EQ(WheelRoomScrollPosition(bar, 120), 790);
}

TEST(RoomLayout, TablePlacesAndWhatIsInView)
{
    struct Case {
        const char* name;
        int index, width, height, position;
        int left, top;
        bool inView;
    };
    // The cases fit a share of width / per-row pixels with a 319-wide table centred in it and a
    // top of row × 343 − position: index 4 is row 1, column 1, at 325 + 3 and 343. A table is in
    // view while its top is above the panel's bottom and its 343-pixel row ends at or below 0, so
    // top −343 counts and −344 does not; at width 200, (200 − 319) / 2 gives −59.
    const std::vector<Case> cases = {
        {"first table centred in its share", 0, 975, 580, 0, 3, 0, true},
        {"second row, second column", 4, 975, 580, 0, 328, 343, true},
        {"scrolled", 4, 975, 580, 100, 328, 243, true},
        {"starts at the panel's bottom edge", 6, 975, 686, 0, 3, 686, false},
        {"ends one pixel above the panel", 0, 975, 580, 344, 3, -344, false},
        {"ends at the panel's top edge", 0, 975, 580, 343, 3, -343, true},
        {"narrow panel: one per row, overhanging", 1, 200, 580, 0, -59, 343, true},
    };
    for (const Case& c : cases) {
        const RoomTablePlace place = PlaceRoomTable(c.index, c.width, c.height, c.position);
        EXPECT_EQ(place.m_Left, c.left) << c.name;
        EXPECT_EQ(place.m_Top, c.top) << c.name;
        EXPECT_EQ(place.m_InView, c.inView) << c.name;
    }
    EXPECT_EQ(RoomSeatOffset(0).m_Y, 223);
    EXPECT_EQ(RoomSeatOffset(1).m_X, 226);
    EXPECT_EQ(RoomSeatOffset(2).m_Y, 40);
    EXPECT_EQ(RoomSeatOffset(3).m_X, 40);
    // Seat 0's label below its picture, the others' above (6 apart).
    EXPECT_EQ(RoomSeatLabelTop(0, 223, 60, 16), 283);
    EXPECT_EQ(RoomSeatLabelTop(2, 40, 60, 16), 18);
}

TEST(RoomLayout, LabelColours)
{
    // A table colour of 0 or below gives white; any positive value is used as it is.
    EXPECT_EQ(RoomTableLabelColour(0), RoomWhite);
    EXPECT_EQ(RoomTableLabelColour(-1), RoomWhite);
    EXPECT_EQ(RoomTableLabelColour(1), 1u);
    EXPECT_EQ(RoomTableLabelColour(0x00FFFF), 0x00FFFFu);
    struct Case {
        int seatColour;
        uint32_t uid;
        uint32_t colour;
    };
    const uint32_t own = 1001;
    // A positive seat colour wins; otherwise the own uid shows aqua and anyone else white.
    for (const Case c : {Case{0, own, RoomAqua}, Case{-5, own, RoomAqua}, Case{0x0000FF, own, 0x0000FFu},
                         Case{0, 1002, RoomWhite}, Case{0x00FF00, 1002, 0x00FF00u}})
        EXPECT_EQ(RoomSeatLabelColour(c.seatColour, c.uid, own), c.colour) << c.seatColour << " " << c.uid;
}

TEST(RoomTable, ParseJsonReadsEverySeatAndTreatsWrongTypesAsMissing)
{
    CTable table;
    // The id 7 in the entry is not read, and 4294967295 in tablecolor is compared after a cast to
    // 32 bits.
    table.ParseJson(Parse(R"({"id":7,"text":"7号桌","status":2,"tablecolor":4294967295,
        "color":[255,0,65280,0],"name":["甲","乙","",""],"uid":[1001,1002,0,0],"sex":[1,2,0,9]})"));
    EXPECT_EQ(table.m_Id, 0);  // set by the caller
    EXPECT_EQ(table.m_Text, L"7号桌");
    EXPECT_EQ(table.m_Status, 2);
    EXPECT_EQ(static_cast<uint32_t>(table.m_TableColour), 0xFFFFFFFFu);
    EXPECT_EQ(table.m_SeatColour, (std::array<int, 4>{255, 0, 65280, 0}));
    EXPECT_EQ(table.m_Name[1], L"乙");
    EXPECT_EQ(table.m_Uid, (std::array<uint32_t, 4>{1001, 1002, 0, 0}));
    EXPECT_EQ(table.m_SeatState, (std::array<int, 4>{1, 2, 0, 9}));

    // Refilled from wrongly typed or short values: all read as missing.
    table.ParseJson(Parse(R"({"text":5,"status":"2","tablecolor":[1],"color":{"0":1},
        "name":[1,"乙"],"uid":["1001",1.5],"sex":[true]})"));
    // The second parse resets every field instead of keeping the earlier values; an array element
    // of the wrong type counts as missing at its own seat, so "乙" stays at seat 1.
    EXPECT_EQ(table.m_Text, L"");
    EXPECT_EQ(table.m_Status, 0);
    EXPECT_EQ(table.m_TableColour, 0);
    EXPECT_EQ(table.m_SeatColour, (std::array<int, 4>{}));
    EXPECT_EQ(table.m_Name, (std::array<std::wstring, 4>{L"", L"乙", L"", L""}));
    EXPECT_EQ(table.m_Uid, (std::array<uint32_t, 4>{}));
    EXPECT_EQ(table.m_SeatState, (std::array<int, 4>{}));
}

TEST(RoomDialog, ControlsComeWithTheViewAndSeatsSendSitClicks)
{
    EnsureFonts();
    std::vector<Json::Value> sent;
    TFormRoomDlg dialog(nullptr, ImageFolder);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("请选择桌子"));
    dialog.m_Tables = DozenTables();
    dialog.m_OwnUid = 1004;
    dialog.m_Send = [&](const Json::Value& message) { sent.push_back(message); };
    dialog.open();
    QApplication::processEvents();

    EXPECT_EQ(dialog.PanelTable->width(), 994 - 17);
    EXPECT_EQ(dialog.PanelTable->height(), 621);
    EXPECT_EQ(dialog.GetTablesPerRow(), 3);
    EXPECT_EQ(dialog.GetRowCount(), 4);
    EXPECT_TRUE(dialog.sbTable->isEnabled());
    EXPECT_EQ(dialog.GetScrollBar().m_Max, 1372);
    // The widget's maximum is the bar's highest position, Max − page + 1 with the panel's 621 as
    // page: 752.
    EXPECT_EQ(dialog.sbTable->maximum(), 1372 - 621 + 1);
    // Rows 0 and 1 are in view; rows 2 and 3 have no controls yet.
    for (size_t index = 0; index < 12; ++index)
        EXPECT_EQ(dialog.m_Tables[index].HasControls(), index < 6) << index;
    const CTable& first = dialog.m_Tables[0];
    EXPECT_FALSE(first.m_TableImage->pixmap().isNull());
    // The table picture sits 112 right of and 120 below its place, whose left is 3 for the first
    // table.
    EXPECT_EQ(first.m_TableImage->geometry().topLeft(), QPoint(3 + 112, 120));
    // The Tag is table id × 10 + seat, here 1 × 10 + 0; OnSeatClick(82) in a later test sends
    // table 8, seat 2 by the same rule.
    EXPECT_EQ(first.m_SeatImage[0]->property("Tag").toInt(), 10);
    // The own player's name (uid 1004 at the second table, seat 0) in aqua,
    // a seat colour over it, everyone else white.
    EXPECT_EQ(dialog.m_Tables[1].m_SeatLabel[0]->palette().color(QPalette::WindowText), QColor(0, 255, 255));
    EXPECT_EQ(dialog.m_Tables[3].m_SeatLabel[1]->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(dialog.m_Tables[3].m_SeatLabel[0]->palette().color(QPalette::WindowText), QColor(255, 255, 255));

    // Table index 1 has id 2, so its seat 2 sends a sit click for id 2, seat 2.
    Click(*dialog.m_Tables[1].m_SeatImage[2]);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], Parse(R"({"proto":"sitclk","id":2,"sit":2})"));

    // The wheel scrolls; the bar scrolls; tables leaving the view hide.
    dialog.FormMouseWheel(-1200);
    // A wheel delta of −1200 moves 120 pixels down, and the widget follows the stored position.
    EXPECT_EQ(dialog.GetScrollBar().m_Position, 120);
    EXPECT_EQ(dialog.sbTable->value(), 120);
    // Moving the widget moves the stored position: at 751 rows 2 and 3 are in view, so table 11
    // gets its controls and table 0, at top −751, is hidden; 3 × 343 − 751 is table 11's place and
    // 120 the picture's offset within it.
    dialog.sbTable->setValue(751);
    EXPECT_EQ(dialog.GetScrollBar().m_Position, 751);
    EXPECT_TRUE(dialog.m_Tables[11].HasControls());
    EXPECT_FALSE(dialog.m_Tables[0].m_TableImage->isVisibleTo(dialog.PanelTable));
    EXPECT_EQ(dialog.m_Tables[11].m_TableImage->y(), 3 * 343 - 751 + 120);

    // An update refills tables by id; unknown ids and non-objects are ignored.
    dialog.UpdateTables(Parse(R"([{"id":12,"text":"新桌","name":["甲","","",""],"uid":[5,0,0,0]},
        {"id":99,"text":"无"},"text",{"id":"12","text":"坏"}])"));
    // Only the entry with numeric id 12 is applied: id 99 matches no table, a string is no object,
    // and the string id "12" does not match, so the text is not overwritten with "坏".
    EXPECT_EQ(dialog.m_Tables[11].m_Text, L"新桌");
    EXPECT_EQ(dialog.m_Tables[11].m_TableLabel->text(), QStringLiteral("新桌"));
    EXPECT_EQ(dialog.m_Tables[11].m_SeatLabel[0]->text(), QStringLiteral("甲"));
    dialog.reject();
}

TEST(RoomDialog, EmptyBeginAndEndOpenAnEmptyRoomThenCloseIsSent)
{
    RoomFixture f;
    // A begin with an empty list and an end give a room of no tables with the scroll bar disabled;
    // both messages are taken off the queue before the dialog runs.
    f.data.m_RoomTables.push_back(Parse(R"({"proto":"roomtables","type":"begin","list":[]})"));
    f.data.m_RoomTables.push_back(Parse(R"({"proto":"roomtables","type":"end"})"));
    bool disabled = false;
    size_t tables = 99;
    ModalScript script({[&](QWidget& top) {
        auto& dialog = static_cast<TFormRoomDlg&>(top);
        disabled = !dialog.sbTable->isEnabled();
        tables = dialog.m_Tables.size();
        EXPECT_TRUE(f.lobby->IsRoomDialogOpen());
        EXPECT_TRUE(f.data.m_RoomTables.empty());
        // Closing from inside the modal run ends it, and the services then send one roomopt close
        // message.
        f.lobby->CloseRoomDialog();
    }});
    f.lobby->ShowRoomDlg();
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(disabled);
    EXPECT_EQ(tables, 0u);
    EXPECT_FALSE(f.lobby->IsRoomDialogOpen());
    EXPECT_EQ(f.socket.m_SentJson, (std::vector<std::string>{R"({"opt":"close","proto":"roomopt"})" "\n"}));
}

TEST(RoomDialog, ServicesBuildTablesInOrderAndSendOnTheConnectionOfTheMoment)
{
    RoomFixture f;
    // Tables are built in the order they arrive across the begin and end lists: ids 3, 1, then 8.
    f.data.m_RoomTables.push_back(Parse(R"({"type":"begin","list":[{"id":3,"text":"三"},{"id":1}]})"));
    f.data.m_RoomTables.push_back(Parse(R"({"type":"end","list":[{"id":8,"uid":[0,0,7,0]}]})"));
    // The dialog takes its own uid from the self player.
    f.players.m_Self->m_Uid = 7;
    std::vector<int> ids;
    uint32_t ownUid = 0;
    std::vector<std::wstring> boxes;
    // Message boxes shown while the dialog runs are answered OK and their texts kept, so the box
    // opened inside the script can be checked.
    SetMessageBoxAutoAnswer([&](const MessageBoxRequest& request) {
        boxes.push_back(request.m_Text);
        return IDOK;
    });
    ModalScript script({[&](QWidget& top) {
        auto& dialog = static_cast<TFormRoomDlg&>(top);
        for (const CTable& table : dialog.m_Tables)
            ids.push_back(table.m_Id);
        ownUid = dialog.m_OwnUid;
        // Id 1 is the second table built, so the update lands at index 1.
        f.lobby->UpdateRoomTables(Parse(R"([{"id":1,"text":"一"}])"));
        EXPECT_EQ(dialog.m_Tables[1].m_Text, L"一");
        f.lobby->ShowMessageBox(MB_OK, 0, L"", L"boxed");
        // 82 is table 8, seat 2 by the id × 10 + seat tag rule; it is the only message sent.
        dialog.OnSeatClick(82);
        // The connection goes while the dialog is open: nothing more is sent.
        f.data.m_GameSocket = nullptr;
        dialog.OnSeatClick(12);
        dialog.reject();
    }});
    f.lobby->ShowRoomDlg();
    EXPECT_EQ(ids, (std::vector<int>{3, 1, 8}));
    EXPECT_EQ(ownUid, 7u);
    EXPECT_EQ(boxes, (std::vector<std::wstring>{L"boxed"}));
    EXPECT_EQ(f.socket.m_SentJson, (std::vector<std::string>{R"({"id":8,"proto":"sitclk","sit":2})" "\n"}));

    // Nothing kept: nothing opens.
    f.lobby->ShowRoomDlg();
    // The first run consumed the queued table messages, so with none left no dialog opens.
    EXPECT_FALSE(f.lobby->IsRoomDialogOpen());
}

TEST(RoomDialog, PictureOfADozenTables)
{
    EnsureFonts();
    // Saves two pictures of the room, at the top and scrolled to the bottom, to the test output
    // folder.
    TFormRoomDlg dialog(nullptr, ImageFolder);
    dialog.m_Tables = DozenTables();
    dialog.m_OwnUid = 1004;
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/h33-room.png")));
    // The widget's maximum is the bottom of the scroll range.
    dialog.sbTable->setValue(dialog.sbTable->maximum());
    QApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/h33-room-scrolled.png")));
    dialog.hide();
}
