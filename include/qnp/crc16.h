#pragma once
// CRC-16/GSM: polynomial 0x1021 most significant bit first, initial value 0,
// no reflection, the result complemented. Check value of "123456789": 0xCE3C.

#include <cstddef>
#include <cstdint>

// Carry-less multiplication (PCLMULQDQ, when the processor has it) over
// sixteen bytes per step for inputs of 32 bytes and more, else Crc16Sliced.
uint16_t Crc16(const uint8_t* data, size_t n);

// Slicing-by-8: eight bytes per step through eight tables, the rest byte by byte.
uint16_t Crc16Sliced(const uint8_t* data, size_t n);

// One table lookup per byte: the reference the other versions must equal on
// every input, and the measure they are benchmarked against.
uint16_t Crc16Bytewise(const uint8_t* data, size_t n);
