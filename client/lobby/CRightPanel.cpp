/*
 * Builds the lobby's right column from top to bottom. At the top is a fixed-height player info
 * strip: three tool buttons over the ad view. Below it is a two-tab page with the lobby and table
 * player lists, the lobby tab also carrying six player buttons. Last comes the chat area: match
 * info, two read-only chat boxes and the editable chat line. Every widget is made in the
 * constructor and kept as a named member for other code to connect; ScaleListColumns and
 * SetListRowHeight later adjust both lists together.
 */
#include "client/lobby/CRightPanel.h"

#include "client/lobby/CUserListModel.h"
#include "client/lobby/CWebView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Index of the table tab, which is added second and starts hidden.
constexpr int TabTable = 1;
constexpr int ButtonWidth = 110;
constexpr int ButtonHeight = 39;
// Row height both lists get at creation, until SetListRowHeight changes it.
constexpr int DefaultRowHeight = 17;

QFont FormFont(const char16_t* face, int pixelSize)
{
    // The size is set in pixels, so it does not follow the screen's DPI the way a point size
    // would.
    QFont font(QString::fromUtf16(face));
    font.setPixelSize(pixelSize);
    return font;
}

}  // namespace

CRightPanel::CRightPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName("panelRight");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    panelPlayerInfo = new QWidget(this);
    panelPlayerInfo->setObjectName("panelPlayerInfo");
    panelPlayerInfo->setFixedHeight(PlayerInfoHeight);
    auto* playerInfo = new QVBoxLayout(panelPlayerInfo);
    playerInfo->setContentsMargins(0, 0, 0, 0);
    playerInfo->setSpacing(0);
    // The button strip is a child of panelPlayerInfo and sits above the ad view in that column.
    panelButtons = new QWidget(panelPlayerInfo);
    panelButtons->setObjectName("panelButtons");
    panelButtons->setFixedHeight(ButtonPanelHeight);
    auto* buttons = new QHBoxLayout(panelButtons);
    buttons->setContentsMargins(2, 1, 2, 1);
    buttons->setSpacing(2);
    // MakeButton parents into panelButtons, so panelButtons must exist before these calls.
    sbLogin = MakeButton(QStringLiteral("重新登录"), QStringLiteral("重新登录游戏"));
    sbLogin->setObjectName("sbLogin");
    sbChgPwd = MakeButton(QStringLiteral("修改密码"), QStringLiteral("修改当前账号的登录密码"));
    sbChgPwd->setObjectName("sbChgPwd");
    sbHelp = MakeButton(QStringLiteral("游戏说明"), QStringLiteral("游戏说明"));
    sbHelp->setObjectName("sbHelp");
    for (QToolButton* button : {sbLogin, sbChgPwd, sbHelp})
        buttons->addWidget(button);
    buttons->addStretch();
    playerInfo->addWidget(panelButtons);
    cwbAD = new CWebView(panelPlayerInfo);
    cwbAD->setObjectName("cwbAD");
    // Stretch 1 gives the ad view all the strip's height left under the fixed-height button row.
    playerInfo->addWidget(cwbAD, 1);
    column->addWidget(panelPlayerInfo);

    pagectrlMain = new QTabWidget(this);
    pagectrlMain->setObjectName("pagectrlMain");
    pagectrlMain->setDocumentMode(false);
    // The tab pages start without a parent; addTab below reparents them into the tab widget.
    tabsheetRoom = new QWidget;
    tabsheetRoom->setObjectName("tabsheetRoom");
    tabsheetTable = new QWidget;
    tabsheetTable->setObjectName("tabsheetTable");
    // Both models are children of the panel rather than of their views.
    listviewUserModel = new CUserListModel(UserListColumns(), this);
    listviewTableUserModel = new CUserListModel(TableUserListColumns(), this);
    // MakeList installs the page's layout, which tabsheetRoom->layout() below relies on; the
    // button panel is added after the list, so it sits under it.
    listviewUser = MakeList(listviewUserModel, tabsheetRoom);
    listviewUser->setObjectName("listviewUser");
    // MakePlayerButton parents into panelPlayerCtrl, so the panel must exist before the six
    // buttons.
    panelPlayerCtrl = new QWidget(tabsheetRoom);
    panelPlayerCtrl->setObjectName("panelPlayerCtrl");
    panelPlayerCtrl->setFixedHeight(PlayerCtrlHeight);
    auto* playerButtons = new QHBoxLayout(panelPlayerCtrl);
    playerButtons->setContentsMargins(1, 1, 1, 1);
    playerButtons->setSpacing(1);
    sbLook = MakePlayerButton("sbLook", QStringLiteral("旁观对局"));
    sbTransferEnergy = MakePlayerButton("sbTransferEnergy", QStringLiteral("传输内力"));
    sbJoinTable = MakePlayerButton("sbJoinTable", QStringLiteral("加入桌子"));
    sbRequestHuaShanLunJian = MakePlayerButton("sbRequestHuaShanLunJian", QStringLiteral("华山论剑"));
    sbRequestTogether = MakePlayerButton("sbRequestTogether", QStringLiteral("邀请合作"));
    sbRequestFight = MakePlayerButton("sbRequestFight", QStringLiteral("邀请对战"));
    for (QToolButton* button :
         {sbLook, sbTransferEnergy, sbJoinTable, sbRequestHuaShanLunJian, sbRequestTogether, sbRequestFight})
        playerButtons->addWidget(button, 1);
    tabsheetRoom->layout()->addWidget(panelPlayerCtrl);
    // A header click sorts the lobby list by that column.
    connect(listviewUser->horizontalHeader(), &QHeaderView::sectionClicked, listviewUserModel,
            [model = listviewUserModel](int column) { model->SortByColumn(column); });
    // The table list gets no header-click sorting, unlike the lobby list.
    listviewTableUser = MakeList(listviewTableUserModel, tabsheetTable);
    listviewTableUser->setObjectName("listviewTableUser");
    pagectrlMain->addTab(tabsheetRoom, QStringLiteral(" 房间 1 "));
    pagectrlMain->addTab(tabsheetTable, QStringLiteral(" 桌号 1 "));
    // Only the room tab shows at first; the table tab stays hidden until other code shows it.
    pagectrlMain->tabBar()->setTabVisible(TabTable, false);
    column->addWidget(pagectrlMain, 1);

    panelChat = new QWidget(this);
    panelChat->setObjectName("panelChat");
    auto* chat = new QVBoxLayout(panelChat);
    chat->setContentsMargins(0, 0, 0, 0);
    chat->setSpacing(0);
    panelChatRichEdit = new QWidget(panelChat);
    panelChatRichEdit->setObjectName("panelChatRichEdit");
    auto* boxes = new QVBoxLayout(panelChatRichEdit);
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->setSpacing(0);
    panelMatchInfo = new QWidget(panelChatRichEdit);
    panelMatchInfo->setObjectName("panelMatchInfo");
    panelMatchInfo->setFixedHeight(MatchInfoHeight);
    // MakeChatBox parents into panelChatRichEdit, so that panel is built first; both boxes take
    // stretch 1 and share the height under the match info.
    reChatLobby = MakeChatBox();
    reChatLobby->setObjectName("reChatLobby");
    reChatTable = MakeChatBox();
    reChatTable->setObjectName("reChatTable");
    boxes->addWidget(panelMatchInfo);
    boxes->addWidget(reChatLobby, 1);
    boxes->addWidget(reChatTable, 1);
    chat->addWidget(panelChatRichEdit, 1);
    panelChatComBox = new QWidget(panelChat);
    panelChatComBox->setObjectName("panelChatComBox");
    auto* line = new QHBoxLayout(panelChatComBox);
    line->setContentsMargins(0, 1, 0, 1);
    comboboxChat = new QComboBox(panelChatComBox);
    comboboxChat->setObjectName("comboboxChat");
    comboboxChat->setEditable(true);
    // The history is kept by the chat input, newest first; Enter must not
    // add the line a second time.
    comboboxChat->setInsertPolicy(QComboBox::NoInsert);
    comboboxChat->setMaxVisibleItems(12);
    line->addWidget(comboboxChat);
    chat->addWidget(panelChatComBox);
    column->addWidget(panelChat);
}

