#pragma once
// TFormSInfo: the administrators' server-information tool window. Each
// "sinfo" answer is handed to SetInfo; the list shows one row per element of
// the latest answer with the change since the answer before it
// (ServerInfoRows.h). Rows are made on demand by the list's model from the
// last two answers, the only ones kept. Hiding the window forgets them, so
// the first answer after showing it again has no change column.
//
// Widgets belong to the window. UI thread only.

#include <QAbstractTableModel>
#include <QWidget>

#include <json/value.h>

#include <cstdint>
#include <deque>
#include <string>

class QFrame;
class QTableView;

// The list's rows, made from the window's answers on each request.
class CServerInfoModel final : public QAbstractTableModel {
public:
    explicit CServerInfoModel(QObject* parent) : QAbstractTableModel(parent) {}

    // Makes the list's row count that of answer's "data" and repaints.
    void SetAnswers(const std::deque<Json::Value>* answers, uint32_t packageLength);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const std::deque<Json::Value>* m_Answers = nullptr;  // owned by the window
    uint32_t m_PackageLength = 0;
    int m_RowCount = 0;
};

class TFormSInfo : public QWidget {
public:
    static constexpr int DesignClientWidth = 284;
    static constexpr int DesignClientHeight = 669;

    explicit TFormSInfo(QWidget* owner);

    // document: the "sinfo" answer itself (never a batch around it);
    // rawText, its text as received, is not needed: the parsed answer is kept.
    void SetInfo(const std::string& rawText, const Json::Value& document, uint32_t packageLength);
    void FormHide();

    int GetAnswerCount() const { return static_cast<int>(m_History.size()); }
    uint32_t GetPackageLength() const { return m_PackageLength; }

    QTableView* ListViewInfo = nullptr;
    CServerInfoModel* ListViewInfoModel = nullptr;
    QFrame* PanelChart = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Widens the columns that would cut a text of theirs, and, after the
    // first answer, the window when the columns or the caption need it.
    void FitTexts(bool fitWindow);

    static constexpr size_t KeptAnswers = 2;
    std::deque<Json::Value> m_History;  // oldest first
    uint32_t m_PackageLength = 0;
};
