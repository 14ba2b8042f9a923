#pragma once
// CPackageFrames: packages framed once and kept, so that bytes sent alike to
// many sessions are framed once rather than once per receiver. A package's
// bytes depend on the receiving session's frame settings (prefix form, CRC,
// compression), so each settings variant is framed on its first use and
// kept beside the others; in practice there are one or two (before and
// after the crypt change switches the CRC on).
//
// What the bytes hold is the owner's business: it empties the frames when
// the messages they were framed from change.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "qnp/frame.h"

class CPackageFrames {
public:
    // Appends the packages of the variant's messages to out; false when one
    // cannot be framed.
    using FrameFunction = std::function<bool(const FrameSettings& settings, std::vector<uint8_t>& out)>;

    // The bytes for settings, framed by frame on the first call with such
    // settings. Empty when framing failed (and nothing is kept then).
    std::span<const uint8_t> For(const FrameSettings& settings, const FrameFunction& frame);
    void Clear() { m_Variants.clear(); }
    size_t VariantCount() const { return m_Variants.size(); }

private:
    struct Variant {
        FrameSettings settings;
        std::vector<uint8_t> bytes;
    };
    std::vector<Variant> m_Variants;
};
