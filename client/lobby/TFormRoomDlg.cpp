/*
 * Builds and runs the table-choice dialog. The constructor stacks a hidden top panel over a table
 * panel with a vertical scroll bar, loads the table and seat pictures, and colours the table
 * panel. When the program shows the dialog, the layout is settled, the scroll numbers are
 * recomputed, and the tables in view are placed. Scroll-bar moves and wheel turns both change
 * m_ScrollBar, which holds the position, and then redraw. m_ApplyingScrollBar stops the dialog's
 * own writes to the Qt bar from coming back into sbTableChange. UpdateTables refills tables by id,
 * and seat clicks go out through m_Send.
 */
#include "client/lobby/TFormRoomDlg.h"

#include "platform/core/colors.h"
#include "platform/core/qtstrings.h"
#include "qnp/json_helpers.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/textconv.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Joins imageFolder, "room\\" and name, turns the result into a native path and resolves it as an
// asset; a file that cannot be loaded gives a null pixmap, which shows nothing.
QPixmap LoadRoomPicture(const std::wstring& imageFolder, const wchar_t* name)
{
    return QPixmap(ToQString(ResolveAssetPath(NativePath(imageFolder + L"room\\" + name))));
}

// Only the palette's WindowText role changes; the label's other colours stay as they were.
void SetTextColour(QLabel& label, uint32_t colour)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, ColorFromVcl(colour));
    label.setPalette(palette);
}

}  // namespace

