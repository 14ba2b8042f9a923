#pragma once
// The room's first table, as a player finds it: the room's listing opens the
// table-choice dialog (modal); the script reads the dialog's first table and
// closes it again.

#include <QApplication>
#include <QDialog>

#include <functional>
#include <string>

#include "client/lobby/TFormRoomDlg.h"
#include "tests/client/kavrel/main_window_fixture.h"
#include "tests/client/lobby/ModalScript.h"

// The id of the room's first table; -1 when the listing brought none.
inline int FirstTableOfTheRoom(const std::function<void(const std::string& json)>& sendJson)
{
    int tableId = -1;
    bool seen = false;
    ModalScript script({[&](QWidget& top) {
        if (auto* room = dynamic_cast<TFormRoomDlg*>(&top)) {
            seen = true;
            if (!room->m_Tables.empty())
                tableId = room->m_Tables.front().m_Id;
        }
        if (auto* dialog = qobject_cast<QDialog*>(&top))
            dialog->reject();
    }});
    sendJson(R"({"proto":"roomopt","opt":"open"})");
    ProcessUntil([&] { return seen && !QApplication::activeModalWidget(); });
    return tableId;
}
