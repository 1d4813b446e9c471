// effects/reference.h: plain byte-by-byte versions of the optimised surface kernels, kept to check them against.
#pragma once
#include "effects/tables.h"
#include "effects/warp.h"
#include "gfx/surface.h"

// Same results and the same size rules as the operations of effects/surface_ops.h and
// effects/warp.h, written as the straightforward loop.
void CombineFrameReference(Surface& screen, const Surface& work);
void MapBytesReference(Surface& destination, const Surface& source, const ByteTable& table);
void MapChannelsReference(Surface& destination, const Surface& source, const ByteTable& blue, const ByteTable& green,
                          const ByteTable& red);
void AddSaturatedReference(Surface& destination, const Surface& source);
void AddSaturatedOverReference(Surface& destination, const Surface& picture, const Surface& light);
void AddIndexedLightReference(Surface& destination, const Surface& source);
void AddGreyLightReference(Surface& destination, const Surface& grey);
void AddMappedGreyLightReference(Surface& destination, const Surface& grey, const ByteTable& ramp);
// FindTableFormula without its shortcut: every shift's multiplier from the bounds of all entries.
TableFormula FindTableFormulaReference(const std::array<uint8_t, 256>& entries);
void FillWarpBlocksReference(Surface& destination, const Surface& source, const WarpGrid& grid);
void BuildWarpGridReference(WarpGrid& grid, float zoomX, float zoomY, float distortion);
