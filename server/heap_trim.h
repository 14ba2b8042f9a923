#pragma once
// Giving the memory of a burst back to the system. A burst of logins makes
// many sessions hold large buffers at once (first views of the lobby that
// their sockets did not take yet, sealed records waiting for the socket);
// once sent they are freed, but the allocator keeps the freed pages, spread
// between the small blocks that live on (sessions, TLS objects), so the
// process would stay at the burst's size while its sessions sit idle.
// Whoever frees a large buffer counts it here, and so does a session when
// it is freed (a wave of connections that go); once FREED_BEFORE_LOOK bytes
// were counted, the heap is looked at when the burst is over: after
// TRIM_DELAY_MS in which nothing more was counted (while large buffers keep
// coming and going the pages are reused, and handing them back would only
// make the next buffers fault them in again). The allocator hands its free
// pages back then if FREED_BEFORE_TRIM bytes were counted since the last
// trim, or if it holds more free than in use (at least HEAP_FREE_BEFORE_TRIM):
// the buffers counted are not all a burst frees (the TLS library's
// handshake buffers are not counted), and how much the burst leaves free
// between the blocks that live on depends on how fast the clients read.
// A look that does not trim waits for FREED_BEFORE_LOOK more bytes.
//
// Thread affinity: the counts are per thread; the event loop's thread.

#include <cstddef>
#include <cstdint>

class CEventLoop;

// A trim walks every free block of the heap and hands back its pages, and
// the next large buffers fault them in again: worth it after a burst of
// many sessions' buffers, not after every busy second.
constexpr size_t FREED_BEFORE_TRIM = 256 * 1024 * 1024;
constexpr size_t FREED_BEFORE_LOOK = 32 * 1024 * 1024;
// A wave of a thousand connections that go (tens of KiB each) leaves about this much.
constexpr size_t HEAP_FREE_BEFORE_TRIM = 32 * 1024 * 1024;
constexpr int64_t TRIM_DELAY_MS = 1000;

// Makes the allocator keep what is freed for the next allocations until a
// trim: buffers of up to 32 MiB come from the heap instead of fresh
// mappings, and a free does not hand the heap's top back below 64 MiB.
// Else every login's buffers (its TLS handshake's, its first view's) would
// fault fresh pages in again, and on a virtual machine a fault costs tens
// of microseconds. Called once, before the first allocation that matters.
void KeepFreedMemoryUntilTrim();
// Counts bytes of a large buffer given back to the allocator, or of a
// session freed.
void CountFreedBuffer(size_t bytes);
// Asks loop for a trim when enough was counted since the last one and none
// is waiting.
void TrimHeapWhenDue(CEventLoop& loop);
