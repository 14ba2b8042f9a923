#pragma once
// TFormEnergyTransferDlg: asks for an amount of energy to give to a player
// (a target name: transfer mode) or to exchange into points (no target:
// exchange mode), checks it (EnergyTransferChecks.h) when the dialog closes
// with OK, asks for confirmation and keeps the amount. Every other close
// (cancel, Esc, the close box) goes ahead at once. A refusal (a check or a
// "No") keeps the dialog open with the amount's text selected. The boxes
// are owned by the dialog.
//
// The caller sets the target name, the words, the maximum (in m_Amount),
// for an exchange the threshold, the caption, LabelInfo, LabelTips,
// leEnergy's label and cbBroadcast's visibility, then runs exec(): on
// Accepted m_Amount holds the amount and, for a transfer, cbBroadcast says
// whether to broadcast it. The caller sends the request.
//
// Controls carry the form's names; widgets belong to the dialog. UI thread
// only.

#include "client/lobby/EnergyTransferChecks.h"

#include <QDialog>

#include <cstdint>
#include <string>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormEnergyTransferDlg : public QDialog {
public:
    static constexpr int DesignClientWidth = 728;
    static constexpr int DesignClientHeight = 233;

    explicit TFormEnergyTransferDlg(QWidget* owner);

    std::wstring m_TargetName;  // empty: exchange mode
    EnergyWords m_Words;
    int64_t m_Amount = 0;       // the maximum before the run, the amount after OK
    int64_t m_Threshold = 0;    // exchange mode: points lacking to the challenge score

    // The close query of an OK: true when the dialog may close.
    bool FormCloseQuery();

    QFrame* Panel1 = nullptr;
    QLabel* LabelInfo = nullptr;
    QLabel* leEnergyLabel = nullptr;  // leEnergy's label, on its left
    QLineEdit* leEnergy = nullptr;
    QLabel* LabelTips = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;
    QCheckBox* cbBroadcast = nullptr;

    // leEnergy's label, kept right-aligned against the edit.
    void SetEnergyLabel(const QString& caption);

protected:
    void done(int result) override;
};
