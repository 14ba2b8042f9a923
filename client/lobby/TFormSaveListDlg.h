#pragma once
// TFormSaveListDlg: the modal list of a player's saved games, one page per
// calendar day (SaveListPages.h), paged with "|<", "<<", ">>", ">|".
// A double click on a row replays that game: from its file in the save
// folder when it is there (a second copy of the program on the file's path,
// as one argument), otherwise by asking the server for the recording
// (AskForSavedGame: {"proto":"reqsave","idx":n}, only while the game
// connection is up; only the game asked for last starts a replay). The
// dialog stays open. Administrators type any recording number into editIdx
// and press Enter (a text that is not a number above 0 sends nothing).
//
// The caller fills the members (the request, caption text, the binary list
// or the JSON text, own uid, save folder, clock, replay starter) and runs
// exec(). The pages are built at the first show, after the save folder is
// made and pruned.
//
// Controls carry the form's names; widgets belong to the dialog. UI thread
// only.

#include "client/main/SaveListPages.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;

class TFormSaveListDlg : public QDialog {
public:
    static constexpr int DesignClientWidth = 415;
    static constexpr int DesignClientHeight = 421;

    // dpi: the screen DPI the layout is scaled by (96 = 1.0).
    explicit TFormSaveListDlg(QWidget* owner, int dpi = 96);
    ~TFormSaveListDlg() override;

    // What the caller fills before the run.
    // Asks the server for a recording (and remembers that it was asked for).
    std::function<void(int64_t number)> m_AskForRecording;
    std::wstring m_CaptionText;
    qnp::CGameKavrelSaveList& GetList() { return *m_List; }
    std::string m_Json;
    uint32_t m_OwnUid = 0;
    std::wstring m_SaveFolder;  // ends in '/'
    std::function<int64_t()> m_Now;                                  // seconds since 1970
    TimeFormatter m_FormatTime;                                      // empty: local time
    std::function<bool(const std::wstring& path)> m_StartReplay;     // a second copy on a file

    // Handlers.
    void sbFirstClick();
    void sbPrevClick();
    void sbNextClick();
    void sbLastClick();
    void ListViewMainDblClick();
    void editIdxKeyPress();

    // For the tests.
    const CSaveListPages& GetPages() const { return m_Pages; }
    int GetPageIndex() const { return m_PageIndex; }
    int64_t GetChosenRecording() const { return m_ChosenRecording; }

    QToolButton* sbFirst = nullptr;
    QToolButton* sbPrev = nullptr;
    QToolButton* sbNext = nullptr;
    QToolButton* sbLast = nullptr;
    QLabel* LabelInfo = nullptr;
    QFrame* PanelMain = nullptr;
    QTreeWidget* ListViewMain = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QLineEdit* editIdx = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void PrepareSaveFolder();
    void BuildPagesFromList();
    void BuildPagesFromJson();
    void ShowPage();
    void SetCaption(int count);
    void RequestRecording(int64_t number);

    int m_Dpi;
    CSaveListPages m_Pages;
    int m_PageIndex = -1;
    std::unique_ptr<qnp::CGameKavrelSaveList> m_List;
    int64_t m_ChosenRecording = -1;
    bool m_Shown = false;
};
