#pragma once
// CRC-16/GSM: polynomial 0x1021 most significant bit first, initial value 0,
// no reflection, the result complemented. Check value of "123456789": 0xCE3C.

#include <cstddef>
#include <cstdint>

uint16_t Crc16(const uint8_t* data, size_t n);
