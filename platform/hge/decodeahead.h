#pragma once
// CDecodeAhead: decodes pictures (PNG files) ahead of their first use, one
// at a time in the order they came, on the thread that uses them, in steps
// of about a millisecond taken whenever that thread's event loop has nothing
// else to do: the window's frames and events go first.
//
// It has no thread of its own and shares nothing with another thread. A
// process ends only once each of its threads has run again, and a thread
// kept to the processor's idle time is held back for seconds by a busy
// program on its processor: a worker thread that decoded at idle priority
// held the program's end for as long, even with nothing waiting for its
// decode (4.5 - 26 s beside one busy loop), and a lower priority cannot be
// raised again without privileges. So nothing waits for a decode ahead: a
// first use takes the pixels when they are finished, finishes a decode in
// progress (in less time than a decode of its own), and decodes a picture
// not begun itself; a picture no longer wanted, and every picture when
// this object goes, is dropped wherever its decode is; and the program's
// end has no decode ahead to wait for.
//
// A step decodes a few rows at a time until its millisecond is up, or lays
// out a few rows of the columns once the pixels are whole; the steps that
// first touch a picture's fresh buffers take longer (2 - 24 ms of processor
// time for a 1470 x 600 card sheet on a busy virtual machine, where a fresh
// 3.5 MB buffer alone costs 7 - 8 ms).
//
// Every operation runs on the thread that uses the pictures, and only there.

#include <QTimer>

#include <deque>
#include <map>
#include <memory>
#include <optional>

#include "platform/hge/hge.h"
#include "platform/hge/texture.h"

namespace hgecore {

class CDecodeAhead {
public:
    // Each step decodes at most rowsAStep rows (and for about a millisecond).
    explicit CDecodeAhead(int rowsAStep);
    CDecodeAhead(const CDecodeAhead&) = delete;
    CDecodeAhead& operator=(const CDecodeAhead&) = delete;
    ~CDecodeAhead();

    // Queues a pending PNG texture (its size and file) under its handle.
    void Add(HTEXTURE handle, CTexture pending);
    DecodeAheadState GetState(HTEXTURE handle) const;
    // The pixels decoded ahead for the texture's first use, finished now
    // when their decode is under way, or nothing when it has not begun: the
    // caller then decodes the texture. The texture is no longer decoded
    // ahead after.
    std::optional<CTexture> Take(HTEXTURE handle);
    // The texture is no longer wanted.
    void Drop(HTEXTURE handle);

private:
    class CJob;

    // Decodes for about a millisecond, then leaves the next step to the
    // event loop while pictures remain.
    void Step();
    // The first picture whose decode or layout is not done, or null.
    CJob* Next();

    std::map<HTEXTURE, std::unique_ptr<CJob>> m_Jobs;
    std::deque<HTEXTURE> m_Order; // the order the pictures came in, until they are done
    const int m_RowsAStep;
    QTimer m_Step; // single shot, no interval: fires once the event loop has nothing else
};

} // namespace hgecore
