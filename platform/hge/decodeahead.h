#pragma once
// CDecodeAhead: decodes pictures ahead of their first use, one at a time in
// the order they came, on one thread that runs only when the processor is
// otherwise idle (the window's frames and events go first).
//
// A busy processor may hold that thread back for any time, so the thread
// that uses the pictures never waits for it, neither at a first use nor
// when the pictures go: the two share only atomics (no lock the worker could
// be holding while it is held back), and the worker is never joined. A first
// use takes the pixels when the worker has finished them, and otherwise
// decodes the picture itself, as it would without the worker, in no more
// time. A picture the worker has not begun is then never begun; one it is
// decoding is decoded to its end and its pixels are dropped: a decode is
// never cut short (the decoder would report a read error). A picture no
// longer wanted, and every picture when this object goes, is treated the
// same way; the worker then ends by itself after the decode in progress.
// Only the program's end waits for decodes in progress (at most one a
// worker), so that none runs on into the image library's teardown.
//
// Every operation runs on the thread that uses the pictures, and only there.

#include <map>
#include <memory>
#include <optional>

#include "platform/hge/hge.h"
#include "platform/hge/texture.h"

namespace hgecore {

class CDecodeAhead {
public:
    explicit CDecodeAhead(TextureDecoder decoder);
    CDecodeAhead(const CDecodeAhead&) = delete;
    CDecodeAhead& operator=(const CDecodeAhead&) = delete;
    ~CDecodeAhead();

    // Queues a pending texture (its size and file) under its handle.
    void Add(HTEXTURE handle, CTexture pending);
    DecodeAheadState GetState(HTEXTURE handle) const;
    // The pixels decoded ahead for the texture's first use, or nothing when
    // the worker has not finished them: the caller then decodes the texture.
    // The texture is no longer decoded ahead after.
    std::optional<CTexture> Take(HTEXTURE handle);
    // The texture is no longer wanted.
    void Drop(HTEXTURE handle);

private:
    struct CJob;
    class CWorker;

    std::map<HTEXTURE, std::shared_ptr<CJob>> m_Jobs;
    // Shared with the worker's thread, which ends once it is stopped.
    std::shared_ptr<CWorker> m_Worker;
    bool m_Started = false; // the worker's thread, with the first picture
};

} // namespace hgecore
