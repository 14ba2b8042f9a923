#pragma once
// TFormUserSet: the modal game-settings dialog: the computer opponents'
// strength in scored games, who may watch in the room and at the table, and
// the game sounds. The caller sets the controls from the current settings,
// runs the dialog and reads the same controls after Accepted; the dialog
// itself keeps nothing. Widgets belong to the dialog. UI thread only.

#include <QDialog>

class CRadioGroup;
class QCheckBox;
class QPushButton;

class TFormUserSet : public QDialog {
public:
    static constexpr int DesignClientWidth = 595;
    static constexpr int DesignClientHeight = 337;

    explicit TFormUserSet(QWidget* owner);

    CRadioGroup* rgAdversaryLevel = nullptr;
    CRadioGroup* rgLobbyLookon = nullptr;
    CRadioGroup* rgTableLookon = nullptr;
    QCheckBox* cbSound = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
};
