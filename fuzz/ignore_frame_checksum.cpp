// Linked into every libFuzzer program: packages are opened whatever their
// CRC, so the fuzzer explores what lies behind the check.
#include "qnp/frame.h"

namespace {
[[maybe_unused]] const bool g_ChecksumIgnoredAtStart = (g_FrameChecksumIgnored = true);
}
