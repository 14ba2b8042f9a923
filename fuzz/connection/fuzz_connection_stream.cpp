// Arbitrary bytes as a received stream: cut into packages, checked, inflated
// and dispatched, in pieces of arbitrary size, with dispatch paused and
// resumed along the way.
//
// Input: one flag byte (bit 0 variable-length prefix, bit 1 CRC, bit 2 start
// paused), then records of one piece-size byte and that many stream bytes
// (a size byte of 0 resumes dispatch instead). A package whose body starts
// with 0xEE makes the handler throw, as a handler that fails to read would;
// the queue must carry on with what follows.

#include <cstddef>
#include <cstdint>

#include "qnp/frame.h"
#include "qnp/receive_queue.h"
#include "qnp/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FrameSettings settings;
    settings.varLength = data[0] & 1;
    settings.crc = data[0] & 2;
    bool usable = true;
    uint32_t checksum = 0;
    CReceiveQueue queue(
        settings, nullptr,
        [&](const uint8_t* package, size_t length, size_t rawLength) {
            // Every delivered byte must be readable, and a package always holds its id.
            if (length < 2 || rawLength > MAX_PACKAGE_LEN)
                __builtin_trap();
            for (size_t i = 0; i < length; ++i)
                checksum += package[i];
            if (length > 2 && package[2] == 0xEE)
                throw qnp::biosexception{1};
        },
        [&] { usable = false; });
    if (data[0] & 4)
        queue.PauseDispatch();

    size_t offset = 1;
    while (offset < size && usable) {
        size_t piece = data[offset++];
        if (piece == 0) {
            queue.ResumeDispatch();
            continue;
        }
        if (piece > size - offset)
            piece = size - offset;
        queue.Append(data + offset, piece);
        offset += piece;
        usable = queue.ParseReceived() && usable;
    }
    queue.ResumeDispatch();
    if (queue.BufferedSize() >= RECEIVE_OVERFLOW_MARK && usable)
        __builtin_trap();  // an unusable stream must have been reported
    volatile uint32_t sink = checksum;
    (void)sink;
    return 0;
}
