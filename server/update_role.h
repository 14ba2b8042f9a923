#pragma once
// The update role. A client's update connection asks, right after TLS, for
// the data of "_HTML_LOGIN" and "_JSON_GAME_AREA" and for the information of
// "_SETUP_SINGLE_KAVREL".
//
// - A data request is answered with a header (94) and chunks (95) of at most
//   3072 bytes, the last with the flag 0. The header names the file with the
//   request's name, carries result 0, mode 0 (plain) and the numbers
//   {0, stored size, full size}, both sizes the file's size; it asks for no
//   report. A file that is not served, or asked for again in the same
//   session, gets a header with result 1 and one chunk with the flag 4
//   (transfer aborted), so the client drops it. Files above 4 MiB are not
//   served.
// - The information request of the setup is answered "not newer": result 0,
//   the setup's name as name and kind tag, and the version word 0, which no
//   client version is below. Any other name gets result 1. The client
//   then closes its update connection; the server closes it after a short
//   linger if the client does not.
//
// The names map to fixed files of the update folder (loginstart.html and
// gameareas.json); no name from the client becomes a path.

class CMessageRouter;
struct ServerServices;

void RegisterUpdateHandlers(CMessageRouter& router, ServerServices& services);
