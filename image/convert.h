// image/convert.h: ConvertSurface, the scaler that changes a picture's depth and size; the unit's start-up.
#pragma once
#include <cstdint>

#include "gfx/surface.h"

// Resamples the picture's first frame to width × height pixels of depth bits, nearest neighbour
// with 16.16 fixed-point steps. −1 keeps the current value; −2 for width or height follows the
// other dimension, keeping the aspect ratio. Pairs of depths: 8→8, 8→32 (through AuxData;
// entries it lacks are black), 16→16, 16→32, 24→32, 32→32; any other pair, or a size that is not
// positive, ends the program with "Scaler NOT implemented yet". A picture without pixels (or
// with fewer than its size says) becomes the cleared picture of the requested size. After 8→8
// both palettes are kept as copies; after the other conversions the picture has none.
void ConvertSurface(Surface& surface, int32_t width, int32_t height, int32_t depth);
// Releases the surface's three blocks, takes the source's width, height, depth and frames, and
// duplicates of its Pixels, AuxData and Palette. The surface's Name is kept.
void ReplaceContents(Surface& surface, Surface& source);

void ImagePreprocessingStartup();
