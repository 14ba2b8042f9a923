#pragma once
// CDecodeAhead: decodes pictures ahead of their first use, one at a time in
// the order they came, on one thread that runs only when the processor is
// otherwise idle (the window's frames and events go first).
//
// A busy processor may hold that thread back for any time, so nothing waits
// for it: not a first use, not the pictures' going, not the program's end.
// The thread that uses the pictures and the worker share atomics and the
// process's heap (whose allocator holds a lock of its own for the few
// instructions of each allocation), nothing more: the worker's decoder,
// DecodeTextureFile on PNG files only, decodes with libpng alone
// (pngfile.h), so the worker takes no lock of the image library, which
// every reader of the using thread takes too, and touches nothing the
// program's end tears down. A first use takes the pixels when the worker
// has finished them, and otherwise decodes the picture itself, as it would
// without the worker, in no more time. A picture the worker has not begun
// is then never begun; one it is decoding is decoded to its end and its
// pixels are dropped: a decode is never cut short. A picture no longer
// wanted, and every picture when this object goes, is treated the same way;
// the worker then ends by itself after the decode in progress. The worker
// is never joined: a decode in progress when the program ends runs on until
// the process is gone.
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
