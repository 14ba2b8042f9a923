#pragma once
// The lobby role's way in: the optional crypt-version exchange after the TLS
// handshake, the version request (answered with the crypt change, which
// switches the CRC on, or with the version reply), and the login by account
// or as guest.
//
// One version request per session is answered: the finished crypt-version
// exchange makes the client report ready a second time and repeat the
// request, every answer would make it send another login, and a request
// sent before the client saw the exchange's end would miss a CRC switched on
// meanwhile. So with the exchange the second request is answered, else the
// first; later ones are ignored. A session
// gets one login attempt; a refused session stays open until the client
// closes it (the client drops bytes that arrive together with a close),
// except one whose login breaks a field limit, which no client of ours
// sends (LOGIN_TEXT_FIELD_TOO_LONG below).
//
// With every place taken (maxSessions players logged in or with a seat kept
// after their connection dropped, table_hall.h), a login is refused as busy
// unless its account is online or has its seat kept: that one needs no
// place, since it replaces the account's session or takes the seat's place
// back, and is checked as always. An account's place is judged again when
// its password check ends, as the server may have filled meanwhile, or the
// account's session gone or its seat given up. Guests
// are refused as busy beyond their share of the places (GuestPlaces,
// server_options.h) and beyond the bound per address, so that guests from
// a few addresses never keep the accounts out.
//
// An account's password is checked on a password worker; the answer comes
// back to the loop and finds its session by id. An unknown account is
// checked against a decoy hash made with the configured iterations, and a
// stored hash with other iterations is renewed at the account's next
// successful check, so both refusals take equally long. The password
// workers' queue is bounded (hash_workers.h); a login beyond it is refused
// at once as too many attempts.

// A login whose account, password, machine id or extra text is longer than
// its field allows (even one too long for a frame, package_io.h) is refused
// at once with result 1 and this text, and its session closes once the
// refusal is written.
extern const char* const LOGIN_TEXT_FIELD_TOO_LONG;

class CMessageRouter;
class CServerSession;
struct ServerServices;

void RegisterLoginHandlers(CMessageRouter& router, ServerServices& services);
// Runs the crypt-version exchange when the settings ask for it.
void OnLobbySessionReady(CServerSession& session, ServerServices& services);
