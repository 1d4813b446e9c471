// effects/surface_ops.h: whole-surface colour operations: the trail combine, table maps and saturating light.
//
// Each is one linear pass over the pixel data. The pass covers the first frame of the surfaces
// (320 × 200 in the show), cut to what both surfaces actually hold: a surface that is smaller,
// or empty because its picture failed to load, limits the pass, and an empty one stops it, so
// nothing is read or written outside a pixel block. Destination and source may be the same
// surface. On 32-bit pixels (blue, green, red, fourth byte) the fourth byte is carried through the
// table by CombineFrame and MapBytes and left as it was by all the others.
#pragma once
#include "effects/tables.h"
#include "gfx/surface.h"

// screen[j] := TrailTable[work[j]][screen[j]] for every byte of the screen, the fourth bytes too.
void CombineFrame(Surface& screen, const Surface& work);

// destination[j] := table[source[j]] for every byte of the source's pixels (all four bytes of a
// 32-bit pixel, one byte of an 8-bit picture).
void MapBytes(Surface& destination, const Surface& source, const ByteTable& table);

// 32-bit surfaces: blue, green and red each through its own table; the destination's fourth byte
// is kept.
void MapChannels(Surface& destination, const Surface& source, const ByteTable& blue, const ByteTable& green,
                 const ByteTable& red);

// 32-bit surfaces: blue, green and red := min(destination + source, 255); fourth byte kept.
void AddSaturated(Surface& destination, const Surface& source);

// The same bytes as CopySurface(picture, destination) followed by AddSaturated(destination,
// light), in one pass where the three overlap: the picture is read once and the destination
// written once.
void AddSaturatedOver(Surface& destination, const Surface& picture, const Surface& light);

// Destination 32-bit, source 8-bit: each pixel adds the colour of its palette entry in the
// source's AuxData (blue, green, red), limited to 255. Entries the source does not hold (no
// AuxData, or a short one) are black and add nothing.
void AddIndexedLight(Surface& destination, const Surface& source);

// Destination 32-bit, grey an 8-bit picture: blue, green and red := min(channel + grey, 255).
void AddGreyLight(Surface& destination, const Surface& grey);

// Light through a mask: as AddGreyLight with every grey byte first mapped through ramp, in one
// pass (the grey picture itself is not changed).
void AddMappedGreyLight(Surface& destination, const Surface& grey, const ByteTable& ramp);
