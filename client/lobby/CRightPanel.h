#pragma once
// The main window's right column (panelRight): at the top panelPlayerInfo
// with the account buttons over the server's page (cwbAD); the page control
// with the lobby list and the six player buttons under it (tabsheetRoom) and
// the table list (tabsheetTable, its tab hidden); the chat panel at the
// bottom with the match-information panel over the two chat boxes, of which
// one shows at a time, and the chat line under them. Controls carry the
// names the forms give them; the logic behind them lives elsewhere.
//
// Widgets are owned by their Qt parents; the main window owns this panel.

#include <QWidget>

class CUserListModel;
class CWebView;
class QComboBox;
class QTabWidget;
class QTableView;
class QTextEdit;
class QToolButton;

class CRightPanel : public QWidget {
public:
    static constexpr int DefaultWidth = 340;
    static constexpr int ButtonPanelHeight = 41;
    static constexpr int MatchInfoHeight = 84;
    static constexpr int PlayerInfoHeight = 211;
    static constexpr int PlayerCtrlHeight = 30;

    explicit CRightPanel(QWidget* parent);

    // Multiplies every column width of both lists by scale (truncated).
    void ScaleListColumns(float scale);
    // The height of the lists' rows (ImageListRowHeight).
    void SetListRowHeight(int height);

    QWidget* panelPlayerInfo = nullptr;
    QWidget* panelButtons = nullptr;
    QToolButton* sbLogin = nullptr;
    QToolButton* sbChgPwd = nullptr;
    QToolButton* sbHelp = nullptr;
    CWebView* cwbAD = nullptr;
    QTabWidget* pagectrlMain = nullptr;
    QWidget* tabsheetRoom = nullptr;
    QWidget* tabsheetTable = nullptr;
    QTableView* listviewUser = nullptr;
    QTableView* listviewTableUser = nullptr;
    CUserListModel* listviewUserModel = nullptr;
    CUserListModel* listviewTableUserModel = nullptr;
    // Under the lobby list: the player buttons (their hints follow the
    // selected row).
    QWidget* panelPlayerCtrl = nullptr;
    QToolButton* sbLook = nullptr;
    QToolButton* sbTransferEnergy = nullptr;
    QToolButton* sbJoinTable = nullptr;
    QToolButton* sbRequestHuaShanLunJian = nullptr;
    QToolButton* sbRequestTogether = nullptr;
    QToolButton* sbRequestFight = nullptr;
    QWidget* panelChat = nullptr;
    QWidget* panelChatRichEdit = nullptr;
    QWidget* panelMatchInfo = nullptr;
    QTextEdit* reChatLobby = nullptr;
    QTextEdit* reChatTable = nullptr;
    QWidget* panelChatComBox = nullptr;
    QComboBox* comboboxChat = nullptr;

private:
    QTableView* MakeList(CUserListModel* model, QWidget* page);
    QToolButton* MakeButton(const QString& caption, const QString& hint);
    QToolButton* MakePlayerButton(const char* name, const QString& caption);
    QTextEdit* MakeChatBox();
};
