/*
 * Builds and drives the saved-games dialog. The constructor lays out the list, the paging buttons,
 * the info label and the hidden number field, and FormCreate resets the chosen recording. At the
 * first show, FormShow prepares the save folder and builds the day pages once: from the binary
 * list when m_Json is empty, otherwise from the JSON. It then shows page 0. ShowPage fills the
 * rows and enables the paging buttons from the view of m_PageIndex, which the four button handlers
 * move. A double click replays a saved file if it is in the save folder; otherwise it asks the
 * caller's callback for the recording, as Enter in editIdx does.
 */
#include "client/lobby/TFormSaveListDlg.h"

#include "client/main/ScreenScale.h"
#include "platform/core/qtstrings.h"
#include "qnp/log.h"
#include "util/files.h"
#include "util/format.h"
#include "util/numbers.h"
#include "util/textconv.h"

#include <QFrame>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include <ctime>
#include <filesystem>

TFormSaveListDlg::TFormSaveListDlg(QWidget* owner, int dpi)
    : QDialog(owner), m_Dpi(dpi), m_List(std::make_unique<qnp::CGameKavrelSaveList>())
{
    setObjectName("FormSaveListDlg");
    setWindowTitle(QStringLiteral("对局列表"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont formFont(QStringLiteral("新宋体"));
    formFont.setPixelSize(16);
    setFont(formFont);
    setFixedSize(DesignClientWidth, DesignClientHeight);

    PanelMain = new QFrame(this);
    PanelMain->setObjectName("PanelMain");
    PanelMain->setFrameShape(QFrame::NoFrame);
    PanelMain->setGeometry(0, 0, DesignClientWidth, 377);
    ListViewMain = new QTreeWidget(PanelMain);
    ListViewMain->setObjectName("ListViewMain");
    ListViewMain->setGeometry(0, 0, DesignClientWidth, 377);
    ListViewMain->setRootIsDecorated(false);
    ListViewMain->setUniformRowHeights(true);
    ListViewMain->setSelectionMode(QAbstractItemView::SingleSelection);
    ListViewMain->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewMain->setHeaderLabels({QStringLiteral("序"), QStringLiteral("对局时间"), QStringLiteral("结果"),
                                   QStringLiteral("类型")});
    ListViewMain->header()->setStretchLastSection(false);
    ListViewMain->setColumnWidth(0, 60);
    ListViewMain->setColumnWidth(1, 200);
    ListViewMain->setColumnWidth(2, 60);
    ListViewMain->setColumnWidth(3, 60);
    // The handler ignores the item the signal passes and works from the list's current item
    // instead.
    connect(ListViewMain, &QTreeWidget::itemDoubleClicked, this, [this] { ListViewMainDblClick(); });

    auto makeButton = [this](const char* name, const char* caption, int left, int top) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setText(QString::fromUtf8(caption));
        button->setGeometry(left, top, 35, 30);
        button->setAutoRaise(true);
        return button;
    };
    sbFirst = makeButton("sbFirst", "|<", 215, 383);
    sbPrev = makeButton("sbPrev", "<<", 256, 383);
    sbNext = makeButton("sbNext", ">>", 300, 383);
    sbLast = makeButton("sbLast", ">|", 341, 382);
    connect(sbFirst, &QToolButton::clicked, this, [this] { sbFirstClick(); });
    connect(sbPrev, &QToolButton::clicked, this, [this] { sbPrevClick(); });
    connect(sbNext, &QToolButton::clicked, this, [this] { sbNextClick(); });
    connect(sbLast, &QToolButton::clicked, this, [this] { sbLastClick(); });

    LabelInfo = new QLabel(this);
    LabelInfo->setObjectName("LabelInfo");
    LabelInfo->setGeometry(17, 391, 190, 20);

    ButtonCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    ButtonCancel->setObjectName("ButtonCancel");
    ButtonCancel->setAutoDefault(false);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    editIdx = new QLineEdit(this);
    editIdx->setObjectName("editIdx");
    editIdx->setGeometry(176, 389, 65, 24);
    // Limits typing to numbers up to the largest int32; editIdxKeyPress still checks the text
    // itself before sending.
    editIdx->setValidator(new QIntValidator(0, 2147483647, editIdx));
    // Enter in this field is caught by eventFilter before the dialog sees it.
    editIdx->installEventFilter(this);
    editIdx->hide();

    FormCreate();
}

TFormSaveListDlg::~TFormSaveListDlg() = default;

void TFormSaveListDlg::FormCreate()
{
    // A zero size keeps the cancel button out of sight; a click from code still rejects the
    // dialog.
    ButtonCancel->setGeometry(0, 0, 0, 0);
    // -1 means no row has been chosen yet.
    m_ChosenRecording = -1;
    LabelInfo->clear();
}

void TFormSaveListDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_Shown makes FormShow run once per dialog, so a later show keeps the built pages and the
    // current page.
    if (!m_Shown) {
        m_Shown = true;
        FormShow();
    }
}

void TFormSaveListDlg::FormShow()
{
    const CScreenScale scale(m_Dpi);
    // When the caller has shown editIdx, the paging buttons shift right by 35 design pixels times
    // the DPI scale so they clear the field, which spans 176 to 241; at scale 1.0 sbFirst moves
    // from 215 to 250.
    if (!editIdx->isHidden()) {
        for (QToolButton* button : {sbFirst, sbPrev, sbNext, sbLast})
            button->move(static_cast<int>(static_cast<float>(button->x()) + 35 * scale.GetScale()), button->y());
    }
    // The caption first shows the binary list's count; BuildPagesFromJson replaces it with the
    // count it returns.
    SetCaption(m_List->count);
    // Pages are built only when none exist yet.
    if (m_Pages.GetPageCount() == 0) {
        if (m_Json.empty())
            BuildPagesFromList();
        else
            BuildPagesFromJson();
    }
    // With no pages the index is -1, and ShowPage then leaves the list empty.
    m_PageIndex = m_Pages.GetPageCount() > 0 ? 0 : -1;
    ShowPage();
}

