#pragma once
// CDecodeAhead: decodes pictures ahead of their first use, one at a time, on
// one thread that runs only when the processor is otherwise idle (the
// window's frames and events go first).
//
// A picture is decoded at most once: its first use takes the pixels decoded
// ahead, waits for the decode in progress when the worker is at it, and
// decodes the picture itself only when the worker has not begun it (the
// picture then leaves the queue). A picture no longer wanted leaves the queue,
// or, when its decode is in progress, is dropped once that ends: a decode is
// never cut short, except when the whole worker stops.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/hge/hge.h"
#include "platform/hge/texture.h"

namespace hgecore {

class CDecodeAhead {
public:
    CDecodeAhead() = default;
    CDecodeAhead(const CDecodeAhead&) = delete;
    CDecodeAhead& operator=(const CDecodeAhead&) = delete;
    // Stops the worker: queued pictures are dropped and a decode in progress
    // stops at its next read, so that tearing down never waits on a thread a
    // busy processor holds back.
    ~CDecodeAhead();

    // Queues a pending texture (its size and file) under its handle.
    void Add(HTEXTURE handle, CTexture pending);
    DecodeAheadState GetState(HTEXTURE handle) const;
    // The pixels for the texture's first use: decoded ahead (waiting for the
    // decode in progress), or nothing when the worker had not begun it, and
    // the caller decodes it. The texture is no longer decoded ahead after.
    std::optional<CTexture> Take(HTEXTURE handle);
    // The texture is no longer wanted.
    void Drop(HTEXTURE handle);

private:
    void Run();

    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<std::pair<HTEXTURE, CTexture>> m_Queue;
    HTEXTURE m_Current = 0;         // being decoded; 0 when none
    bool m_CurrentDropped = false;  // its pixels are no longer wanted
    std::map<HTEXTURE, CTexture> m_Decoded;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread; // started with the first picture
};

} // namespace hgecore
