#pragma once
// What a client reports about itself right after its login, both JSON
// commands of logged-in sessions only:
//
//   "cltinfo"      screen size and system version; logged with the player's
//                  user id. The machine id it also carries is never logged
//                  (it identifies the computer).
//   "loginflymsg"  the client's platform and system ("pc", "windows"):
//                  accepted; this server has no login fly messages to send.
//
// Texts from the client are logged only when short, as logged values.

class CMessageRouter;

void RegisterClientInfo(CMessageRouter& router);
