#pragma once
// What the process's engine (hgeCreate) does beyond the HGE interface.

#include <vector>

#include "platform/hge/framerecord.h"
#include "platform/hge/hge.h"

// For tests and tools: the rectangles the last finished frame showed anew
// (where its primitives changed and its pixels with them; empty when
// nothing did), and whether frames are drawn only where they changed (the
// start) or whole every time.
std::vector<hgecore::CPixelRect> Gfx_GetDrawnRects(HGE* engine);
void Gfx_SetPartialFrames(HGE* engine, bool partial);
// Has a loaded picture decoded on a worker thread once the engine has shown
// its first frame, so that the frame that first draws it need not wait for
// the decode (the card faces before the first deal).
void Texture_DecodeAhead(HGE* engine, HTEXTURE texture);
// Opens the audio output once the engine has shown its first frame, from the
// event loop, so that the first sound played need not open it.
void Audio_OpenAhead(HGE* engine);
