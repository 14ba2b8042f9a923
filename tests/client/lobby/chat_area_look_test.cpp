// A picture of the chat area as a player sees it: coloured lobby lines
// (players, a private line, an administrator's notice, a system line with a
// link, a call), and the chat line with its history open.

#include "client/lobby/CChatInput.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/RichText.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "platform/core/clock.h"
#include "platform/net/socket_notify.h"
#include "tests/client/support/CRecordingClientSocket.h"
#include "util/paths.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "LobbyServicesFixture.h"

namespace {

// Colours are in 0x00BBGGRR order, so Red's FF sits in the low byte, and Blue's 0xC06000 has C0 in
// its blue byte and 60 in its green byte.
constexpr uint32_t Black = 0x000000;
constexpr uint32_t Red = 0x0000FF;
constexpr uint32_t Green = 0x008000;
constexpr uint32_t Blue = 0xC06000;  // 0x00BBGGRR

// Does what typing does: it sets the edit text, then sends a Return key press to the combo box's
// line edit, where the chat input reacts to Enter.
void Enter(QComboBox& line, const QString& text)
{
    line.setEditText(text);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(line.lineEdit(), &press);
}

}  // namespace

TEST(ChatAreaLook, LobbyLinesAndTheOpenHistory)
{
    LobbyPanelParts f(GetModuleFolder());  // the test program's folder, as in the main window
    QMainWindow& window = f.window;
    CRightPanel* panel = f.panel;
    window.setCentralWidget(panel);
    window.resize(CRightPanel::DefaultWidth, 720);
    // With the player and match panels hidden, the chat area fills the panel.
    panel->panelPlayerInfo->hide();
    panel->panelMatchInfo->hide();
    // A self player and the logged-in state let Enter accept each line instead of beeping.
    f.players.m_Self = f.players.GetOrCreatePlayer(10006);
    f.socket.m_State = SOCKSTATE_LOGIN;
    // Empty actions: this picture uses no command that calls one.
    CChatInput input(*panel, f.data, f.players, {});

    QTextEdit* lobby = panel->reChatLobby;
    auto say = [&](const wchar_t* name, const wchar_t* text) {
        // The name is wrapped in [url] markup inside brackets, and the last flag is set on each
        // call whose text carries [url] markup.
        AppendRichText(lobby, Black, std::wstring(L"[[url]") + name + L"[/url]]: ", false, false, false, true);
        AppendRichText(lobby, Black, std::wstring(text) + L"\n", false, false, false, false);
    };
    AppendRichText(lobby, Green, L"系统消息：欢迎来到测试区，[url]今日任务[/url]已更新。\n", true, false, false, true);
    say(L"令狐冲", L"大家好，今晚一起打几局？");
    say(L"岳灵珊", L"好啊，等我一下。");
    AppendRichText(lobby, Red, L"[管理员]: ", true, false, false, false);
    AppendRichText(lobby, Blue, L"今晚八点服务器维护十分钟。\n", false, false, false, false);
    AppendRichText(lobby, Black, L"[[url]任盈盈[/url]]", false, false, false, true);
    AppendRichText(lobby, Green, L"私聊", false, false, false, false);
    AppendRichText(lobby, Black, L"[[url]令狐冲[/url]]: 合作一局？\n", false, false, false, true);
    AppendRichText(lobby, Green, L"[东方不败]要找[令狐冲].\n", false, false, false, false);
    AppendRichText(lobby, Blue, L"恭喜 风清扬 晋升为 中尉！\n", true, false, false, false);
    say(L"令狐冲", L"来了来了，开一桌。");

    // Five lines leave four history entries, since "hello" and "Hello" count as one and only the
    // newer of them is kept.
    for (const char* line : {"大家好，今晚一起打几局？", "来了来了，开一桌。", "hello", "谁来合作？", "Hello"})
        Enter(*panel->comboboxChat, QString::fromUtf8(line));
    ASSERT_EQ(panel->comboboxChat->count(), 4);
    window.show();
    panel->comboboxChat->showPopup();
    QApplication::processEvents();
    // The popup list is a top-level window of its own, so chat->grab() alone would not show it.
    QWidget* popup = panel->comboboxChat->view()->window();
    ASSERT_TRUE(popup->isVisible());

    // The chat panel and the popup (a window of its own) in one picture.
    QWidget* chat = panel->panelChat;
    const QRect chatArea(chat->mapToGlobal(QPoint(0, 0)), chat->size());
    const QRect popupArea(popup->mapToGlobal(QPoint(0, 0)), popup->size());
    // The united rectangle covers both; each grab is drawn at its offset from that rectangle's
    // top-left, so they sit as they do on screen, with white wherever neither covers.
    const QRect whole = chatArea.united(popupArea);
    QPixmap picture(whole.size());
    picture.fill(Qt::white);
    {
        // The painter lives only in this block, so painting is finished before the pixmap is
        // saved.
        QPainter painter(&picture);
        painter.drawPixmap(chatArea.topLeft() - whole.topLeft(), chat->grab());
        painter.drawPixmap(popupArea.topLeft() - whole.topLeft(), popup->grab());
    }
    panel->comboboxChat->hidePopup();
    EXPECT_TRUE(picture.save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/h42-chat.png")));
}
