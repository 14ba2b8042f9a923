#pragma once
// The main window's right column (panelRight): the account buttons at the
// top, the page control with the lobby list (tabsheetRoom) and the table list
// (tabsheetTable, its tab hidden), and the chat panel at the bottom with the
// match-information panel over the two chat boxes, of which one shows at a
// time. Controls carry the names the forms give them.
//
// Widgets are owned by their Qt parents; the main window owns this panel.

#include <QWidget>

class CUserListModel;
class QTabWidget;
class QTableView;
class QTextEdit;
class QToolButton;

class CRightPanel : public QWidget {
public:
    static constexpr int DefaultWidth = 340;
    static constexpr int ButtonPanelHeight = 41;
    static constexpr int MatchInfoHeight = 84;

    explicit CRightPanel(QWidget* parent);

    // Multiplies every column width of both lists by scale (truncated).
    void ScaleListColumns(float scale);
    // The height of the lists' rows (ImageListRowHeight).
    void SetListRowHeight(int height);

    QWidget* panelButtons = nullptr;
    QToolButton* sbLogin = nullptr;
    QToolButton* sbChgPwd = nullptr;
    QToolButton* sbHelp = nullptr;
    QTabWidget* pagectrlMain = nullptr;
    QWidget* tabsheetRoom = nullptr;
    QWidget* tabsheetTable = nullptr;
    QTableView* listviewUser = nullptr;
    QTableView* listviewTableUser = nullptr;
    CUserListModel* listviewUserModel = nullptr;
    CUserListModel* listviewTableUserModel = nullptr;
    QWidget* panelChat = nullptr;
    QWidget* panelChatRichEdit = nullptr;
    QWidget* panelMatchInfo = nullptr;
    QTextEdit* reChatLobby = nullptr;
    QTextEdit* reChatTable = nullptr;

private:
    QTableView* MakeList(CUserListModel* model, QWidget* page);
    QToolButton* MakeButton(const QString& caption, const QString& hint);
    QTextEdit* MakeChatBox();
};
