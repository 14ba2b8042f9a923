/*
 * Finds the kept bytes by settings and frames a new variant only on a miss. The variant is kept
 * only when framing succeeded and produced bytes.
 */
#include "server/package_frames.h"

std::span<const uint8_t> CPackageFrames::For(const FrameSettings& settings, const FrameFunction& frame)
{
    for (const Variant& variant : m_Variants)
        if (variant.settings == settings)
            return variant.bytes;
    Variant variant{settings, {}};
    if (!frame(settings, variant.bytes) || variant.bytes.empty())
        return {};
    variant.bytes.shrink_to_fit();
    m_Variants.push_back(std::move(variant));
    return m_Variants.back().bytes;
}
