#pragma once
// The server's card analysis applied to the own hand
// (TFormMainFrame::ApplyPaiAnalysis) and the card-record dump of a replay
// seat (TFormMainFrame::ShowCardRecordDump).
//
// The analysis text (CClientData::m_PaiAnalysis) is the server's answer: "!"
// an error, "-" no play, else the card text of the proposed play. On the own
// turn it is compared with the selection (both as sorted card text) in the
// active chat box ("Btn = [selection] [answer]", then "Same" or "Select")
// and, when they differ, the proposed cards are selected: each of the first
// 27 characters decoded, matched by rank against the hand from its highest
// slot down. Off the own turn the text is kept and nothing is selected.
//
// The dump shows the turn seat's replay computer-player record in a box
// "FP"; nothing without a turn seat or outside replay mode.
//
// UI thread only.

#include "client/table/CTableContext.h"

#include <cstdint>
#include <string>

class CTableServices;

class CTableAnalysis {
public:
    CTableAnalysis(CTableContext& context, CTableServices& table);

    void ApplyPaiAnalysis();
    void ShowCardRecordDump();

private:
    void AppendChat(uint32_t colour, const std::string& text);

    CTableContext& m_Context;
    CTableServices& m_Table;
};
