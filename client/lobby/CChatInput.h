#pragma once
// The chat line under the chat boxes (comboboxChat) and the switch between
// the two boxes:
//   - Enter sends the line on the game connection, on the table channel
//     while tabsheetTable shows, else on the lobby channel; an
//     administrator's line starting with "/" is first offered to
//     RunChatCommand, and nothing is sent when a command took it;
//   - the combo box's items are the history: newest first, no two equal
//     when compared ignoring letter case;
//   - reChatLobby shows while tabsheetRoom is the current page, reChatTable
//     otherwise;
//   - both chat boxes keep their newest MaxChatLines lines.
//
// Owned by the lobby services; the panel, the model and the callbacks
// outlive it. UI thread only.

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class CClientData;
class CPlayerList;
class CRightPanel;
class QTextEdit;

class CChatInput final : public QObject {
public:
    static constexpr int MaxChatLines = 10000;

    struct Actions {
        // Shows the server-information window.
        std::function<void()> showServerInfo;
        // Starts a second copy of the program replaying the file; false when
        // it did not start.
        std::function<bool(const std::wstring& path)> startReplay;
        // Asks for a saved game to open (filter, default suffix); empty when
        // cancelled. Defaults to a file dialog over the main window.
        std::function<QString(const QString& filter, const QString& defaultSuffix)> pickFile;
        // The system's default sound. Defaults to QApplication::beep.
        std::function<void()> beep;
    };

    CChatInput(CRightPanel& panel, CClientData& data, CPlayerList& players, Actions actions);
    ~CChatInput() override;
    CChatInput(const CChatInput&) = delete;
    CChatInput& operator=(const CChatInput&) = delete;

    // Enter in the chat line.
    void comboboxChatKeyPress();
    // An administrator's command line (with its leading "/"); true when the
    // line was taken as a command.
    bool RunChatCommand(const std::wstring& line);
    // Shows the chat box of the current page.
    void pagectrlMainChange();
    // reChatLobby when it shows, else reChatTable when that shows, else
    // reChatLobby.
    QTextEdit* ActiveChatBox() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The game connection exists, is connected and has logged in.
    bool IsLoggedIn() const;
    void RememberLine(const QString& text);
    // "/savelist N": N only as a decimal 1..4294967295.
    void RequestSaveList(const std::wstring& rest);

    CRightPanel& m_Panel;
    CClientData& m_Data;
    CPlayerList& m_Players;
    Actions m_Actions;
};