void CRightPanel::ScaleListColumns(float scale)
{
    // Each column's current width is multiplied, so a second call applies the scale again; widths
    // truncate, so 75 at scale 1.5 becomes 112.
    for (QTableView* list : {listviewUser, listviewTableUser}) {
        QHeaderView* header = list->horizontalHeader();
        for (int column = 0; column < header->count(); ++column)
            header->resizeSection(column, static_cast<int>(static_cast<float>(header->sectionSize(column)) * scale));
    }
}

void CRightPanel::SetListRowHeight(int height)
{
    for (QTableView* list : {listviewUser, listviewTableUser}) {
        // The minimum is set with the default, so a row height below the old minimum can still
        // take effect.
        list->verticalHeader()->setMinimumSectionSize(height);
        list->verticalHeader()->setDefaultSectionSize(height);
    }
}

// Makes a read-only, single-row-selection table for model and places it alone in a new layout on
// page, with column widths taken from the model.
QTableView* CRightPanel::MakeList(CUserListModel* model, QWidget* page)
{
    auto* list = new QTableView(page);
    list->setModel(model);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(true);
    list->setWordWrap(false);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->verticalHeader()->hide();
    QHeaderView* header = list->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The last column stretches to fill whatever width the others leave.
    header->setStretchLastSection(true);
    // The icon column is narrower than the style's default minimum.
    header->setMinimumSectionSize(16);
    // Widths start from the model's per-column values; the user can drag them afterwards.
    for (int column = 0; column < model->columnCount(); ++column)
        header->resizeSection(column, model->ColumnWidth(column));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    list->verticalHeader()->setMinimumSectionSize(DefaultRowHeight);
    list->verticalHeader()->setDefaultSectionSize(DefaultRowHeight);
    return list;
}

// Top-strip buttons are a fixed 110 by 39 pixels, flat until hovered, with a 17-pixel font.
QToolButton* CRightPanel::MakeButton(const QString& caption, const QString& hint)
{
    auto* button = new QToolButton(panelButtons);
    button->setText(caption);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setFixedSize(ButtonWidth, ButtonHeight);
    button->setFont(FormFont(u"新宋体", 17));
    return button;
}

QToolButton* CRightPanel::MakePlayerButton(const char* name, const QString& caption)
{
    auto* button = new QToolButton(panelPlayerCtrl);
    button->setObjectName(name);
    button->setText(caption);
    button->setAutoRaise(true);
    // Text only, since the player buttons carry no icons.
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Six share the column's width, whatever their captions ask for.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    button->setFont(FormFont(u"宋体", 12));
    return button;
}

// Chat boxes are read-only, plain text and without undo history, yet their text can still be
// selected for copying.
QTextEdit* CRightPanel::MakeChatBox()
{
    auto* box = new QTextEdit(panelChatRichEdit);
    box->setReadOnly(true);
    box->setUndoRedoEnabled(false);
    box->setAcceptRichText(false);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return box;
}
