/*
 * Fills a table's data from one room JSON element and builds, shows and frees the labels that draw
 * it. ParseJson reads every field but the id through two local helpers that turn a missing or
 * mistyped array element into 0 or empty text. CreateControls then makes the table's picture and
 * label and, per seat, a clickable seat picture and a name label, all as children of the given
 * panel; SetControlsVisible toggles them together. The copy constructor copies data only, so a
 * copy starts without controls, and the destructor deletes whatever controls exist.
 */
#include "client/lobby/CTable.h"

#include "qnp/json_helpers.h"
#include "util/textconv.h"

#include <QLabel>
#include <QMouseEvent>

namespace {

// One element of an array member; 0 when the member is not an array, the
// element is missing or is not an integer.
int64_t ElementInteger(const Json::Value& entry, const char* key, Json::ArrayIndex index)
{
    // The index is checked before the array is read, so a short array gives 0 for the seats past
    // its end: with two entries, seats 2 and 3 read 0.
    const Json::Value& array = qnp::JsonArray(entry, key);
    if (index >= array.size() || !qnp::JsonIsInteger(array[index]))
        return 0;
    return array[index].asInt64();
}

std::wstring ElementText(const Json::Value& entry, const char* key, Json::ArrayIndex index)
{
    const Json::Value& array = qnp::JsonArray(entry, key);
    if (index >= array.size() || !array[index].isString())
        return {};
    return Utf8ToWide(array[index].asString());
}

// Unsigned 32-bit values travel in an int: a Windows colour keeps its bits.
int AsColour(int64_t value)
{
    // The int64 is cut to its low 32 bits, then read as signed: 0xFFFFFFFF becomes -1, while
    // 0x00FF00 stays 0x00FF00.
    return static_cast<int>(static_cast<uint32_t>(value));
}

// A seat picture: a label that reports a left click.
class CSeatImage final : public QLabel {
public:
    CSeatImage(QWidget* parent, std::function<void()> click) : QLabel(parent), m_Click(std::move(click)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release must land inside the label, so a press dragged off and released elsewhere is
        // no click; the base handler runs either way.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_Click)
            m_Click();
        QLabel::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_Click;
};

}  // namespace

// The control pointers keep their null defaults, so HasControls is false on the copy and the two
// destructors never free the same label.
CTable::CTable(const CTable& other)
    : m_Id(other.m_Id), m_Text(other.m_Text), m_SeatState(other.m_SeatState), m_Name(other.m_Name),
      m_Uid(other.m_Uid), m_Status(other.m_Status), m_TableColour(other.m_TableColour),
      m_SeatColour(other.m_SeatColour)
{
    // The data only: controls belong to one table and are never shared.
}

CTable::~CTable()
{
    // Entries still null because CreateControls never ran are deleted as null pointers, which does
    // nothing.
    for (QLabel* label : m_SeatLabel)
        delete label;
    for (QLabel* image : m_SeatImage)
        delete image;
    delete m_TableLabel;
    delete m_TableImage;
}

void CTable::ParseJson(const Json::Value& entry)
{
    m_TableColour = AsColour(qnp::JsonInt64(entry, "tablecolor"));
    m_Status = static_cast<int>(qnp::JsonInt64(entry, "status"));
    m_Text = Utf8ToWide(qnp::JsonString(entry, "text"));
    // Seat n reads element n of each per-seat array, so seat 2 takes color[2], name[2], uid[2] and
    // sex[2].
    for (int seat = 0; seat < RoomSeats; ++seat) {
        const auto index = static_cast<Json::ArrayIndex>(seat);
        const auto slot = static_cast<size_t>(seat);
        m_SeatColour[slot] = AsColour(ElementInteger(entry, "color", index));
        m_Name[slot] = ElementText(entry, "name", index);
        m_Uid[slot] = static_cast<uint32_t>(ElementInteger(entry, "uid", index));
        m_SeatState[slot] = static_cast<int>(ElementInteger(entry, "sex", index));
    }
}

void CTable::CreateControls(QWidget& panel, std::function<void(int tag)> seatClick)
{
    // The table image exists exactly when CreateControls has run, so it stands for all ten
    // controls and a second call changes nothing.
    if (m_TableImage)
        return;
    m_TableImage = new QLabel(&panel);
    m_TableLabel = new QLabel(&panel);
    m_TableLabel->setTextFormat(Qt::PlainText);
    m_TableLabel->setAlignment(Qt::AlignCenter);
    m_TableLabel->setWordWrap(true);
    QFont tableFont = m_TableLabel->font();
    tableFont.setPointSize(16);
    m_TableLabel->setFont(tableFont);
    for (int seat = 0; seat < RoomSeats; ++seat) {
        // The tag packs table and seat: table 7, seat 3 gives 73.
        const int tag = m_Id * 10 + seat;
        // Each seat's closure holds its own copy of the handler and its tag; an empty handler
        // makes the click do nothing.
        auto* image = new CSeatImage(&panel, [seatClick, tag] {
            if (seatClick)
                seatClick(tag);
        });
        image->setCursor(Qt::PointingHandCursor);
        // The same tag is also kept as the widget's "Tag" property.
        image->setProperty("Tag", tag);
        m_SeatImage[static_cast<size_t>(seat)] = image;
        auto* label = new QLabel(&panel);
        // Player names are plain text.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        QFont seatFont = label->font();
        seatFont.setPointSize(12);
        label->setFont(seatFont);
        m_SeatLabel[static_cast<size_t>(seat)] = label;
    }
}

void CTable::SetControlsVisible(bool visible)
{
    // Before CreateControls there is nothing to show or hide.
    if (!m_TableImage)
        return;
    m_TableImage->setVisible(visible);
    m_TableLabel->setVisible(visible);
    for (int seat = 0; seat < RoomSeats; ++seat) {
        m_SeatImage[static_cast<size_t>(seat)]->setVisible(visible);
        m_SeatLabel[static_cast<size_t>(seat)]->setVisible(visible);
    }
}
