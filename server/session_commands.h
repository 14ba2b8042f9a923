#pragma once
// Commands every lobby session may send: the keep-alive (its arrival alone
// keeps the session open), and the quit handshake. "req_quit" is answered
// with "resp_quit" flag 1, which lets the client close at once; "quit" (the
// client's yes to a quit question) is answered the same way. The uid these
// commands carry is ignored: the session knows its own player.

class CMessageRouter;

// The keep-alive, for both roles.
void RegisterKeepAlive(CMessageRouter& router);
// The quit handshake, for the lobby role.
void RegisterQuitCommands(CMessageRouter& router);
