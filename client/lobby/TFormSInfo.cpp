/*
 * Shows the server's information answers in a tool window as a three-column table (item, content,
 * change) above a hidden chart panel. SetInfo appends each JSON answer to m_History, drops the
 * oldest ones beyond KeptAnswers, and hands the deque to CServerInfoModel. The model resets and
 * takes its row count from the newest answer's "data" array. Each cell is computed on request by
 * MakeServerInfoRow from the newest answer and the one before it. After each answer the columns
 * are fitted to their texts, and after the first answer the window is widened too; a hide by the
 * program clears the history.
 */
#include "client/lobby/TFormSInfo.h"

#include "client/lobby/ServerInfoRows.h"
#include "platform/core/form_position.h"
#include "platform/core/qtstrings.h"
#include "qnp/json_helpers.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHeaderView>
#include <QHideEvent>
#include <QShowEvent>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// Starting widths in pixels; FitTexts never leaves a column narrower than its widest text.
constexpr int ColumnWidths[] = {94, 120, 65};
constexpr int Columns = 3;
// The caption shares the title bar with the window's icon and close button:
// room for them, in title-bar heights.
constexpr int TitleBarButtonRoom = 3;

}  // namespace

// The model keeps only a pointer to the deque that TFormSInfo owns. A null or empty deque gives
// zero rows; a newest answer whose "data" has 12 elements gives 12 rows.
void CServerInfoModel::SetAnswers(const std::deque<Json::Value>* answers, uint32_t packageLength)
{
    beginResetModel();
    m_Answers = answers;
    m_PackageLength = packageLength;
    m_RowCount = answers && !answers->empty()
                     ? static_cast<int>(qnp::JsonArray(answers->back(), "data").size())
                     : 0;
    endResetModel();
}

int CServerInfoModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: no item has children.
    return parent.isValid() ? 0 : m_RowCount;
}

int CServerInfoModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant CServerInfoModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_Answers || m_Answers->empty())
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                   : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    // The change column compares with the second-newest answer; with only one answer, previous is
    // null. The row is built anew for each cell and role asked for.
    const Json::Value* previous = m_Answers->size() >= 2 ? &(*m_Answers)[m_Answers->size() - 2] : nullptr;
    const ServerInfoRow row = MakeServerInfoRow(m_Answers->back(), previous, m_PackageLength, index.row());
    switch (index.column()) {
    case 0: return ToQString(row.m_Name);
    case 1: return ToQString(row.m_Value);
    // Any column past 1 shows the change.
    default: return ToQString(row.m_Change);
    }
}

QVariant CServerInfoModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The vertical header is hidden, so only the horizontal captions are given.
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return section == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                            : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0: return QStringLiteral("项目");
    case 1: return QStringLiteral("内容");
    case 2: return QStringLiteral("变化");
    default: return {};
    }
}

