#pragma once
// The saved-game requests of logged-in players (any player's list and any
// game, as the client's menus allow):
//
// - {"proto":"reqsavelist","uid":U}: the newest SAVE_LIST_MAX_GAMES games
//   of U, oldest first, as
//     {"proto":"savelist","uid":U,"bsaveid":B1,"btime":B2,"brecordtype":0,
//      "bresult":0,"saveid":[id-B1..],"time":[time-B2..],"recordtype":[..],
//      "result":[..],"sit":"0213.."}
//   recordtype 0 when a computer seat played (the client then marks the
//   result "AI"), 10 otherwise; result from the even seats' side
//   (SavedGameResult); sit the seat digit of U per game. Sent by
//   SendJsonCommand, so a long list goes as a "proto/json" file.
// - {"proto":"reqsave","idx":N}: game N as
//     {"proto":"saverecord","saveid":N,"time":..,"starttime":..,"sit":S,
//      "result":R,"players":[{"uid","username","dw","jf"} or
//      {"uid","username":"","ai"}],"startpai":{"pai":"<108 card letters>"},
//      "outpai":"<seat digit 4..7 and card letters per play>"}
//   with S the asker's seat in it (0 when the asker did not play). An
//   unknown N is not answered.
//
// With --save-replies binary the answers are 14021 (count at most 3000,
// entries of save id, time and finish order) and 14022 (the stored record).

#include <cstddef>
#include <string>
#include <vector>

#include "server/saved_game_store.h"

class CMessageRouter;
struct ServerServices;

constexpr size_t SAVE_LIST_MAX_GAMES = 3000;

// The documents above, for the tests and the handlers alike.
std::string BuildSaveListJson(uint32_t uid, const std::vector<SavedGameEntry>& entries);
std::string BuildSaveRecordJson(const SavedGame& game, uint32_t askerUid);
// Card codes as the client's card letters: 1-26 "A"-"Z", 27-52 "a"-"z",
// 53-55 "1"-"3"; anything else "0".
std::string CardLetters(const std::vector<uint8_t>& cards);

void RegisterSavedGameHandlers(CMessageRouter& router, ServerServices& services);
