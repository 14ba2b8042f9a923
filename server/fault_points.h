#pragma once
// Named points in the server's work where a test program may stop the
// process on purpose, to show what a crash there leaves behind (a store
// must keep all of a step or none of it). The server program installs no
// hook, so there a point costs one test of a pointer; only a test build's
// program (tests/server/fault_server_main.cpp) installs one.
//
// Points:
//   "hand-standing-written"   a hand's end: the standing is written, the
//                             saved game not yet

using FaultHook = void (*)(const char* point);

// Replaces the hook; null removes it. Called before the server starts.
void SetFaultHook(FaultHook hook);
// Runs the hook, when one is installed, with point.
void FaultPoint(const char* point);
