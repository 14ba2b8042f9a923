#pragma once
// What the process's engine (hgeCreate) does beyond the HGE interface.

#include <cstdint>
#include <vector>

#include "platform/hge/framerecord.h"
#include "platform/hge/hge.h"

// For tests and tools: the rectangles the last finished frame showed anew
// (where its primitives changed and its pixels with them; empty when
// nothing did), and whether frames are drawn only where they changed (the
// start) or whole every time.
std::vector<hgecore::CPixelRect> Gfx_GetDrawnRects(HGE* engine);
void Gfx_SetPartialFrames(HGE* engine, bool partial);
// For benchmarks and tests: the pixels the finished frames have drawn, added
// up since the engine was made (a frame adds the area of the rectangles it
// drew again, its whole area when drawn whole, nothing when nothing changed).
uint64_t Gfx_GetDrawnPixelCount(HGE* engine);
// Tells the engine that its window's first pixels are on the screen (the
// window that holds it knows when): pictures asked to be decoded ahead and
// the audio output asked to be opened ahead, held until then, start now.
void System_SetOnScreen(HGE* engine);
// Has a loaded PNG picture decoded ahead, in the event loop's idle moments,
// once the engine's first frame is on the screen (System_SetOnScreen), so
// that the frame that first draws it need not decode it (the card faces
// before the first deal).
void Texture_DecodeAhead(HGE* engine, HTEXTURE texture);
// For tests: the picture is being decoded ahead (or has been, and its first
// use has not taken the pixels yet).
bool Texture_IsDecodingAhead(HGE* engine, HTEXTURE texture);
// Opens the audio output once the engine's first frame is on the screen, from
// the event loop, so that the first sound played need not open it.
void Audio_OpenAhead(HGE* engine);
