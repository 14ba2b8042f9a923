/*
 * Unpacks a 0x00BBGGRR Windows colour into an opaque Qt colour.
 */
#include "platform/core/colors.h"

QColor ColorFromVcl(uint32_t bgr)
{
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}
