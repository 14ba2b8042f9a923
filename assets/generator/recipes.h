#pragma once

#include "assetmanifest.h"

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

// Turns a manifest entry into file contents by its recipe. On failure the
// result is false and error says why (an unknown recipe or argument).

// Images: the result has exactly the entry's width and height.
bool MakeImage(const CAssetEntry& entry, QImage& image, std::string& error);
// Sounds: a complete WAV file.
bool MakeSound(const CAssetEntry& entry, std::vector<uint8_t>& wave, std::string& error);
