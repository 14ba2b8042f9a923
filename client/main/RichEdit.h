#pragma once
// The rich edits text is appended to: the lobby and table chat boxes of the
// main window and the command window's log.

enum class RichEdit {
    reChatLobby,
    reChatTable,
    RichEditMain,  // the command window's
};
