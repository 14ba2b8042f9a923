#pragma once
// The result and kind texts of a finished hand, from its finish-order byte:
// four 2-bit seats, the first finisher in bits 7-6 and the last in bits 1-0.
// A seat's side is seat & 1 (seats 0 and 2 play together, so do 1 and 3).
//
//   ResultTypeText  "za" (first two finishers one side), "单扣" (the sides
//                   alternate), "平扣" (first and last one side), else empty
//   ResultText      "和" when first and last finisher share a side; else
//                   "胜" when the first finisher is on the seat's side; else
//                   "负"

#include <cstdint>
#include <string>

std::wstring ResultTypeText(uint8_t finishOrder);
std::wstring ResultText(uint8_t finishOrder, int seat);
