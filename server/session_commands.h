#pragma once
// Commands every lobby session may send: the keep-alive (its arrival alone
// keeps the session open), and the quit handshake. "req_quit" is answered
// with "resp_quit" flag 1, which lets the client close at once, unless the
// player sits in a running hand: then flag 0 asks first (caption "退出游戏"),
// saying what follows: at a room table a computer plays on, at an invited
// table the game ends for the other person too.
// "quit" (the client's yes to that question) hands the seat to a computer
// for the rest of the hand and is answered with flag 1. The uid these
// commands carry is ignored: the session knows its own player.

class CMessageRouter;
struct ServerServices;

// The keep-alive, for both roles.
void RegisterKeepAlive(CMessageRouter& router);
// The quit handshake, for the lobby role.
void RegisterQuitCommands(CMessageRouter& router, ServerServices& services);
