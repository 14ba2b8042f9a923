#pragma once
// What a client reports about itself right after its login, a JSON command
// of logged-in sessions only:
//
//   "cltinfo"      screen size and system version; logged with the player's
//                  user id. The machine id it also carries is never logged
//                  (it identifies the computer).
//
// Its other report, "loginflymsg", is answered in fly_message.h.
//
// Texts from the client are logged only when short, as logged values.

class CMessageRouter;

void RegisterClientInfo(CMessageRouter& router);
