#pragma once
// Reads a captcha picture's answer as a user would, for the benchmarks that
// register from outside the server's process: the picture (captcha_image.h:
// a palette PNG of stored deflate blocks) is unpacked and each character
// cell matched against the glyphs of the captcha's font, in the places and
// leans the picture may give it. Empty when the bytes are no such picture.

#include <cstdint>
#include <string>
#include <vector>

std::string ReadCaptcha(const std::vector<uint8_t>& png);