void TFormSaveListDlg::SetCaption(int count)
{
    setWindowTitle(ToQString(FormatStringW(L"对局列表 - %s - 总计: %d - 双击复盘", m_CaptionText, count)));
}

void TFormSaveListDlg::PrepareSaveFolder()
{
    if (m_SaveFolder.empty())
        return;
    CreateFolders(WideToUtf8(m_SaveFolder));
    // m_Now lets the caller supply the clock; without it the system time, in seconds since 1970,
    // is used.
    const int64_t now = m_Now ? m_Now() : static_cast<int64_t>(std::time(nullptr));
    PruneSaveFolder(m_SaveFolder, now);
}

void TFormSaveListDlg::BuildPagesFromList()
{
    // The leading :: calls the free builder from SaveListPages.h rather than this member, so there
    // is no recursion.
    PrepareSaveFolder();
    ::BuildPagesFromList(*m_List, m_Pages, m_FormatTime);
}

void TFormSaveListDlg::BuildPagesFromJson()
{
    PrepareSaveFolder();
    SetCaption(::BuildPagesFromJson(m_Json, m_OwnUid, m_Pages, m_FormatTime));
}

void TFormSaveListDlg::ShowPage()
{
    // An index outside the built pages, such as -1 or past the last page, leaves the rows, label
    // and buttons as they were.
    if (m_PageIndex < 0 || m_PageIndex >= m_Pages.GetPageCount())
        return;
    const SaveListView view = ViewOfPage(m_Pages, m_PageIndex);
    // The rows are rebuilt from scratch on every page change.
    ListViewMain->clear();
    for (const SaveListRow& row : view.m_Rows) {
        auto* item = new QTreeWidgetItem(ListViewMain);  // owned by the list
        item->setText(0, ToQString(row.m_Number));
        item->setText(1, ToQString(row.m_TimeText));
        item->setText(2, ToQString(row.m_ResultText));
        item->setText(3, ToQString(row.m_KindText));
    }
    LabelInfo->setText(ToQString(view.m_Label));
    // The back and forward pairs are enabled from the view, which keeps button clicks within the
    // pages.
    sbFirst->setEnabled(view.m_CanGoBack);
    sbPrev->setEnabled(view.m_CanGoBack);
    sbNext->setEnabled(view.m_CanGoForward);
    sbLast->setEnabled(view.m_CanGoForward);
}

void TFormSaveListDlg::sbFirstClick()
{
    m_PageIndex = 0;
    ShowPage();
}

void TFormSaveListDlg::sbPrevClick()
{
    // Range checking is left to ShowPage and to the buttons' enabled state.
    --m_PageIndex;
    ShowPage();
}

void TFormSaveListDlg::sbNextClick()
{
    ++m_PageIndex;
    ShowPage();
}

void TFormSaveListDlg::sbLastClick()
{
    // With no pages this gives -1, which ShowPage ignores.
    m_PageIndex = m_Pages.GetPageCount() - 1;
    ShowPage();
}

void TFormSaveListDlg::ListViewMainDblClick()
{
    QTreeWidgetItem* item = ListViewMain->currentItem();
    // Nothing happens unless the current item is also selected.
    if (!item || !item->isSelected())
        return;
    // The row is looked up by its position within the current page; if no node is found, the click
    // does nothing.
    const CSaveListNode* node = NodeOfRow(m_Pages, m_PageIndex, ListViewMain->indexOfTopLevelItem(item));
    if (!node)
        return;
    // The number is stored before either path, so GetChosenRecording reports it even when the file
    // is replayed locally.
    m_ChosenRecording = node->m_RecordingNumber;
    // m_SaveFolder ends in '/', so plain concatenation gives the file's path.
    const std::wstring path = m_SaveFolder + node->m_FileName;
    std::error_code error;
    // The error_code overload keeps a failing file check from throwing; a failure counts as no
    // file.
    if (!m_SaveFolder.empty() && std::filesystem::is_regular_file(std::filesystem::path(WideToUtf8(path)), error)) {
        // Once the file is found, the server is never asked: a missing starter or a failed start
        // is only logged.
        if (!m_StartReplay || !m_StartReplay(path))
            Log(4, "The replay of %s could not be started", WideToUtf8(node->m_FileName));
        return;
    }
    RequestRecording(m_ChosenRecording);
}

void TFormSaveListDlg::RequestRecording(int64_t number)
{
    // Without a callback the request is dropped.
    if (m_AskForRecording)
        m_AskForRecording(number);
}

void TFormSaveListDlg::editIdxKeyPress()
{
    const std::string text = WideToUtf8(FromQString(editIdx->text()));
    // Example: "12" requests recording 12; "0" parses to 0 and sends nothing; text with a
    // non-digit sends nothing.
    if (IsAllDigits(text)) {
        const int32_t number = ParseLeadingInt32(text);
        if (number > 0)
            RequestRecording(number);
    }
    // Selecting the whole text lets the next number typed replace it.
    editIdx->selectAll();
}

bool TFormSaveListDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editIdx && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            editIdxKeyPress();
            return true;  // swallowed: Enter must not close the dialog
        }
    }
    // Other keys, and events for other objects, take the dialog's normal handling.
    return QDialog::eventFilter(watched, event);
}
