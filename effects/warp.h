// effects/warp.h: the grid warp: a 32-bit picture zoomed, tilted, twirled and bulged into a 32-bit surface.
//
// Exact source coordinates are computed at the corners of a 41 × 26 grid over the 40 × 25 blocks
// of 8 × 8 destination pixels; each block is filled by stepping linearly between its corners in
// fixed point (8 fractional bits, 256 = one source column or line).
#pragma once
#include <cstdint>

#include "gfx/surface.h"

inline constexpr int32_t WarpColumns = 41;
inline constexpr int32_t WarpRows = 26;
inline constexpr int32_t WarpPoints = WarpColumns * WarpRows;

// Source column and line of each grid point i = row × 41 + column, in 1/256 units.
struct WarpGrid {
  int32_t WarpU[WarpPoints];
  int32_t WarpV[WarpPoints];
};

// The grid for the given zoom and distortion. Grid values are limited to ±2^29 (far outside any
// source) so that the block steps cannot overflow.
void BuildWarpGrid(WarpGrid& grid, float zoomX, float zoomY, float distortion);

// Fills the top-left 320 × 200 pixels of the destination block by block from the grid. Pixels that
// map outside the source's first 320 × 200 pixels, or outside what a smaller source holds, are
// black (four zero bytes); a source that is not 32-bit counts as empty. A destination that is not
// a 32-bit surface of at least 320 × 200 is left untouched.
void FillWarpBlocks(Surface& destination, const Surface& source, const WarpGrid& grid);

// BuildWarpGrid, then FillWarpBlocks: every pixel of a 320 × 200 destination is written.
void GridWarp(Surface& destination, const Surface& source, float zoomX, float zoomY, float distortion);
