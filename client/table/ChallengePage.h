#pragma once
// The promotion-challenge page, made from the template "challengedlg.html":
// every marker of the template replaced, in this order, from the rows of the
// own level (current) and the next level:
//   <!-- CURRENT_LEVEL -->, <!-- NEXT_LEVEL -->   the titles in bold
//   <!-- SELF_JF -->, <!-- ADVERSARY_JF -->       the challenge targets
//   <!-- EXPENSE -->                              points or energy it costs
//   <!-- USE_JF -->                               the points choice
//   USE_ENERGY, <!--UE_START, UE_END-->           the energy choice, left in
//                                                 its comment unless the own
//                                                 energy pays for it
//   <!-- CANCEL_CHALLENGE_TEXT -->                the cancel link's text (the
//                                                 start command's page only)
//   <!-- WEBFONTSIZE -->                          14, scaled on a scaled screen
// Level titles come from the server and are HTML-escaped.

#include "client/main/PageText.h"  // EscapeHtml
#include "qnp/messages_game.h"

#include <cstdint>
#include <string>

struct ChallengePageValues {
    qnp::CGameKavrelSingleLevel current;
    qnp::CGameKavrelSingleLevel next;
    int64_t energy = 0;
    int64_t level = 0;             // the own level number (dw)
    bool withCancelText = false;   // the start command's page
    float dpiScale = 1.0f;
    bool dpiScaled = false;
};

std::wstring BuildChallengePage(std::wstring page, const ChallengePageValues& values);