// Qt::Tool makes a tool window that belongs to its owner.
TFormSInfo::TFormSInfo(QWidget* owner) : QWidget(owner, Qt::Tool)
{
    setObjectName("FormSInfo");
    setWindowTitle(QStringLiteral("服务器信息"));
    QFont formFont(QStringLiteral("新宋体"));
    formFont.setPixelSize(12);
    setFont(formFont);
    resize(DesignClientWidth, DesignClientHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ListViewInfoModel = new CServerInfoModel(this);
    ListViewInfo = new QTableView(this);
    ListViewInfo->setObjectName("ListViewInfo");
    ListViewInfo->setModel(ListViewInfoModel);
    ListViewInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewInfo->setSelectionMode(QAbstractItemView::SingleSelection);
    ListViewInfo->setShowGrid(true);
    ListViewInfo->verticalHeader()->hide();
    // Rows are the font height plus 4 pixels tall.
    ListViewInfo->verticalHeader()->setDefaultSectionSize(ListViewInfo->fontMetrics().height() + 4);
    ListViewInfo->horizontalHeader()->setHighlightSections(false);
    for (int column = 0; column < Columns; ++column)
        ListViewInfo->setColumnWidth(column, ColumnWidths[column]);
    layout->addWidget(ListViewInfo);

    PanelChart = new QFrame(this);
    PanelChart->setObjectName("PanelChart");
    PanelChart->setFixedHeight(220);
    PanelChart->hide();
    layout->addWidget(PanelChart);

    // FormCreate.
    m_PackageLength = 0;
    // Points the model at the empty history, so the view starts with no rows.
    ListViewInfoModel->SetAnswers(&m_History, m_PackageLength);
}

void TFormSInfo::SetInfo(const std::string& rawText, const Json::Value& document, uint32_t packageLength)
{
    (void)rawText;
    // rawText is not used; the parsed document is what goes into the history.
    m_History.push_back(document);
    while (m_History.size() > KeptAnswers)
        m_History.pop_front();
    m_PackageLength = packageLength;
    ListViewInfoModel->SetAnswers(&m_History, m_PackageLength);
    setWindowTitle(QStringLiteral("服务器信息 ") + ToQString(qnp::JsonString(document, "time")));
    // The window is fitted only for the first answer after a clear, so later answers never resize
    // it.
    FitTexts(m_History.size() == 1);
}

void TFormSInfo::FitTexts(bool fitWindow)
{
    // A cell's text keeps the style's margin on each side and the grid line.
    const int margin = ListViewInfo->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ListViewInfo) + 1;
    const QFontMetrics cellFont = ListViewInfo->fontMetrics();
    const QFontMetrics headerFont = ListViewInfo->horizontalHeader()->fontMetrics();
    const int headerMargin = ListViewInfo->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, ListViewInfo);
    const QAbstractItemModel* model = ListViewInfo->model();
    std::array<int, Columns> needed{};
    for (int column = 0; column < Columns; ++column) {
        const QString caption = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // A caption needs its width plus the header margin on each side; a cell needs its text,
        // its margin on each side and 1 for the grid line.
        int widest = headerFont.horizontalAdvance(caption) + 2 * headerMargin;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString text = model->data(model->index(row, column), Qt::DisplayRole).toString();
            widest = std::max(widest, cellFont.horizontalAdvance(text) + 2 * margin + 1);
        }
        needed[static_cast<size_t>(column)] = widest;
    }

    // Columns never narrower than their texts; a column that must grow takes
    // the room the others have beyond their own texts, then the window's.
    std::array<int, Columns> widths{};
    int total = 0;
    for (int column = 0; column < Columns; ++column) {
        const size_t c = static_cast<size_t>(column);
        widths[c] = std::max(ListViewInfo->columnWidth(column), needed[c]);
        total += widths[c];
    }
    const int available = ListViewInfo->viewport()->width();
    // From the first column on, each column gives up its width beyond its text until the total
    // fits. Widths 120, 150 and 80 with needs of 94, 150 and 60 in 300 pixels: the total of 350
    // loses 26 from column 0 and 20 from column 2, which leaves 304.
    for (int column = 0; column < Columns && total > available; ++column) {
        const size_t c = static_cast<size_t>(column);
        const int spare = std::min(widths[c] - needed[c], total - available);
        widths[c] -= spare;
        total -= spare;
    }
    for (int column = 0; column < Columns; ++column)
        ListViewInfo->setColumnWidth(column, widths[static_cast<size_t>(column)]);
    if (!fitWindow)
        return;

    const QFontMetrics titleFont(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    // The title's width plus three title-bar heights for the icon and the buttons.
    const int caption = titleFont.horizontalAdvance(windowTitle()) + TitleBarButtonRoom * titleFont.height();
    // Any excess the columns could not give up widens the window; the window only ever grows.
    const int columns = width() + std::max(0, total - available);
    const int wanted = std::max({width(), caption, columns});
    if (wanted > width())
        resize(wanted, height());
}

void TFormSInfo::FormHide()
{
    // With the history empty, the next SetInfo counts as the first answer and fits the window
    // again.
    m_History.clear();
    m_PackageLength = 0;
    ListViewInfoModel->SetAnswers(&m_History, m_PackageLength);
}

void TFormSInfo::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Opens centred on the main form.
    if (!event->spontaneous())
        PlaceFormCentred(*this, parentWidget());
}

void TFormSInfo::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Only a hide the program asks for clears the history; a hide sent by the window system, such
    // as minimising, keeps it.
    if (!event->spontaneous())
        FormHide();
}