TFormRoomDlg::TFormRoomDlg(QWidget* owner, const std::wstring& imageFolder) : QDialog(owner)
{
    setObjectName("FormRoomDlg");
    setWindowTitle(QStringLiteral("请选择桌子"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont formFont(QStringLiteral("Tahoma"));
    formFont.setPixelSize(11);
    setFont(formFont);
    setFixedSize(DesignClientWidth, DesignClientHeight);

    auto* formLayout = new QVBoxLayout(this);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);
    PanelTop = new QFrame(this);
    PanelTop->setObjectName("PanelTop");
    // The top panel keeps a height of 41 but stays hidden, so the bottom panel fills the whole
    // client area.
    PanelTop->setFixedHeight(41);
    PanelTop->hide();
    formLayout->addWidget(PanelTop);
    PanelBottom = new QFrame(this);
    PanelBottom->setObjectName("PanelBottom");
    formLayout->addWidget(PanelBottom, 1);

    auto* bottomLayout = new QHBoxLayout(PanelBottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(0);
    PanelTable = new QFrame(PanelBottom);
    PanelTable->setObjectName("PanelTable");
    PanelTable->setFrameShape(QFrame::NoFrame);
    bottomLayout->addWidget(PanelTable, 1);
    sbTable = new QScrollBar(Qt::Vertical, PanelBottom);
    sbTable->setObjectName("sbTable");
    sbTable->setFixedWidth(ScrollBarWidth);
    sbTable->setPageStep(LargeChange);
    bottomLayout->addWidget(sbTable);
    // valueChanged also fires when the dialog writes the bar itself; the flag skips those writes,
    // so only the user's moves reach sbTableChange.
    connect(sbTable, &QScrollBar::valueChanged, this, [this] {
        if (!m_ApplyingScrollBar)
            sbTableChange();
    });

    btCancel = new QPushButton(this);
    btCancel->setObjectName("btCancel");
    // With autoDefault off, the button does not become the dialog's default button when it takes
    // focus.
    btCancel->setAutoDefault(false);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    irTable = LoadRoomPicture(imageFolder, L"table.png");
    // One picture for each state index from 0 below RoomSeats, named seat<index>.png; ShowTable
    // picks them by a seat's state, not by its seat number.
    for (int state = 0; state < RoomSeats; ++state)
        irSeat[static_cast<size_t>(state)] =
            LoadRoomPicture(imageFolder, (L"seat" + std::to_wstring(state) + L".png").c_str());
    FormCreate();
}

TFormRoomDlg::~TFormRoomDlg() = default;

void TFormRoomDlg::FormCreate()
{
    PanelTable->setAutoFillBackground(true);
    QPalette palette = PanelTable->palette();
    palette.setColor(QPalette::Window, ColorFromVcl(RoomPanelColour));
    PanelTable->setPalette(palette);
}

void TFormRoomDlg::SetClientSize(int width, int height)
{
    // Only fixes the new size; the tables are placed again at the next show or refresh.
    setFixedSize(width, height);
}

void TFormRoomDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show the program asks for runs FormShow; a show sent by the window system, such as a
    // restore, does not.
    if (!event->spontaneous())
        FormShow();
}

void TFormRoomDlg::FormShow()
{
    // Parks the cancel button at 1×1 just outside the top-left corner; it takes no place in the
    // layouts.
    btCancel->setGeometry(-2, -2, 1, 1);
    // The panels take their sizes before the tables are placed.
    layout()->activate();
    // The scroll numbers need the panel's settled height and width, and ShowTables needs the
    // position that comes from them.
    UpdateScrollBar();
    ShowTables();
}

int TFormRoomDlg::GetTablesPerRow() const
{
    // The leading :: reaches the free layout function of the same name, with the table panel's
    // width.
    return ::GetTablesPerRow(PanelTable->width());
}

int TFormRoomDlg::GetRowCount() const
{
    return ::GetRowCount(static_cast<int>(m_Tables.size()), GetTablesPerRow());
}

void TFormRoomDlg::UpdateScrollBar()
{
    // Recomputed from the current bar, the table count, the tables per row and the panel height,
    // then copied onto the Qt bar.
    m_ScrollBar = UpdateRoomScrollBar(m_ScrollBar, static_cast<int>(m_Tables.size()), GetTablesPerRow(),
                                      PanelTable->height());
    ApplyScrollBar();
}

void TFormRoomDlg::ApplyScrollBar()
{
    m_ApplyingScrollBar = true;
    // std::max keeps the range valid: a highest position of -5 with a minimum of 0 gives the range
    // 0..0.
    sbTable->setRange(m_ScrollBar.m_Min, std::max(m_ScrollBar.m_Min, m_ScrollBar.HighestPosition()));
    sbTable->setValue(m_ScrollBar.m_Position);
    sbTable->setEnabled(m_ScrollBar.m_Enabled);
    m_ApplyingScrollBar = false;
}

void TFormRoomDlg::sbTableChange()
{
    // The Qt value is clamped by m_ScrollBar's rules; if the clamp changed it, the bar is set back
    // with the flag raised, so this method is not entered again.
    const int position = m_ScrollBar.Clamp(sbTable->value());
    m_ScrollBar.m_Position = position;
    if (sbTable->value() != position) {
        m_ApplyingScrollBar = true;
        sbTable->setValue(position);
        m_ApplyingScrollBar = false;
    }
    ShowTables();
}

void TFormRoomDlg::wheelEvent(QWheelEvent* event)
{
    // The vertical wheel turn; accepting it keeps the event from reaching the parent.
    FormMouseWheel(event->angleDelta().y());
    event->accept();
}

void TFormRoomDlg::FormMouseWheel(int delta)
{
    // A disabled bar ignores the wheel, and an unchanged position needs no redraw.
    if (!m_ScrollBar.m_Enabled)
        return;
    const int position = WheelRoomScrollPosition(m_ScrollBar, delta);
    if (position == m_ScrollBar.m_Position)
        return;
    m_ScrollBar.m_Position = position;
    // Written under the flag, so sbTableChange does not run ShowTables a second time.
    ApplyScrollBar();
    ShowTables();
}

void TFormRoomDlg::ShowTables()
{
    const int width = PanelTable->width();
    const int height = PanelTable->height();
    // Each table is placed by its index in m_Tables from the panel size and the scroll position;
    // tables out of view have their controls set hidden and are not laid out.
    for (size_t index = 0; index < m_Tables.size(); ++index) {
        CTable& table = m_Tables[index];
        const RoomTablePlace place = PlaceRoomTable(static_cast<int>(index), width, height, m_ScrollBar.m_Position);
        table.SetControlsVisible(place.m_InView);
        if (place.m_InView)
            ShowTable(table, place);
    }
}

void TFormRoomDlg::ShowTable(CTable& table, const RoomTablePlace& place)
{
    // Controls are made the first time a table comes into view, as children of PanelTable; each
    // seat click passes its tag on to OnSeatClick.
    if (!table.HasControls()) {
        table.CreateControls(*PanelTable, [this](int tag) { OnSeatClick(tag); });
        table.SetControlsVisible(true);
    }
    const int x = place.m_Left;
    const int y = place.m_Top;

    // A status other than 0 keeps the picture the table has.
    if (table.m_Status == 0)
        table.m_TableImage->setPixmap(irTable);
    // The table picture's geometry follows the pixmap's own size, so a null picture gets 0×0.
    const QPixmap tablePicture = table.m_TableImage->pixmap();
    table.m_TableImage->setGeometry(x + RoomTableLeft, y + RoomTableTop, tablePicture.width(),
                                    tablePicture.height());

    QLabel& tableLabel = *table.m_TableLabel;
    tableLabel.setText(ToQString(table.m_Text));
    SetTextColour(tableLabel, RoomTableLabelColour(table.m_TableColour));
    // A height of zero or less from heightForWidth falls back to the size hint. The label is
    // centred in RoomTableLabelHeight: a band of 40 with a text height of 14 gives an offset of
    // 13.
    const int tableLabelHeight = tableLabel.heightForWidth(RoomTableLabelWidth) > 0
                                     ? tableLabel.heightForWidth(RoomTableLabelWidth)
                                     : tableLabel.sizeHint().height();
    tableLabel.setGeometry(x + RoomTableLeft, y + RoomTableTop + (RoomTableLabelHeight - tableLabelHeight) / 2,
                           RoomTableLabelWidth, tableLabelHeight);
    // Puts the text above the table picture and the other sibling widgets.
    tableLabel.raise();

    for (int seat = 0; seat < RoomSeats; ++seat) {
        const auto slot = static_cast<size_t>(seat);
        const int state = table.m_SeatState[slot];
        // States 0 to 2 pick their own picture; any other value, such as -1 or 7, picks picture 3.
        const QPixmap& picture = irSeat[static_cast<size_t>(state >= 0 && state <= 2 ? state : 3)];
        QLabel& image = *table.m_SeatImage[slot];
        image.setPixmap(picture);
        const RoomPoint offset = RoomSeatOffset(seat);
        image.setGeometry(x + offset.m_X, y + offset.m_Y, picture.width(), picture.height());

        QLabel& label = *table.m_SeatLabel[slot];
        SetTextColour(label, RoomSeatLabelColour(table.m_SeatColour[slot], table.m_Uid[slot], m_OwnUid));
        label.setText(ToQString(table.m_Name[slot]));
        const int labelHeight = label.sizeHint().height();
        // The name label starts 40 pixels left of the seat picture and is 80 wider: a 50-wide seat
        // at x 100 gives a label from 60, 130 wide.
        label.setGeometry(image.x() - 40, RoomSeatLabelTop(seat, image.y(), image.height(), labelHeight),
                          image.width() + 80, labelHeight);
    }
}

void TFormRoomDlg::UpdateTables(const Json::Value& list)
{
    // A list that is not an array changes nothing, not even the scroll bar.
    if (!list.isArray())
        return;
    for (const Json::Value& entry : list) {
        // Entries without an integer "id" are skipped; every table with a matching id is refilled,
        // and an id that matches no table adds none.
        if (!qnp::JsonIsInteger(qnp::JsonMember(entry, "id")))
            continue;
        const int64_t id = qnp::JsonInt64(entry, "id");
        for (CTable& table : m_Tables) {
            if (table.m_Id == id)
                table.ParseJson(entry);
        }
    }
    UpdateScrollBar();
    ShowTables();
}

void TFormRoomDlg::OnSeatClick(int tag)
{
    // The tag packs the table and the seat as id × 10 + seat: tag 123 sends id 12 and sit 3.
    // Without m_Send the click is dropped. The dialog stays open either way.
    Json::Value message(Json::objectValue);
    message["proto"] = "sitclk";
    message["id"] = tag / 10;
    message["sit"] = tag % 10;
    if (m_Send)
        m_Send(message);
}
