#pragma once
// Windows colour values (0x00BBGGRR, as VCL's TColor and the chat colours
// carry them) at the Qt boundary. Every such value goes through here.

#include <QColor>

#include <cstdint>

// Red is the low byte, blue the third; the top byte (VCL's system-colour and
// palette flags, unused by this client) is ignored. Always opaque.
QColor ColorFromVcl(uint32_t bgr);
