/*
 * Builds a CUserListModel over a CPlayerList of three players and one unknown uid, then checks
 * what each row and column shows by reading data() with the display, decoration and background
 * roles. The fixture writes one status picture into a temporary folder for each process. It hands
 * the model that folder and the player list, and fixes the row count at five. The tests then
 * change the list's own player, the admin rights or the sort column without telling the model, and
 * expect the next data() call to reflect the change.
 */
#include <gtest/gtest.h>

#include <QBrush>
#include <QImage>

#include <filesystem>
#include <string>

#include "client/lobby/CUserListModel.h"
#include "client/main/CPlayerList.h"
#include "platform/core/colors.h"
#include "tests/client/lobby/lobby_test_application.h"
#include "util/textconv.h"

namespace {

// The application first: the model's members need it.
struct WithApplication : ::testing::Test {
    WithApplication() { EnsureApplication(); }
};

// A base class is built before the derived class's members, so EnsureApplication has run by the
// time m_Model is constructed.
class UserListModel : public WithApplication {
protected:
    UserListModel()
    {
        // The process id keeps test processes running at the same time from sharing or deleting
        // each other's folder.
        m_Folder = std::filesystem::temp_directory_path() / ("kavrel-list-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Folder / "status");
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::blue);
        // Only status1.png exists, so status 1 has a picture and status 2 has none.
        icon.save(QString::fromStdString((m_Folder / "status" / "status1.png").string()));

        AddPlayer(1, "me", 0x41, 3, 120, 0);
        AddPlayer(2, "ann", 0, 7, -5, 12);
        AddPlayer(3, "bo", 2, 3, 40, 1);
        m_Players.m_Self = m_Players.FindPlayer(1);
        // Four order entries against five rows leave row 3 for the unknown uid and row 4 past the
        // end of the order.
        m_Players.m_Order = {1, 2, 3, 99};  // 99 is not a known player
        qnp::CGameKavrelSingleLevel level;
        level.level = 7;
        // The title carries markup, and the level column shows it exactly as given.
        level.title = "<b>大师</b>";
        m_Players.m_Levels[7] = level;
        m_Model.SetLobbyRows(&m_Players, Utf8ToWide(m_Folder.string() + "/"));
        m_Model.SetRowCount(5);
    }
    ~UserListModel() override
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
    void AddPlayer(uint32_t uid, const std::string& name, uint8_t status, int64_t dw, int64_t jf, int rank)
    {
        CPlayer& player = *m_Players.GetOrCreatePlayer(uid);
        player.m_Info.username = name;
        player.m_Status = status;
        player.m_GameData.m_Items[CGameData::Dw] = dw;
        player.m_GameData.m_Items[CGameData::Jf] = jf;
        player.m_Rank = rank;
    }
    QString Text(int row, int column) const
    {
        return m_Model.data(m_Model.index(row, column), Qt::DisplayRole).toString();
    }
    QVariant Background(int row) const { return m_Model.data(m_Model.index(row, 1), Qt::BackgroundRole); }
    bool HasImage(int row) const { return m_Model.data(m_Model.index(row, 0), Qt::DecorationRole).isValid(); }
    void MakeSelfAdmin()
    {
        m_Players.m_Self->m_Info.right = 1;
        m_Players.m_Self->m_Info.adminright = 1u << 24;
    }

    std::filesystem::path m_Folder;
    CPlayerList m_Players;
    CUserListModel m_Model{UserListColumns(), nullptr};
};

}  // namespace

TEST_F(UserListModel, RowsShowNameLevelPointsAndRank)
{
    EXPECT_EQ(Text(0, 1), QStringLiteral("me"));
    // Player 1 is at level 3, which has no entry in m_Levels, so the column shows the bare number
    // in brackets.
    EXPECT_EQ(Text(0, 2), QStringLiteral("(3)"));
    EXPECT_EQ(Text(1, 2), QStringLiteral("<b>大师</b>"));
    EXPECT_EQ(Text(1, 3), QStringLiteral("-5"));
    // Rank 0 shows a single space, not an empty string.
    EXPECT_EQ(Text(0, 4), QStringLiteral(" "));
    EXPECT_EQ(Text(1, 4), QStringLiteral("12"));
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(Text(3, column), QString()) << "an unknown uid leaves its row empty";
        EXPECT_EQ(Text(4, column), QString()) << "a row beyond the order stays empty";
    }
}

TEST_F(UserListModel, TheStatusImageAndTheAdministratorsDeviceMark)
{
    EXPECT_TRUE(HasImage(0)) << "status 0x41 shows the image of status 1";
    EXPECT_FALSE(HasImage(1)) << "status 0 shows none";
    EXPECT_FALSE(HasImage(2)) << "no picture of status 2 in this folder";
    EXPECT_EQ(Text(0, 0), QString()) << "no mark for other users";
    MakeSelfAdmin();
    EXPECT_EQ(Text(0, 0), QString::fromUtf8("\xF0\x9F\x93\xB1"));  // phone
    EXPECT_EQ(Text(1, 0), QString::fromUtf8("\xF0\x9F\x92\xBB"));  // computer
}

TEST_F(UserListModel, TheOwnRowIsLightRedOtherEvenRowsLightGreen)
{
    EXPECT_EQ(Background(0).value<QBrush>().color(), ColorFromVcl(CUserListModel::OwnRowColour));
    EXPECT_FALSE(Background(1).isValid());
    EXPECT_EQ(Background(2).value<QBrush>().color(), ColorFromVcl(CUserListModel::EvenRowColour));
    // Row 4 has an even index but no player, and it still gets no colour.
    EXPECT_FALSE(Background(4).isValid());
    // Nothing tells the model of this change; it picks up the new own player on the next data()
    // read.
    m_Players.m_Self = m_Players.FindPlayer(2);
    EXPECT_EQ(Background(0).value<QBrush>().color(), ColorFromVcl(CUserListModel::EvenRowColour));
    EXPECT_EQ(Background(1).value<QBrush>().color(), ColorFromVcl(CUserListModel::OwnRowColour));
}

TEST_F(UserListModel, AHeaderClickSortsThePlayerListByThatColumn)
{
    m_Players.m_Order.pop_back();  // only known players
    m_Model.SortByColumn(CPlayerList::SortByName);
    EXPECT_EQ(m_Players.m_SortColumn, CPlayerList::SortByName);
    EXPECT_EQ(Text(0, 1), QStringLiteral("ann"));
    EXPECT_EQ(Text(1, 1), QStringLiteral("bo"));
    // Sorting by level puts level 7 first, then orders the two level-3 players by points, so 120
    // comes before 40.
    m_Model.SortByColumn(CPlayerList::SortByLevel);
    EXPECT_EQ(Text(0, 1), QStringLiteral("ann")) << "level 7 first";
    EXPECT_EQ(Text(1, 1), QStringLiteral("me")) << "level 3, more points";
}
