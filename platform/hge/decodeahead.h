#pragma once
// CDecodeAhead: decodes pictures ahead of their first use, one at a time in
// the order they came, on one thread that runs only when the processor is
// otherwise idle (the window's frames and events go first).
//
// A busy processor may hold that thread back for any time, so the thread
// that uses the pictures never waits for it: the two share only atomics, no
// lock the worker could be holding while it is held back. A first use takes
// the pixels when the worker has finished them, and otherwise decodes the
// picture itself, as it would without the worker, in no more time. A
// picture the worker has not begun is then never begun; one it is decoding
// is decoded to its end (a decode cut short is reported by the decoder as a
// read error) and its pixels are dropped. A picture no longer wanted is
// treated the same way. Only when the whole worker stops is a decode in
// progress cut short.
//
// Every operation but the destructor's wait for the thread runs on the
// thread that uses the pictures, and only there.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/hge/hge.h"
#include "platform/hge/texture.h"

namespace hgecore {

class CDecodeAhead {
public:
    explicit CDecodeAhead(TextureDecoder decoder);
    CDecodeAhead(const CDecodeAhead&) = delete;
    CDecodeAhead& operator=(const CDecodeAhead&) = delete;
    // Stops the worker: pictures not begun are dropped and a decode in
    // progress stops at its next read.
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
    struct CHandOver;

    void Run();
    void Decode(CJob& job);
    // The jobs added since the last call, in the order they came.
    std::vector<std::shared_ptr<CJob>> TakeHandedOver();

    TextureDecoder m_Decoder;
    std::map<HTEXTURE, std::shared_ptr<CJob>> m_Jobs; // the using thread's own
    // Jobs added and not yet taken by the worker, the latest first; the list
    // owns its nodes (Add releases them into it, TakeHandedOver takes them back).
    std::atomic<CHandOver*> m_HandedOver{nullptr};
    std::atomic<uint32_t> m_Signals{0}; // changes with every job added and at the stop
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread; // started with the first picture
};

} // namespace hgecore
