#pragma once
// The card analysis: {"proto":"req_pai_analyse","ai":level} from a seated
// person is answered with the play the table's rules engine proposes for
// its seat now (the seat's record at that level, clamped to 1..5, checked
// against the rules):
//
//   {"proto":"resp_pai_analyse","data":text}
//
// text: the proposed cards in the card text (card_text.h); "-" for a pass; "!" when the session is not on its turn
// in a running hand (not seated, no hand, another seat's turn).

#include <string>

class CMessageRouter;
class CServerSession;
struct ServerServices;

std::string AnalysisText(ServerServices& services, CServerSession& session, int aiLevel);
void RegisterCardAnalysis(CMessageRouter& router, ServerServices& services);
