#pragma once
// CRC-16/GSM: polynomial 0x1021 most significant bit first, initial value 0,
// no reflection, the result complemented. Check value of "123456789": 0xCE3C.

#include <cstddef>
#include <cstdint>

// Carry-less multiplication for inputs of 32 bytes and more, else
// Crc16Sliced: Crc16WideCarryless where it applies, else Crc16Carryless.
uint16_t Crc16(const uint8_t* data, size_t n);

// The carry-less versions by name (tests and benchmarks reach each through
// these): PCLMULQDQ over 16-byte blocks from 16 bytes on; and 512-bit
// VPCLMULQDQ over four blocks at once for 65 to 272 bytes. Each gives the
// result of the next simpler version where the processor lacks its
// instructions or the length is outside its range.
uint16_t Crc16Carryless(const uint8_t* data, size_t n);
uint16_t Crc16WideCarryless(const uint8_t* data, size_t n);

// Slicing-by-8: eight bytes per step through eight tables, the rest byte by byte.
uint16_t Crc16Sliced(const uint8_t* data, size_t n);

// One table lookup per byte: the reference the other versions must equal on
// every input, and the measure they are benchmarked against.
uint16_t Crc16Bytewise(const uint8_t* data, size_t n);
