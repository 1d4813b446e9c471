// effects/extent.h: how much of two surfaces a whole-surface pass may touch, checked once before the loop.
#pragma once
#include <algorithm>
#include <cstdint>

#include "gfx/surface.h"

// Bytes of the surface's first frame that its pixel block really holds (0 without pixels).
inline uint32_t HeldBytes(const Surface& s) { return s.Pixels.Data ? std::min(s.FrameBytes, s.Pixels.Size) : 0; }

// Bytes a byte-for-byte pass over two surfaces covers.
inline uint32_t SharedBytes(const Surface& a, const Surface& b) { return std::min(HeldBytes(a), HeldBytes(b)); }

// 32-bit pixels a pixel-for-pixel pass over two 32-bit surfaces covers.
inline uint32_t SharedPixels(const Surface& a, const Surface& b) { return SharedBytes(a, b) / 4; }

// Pixels a pass of an 8-bit picture onto a 32-bit surface covers.
inline uint32_t LightPixels(const Surface& destination, const Surface& source8) {
  return std::min(HeldBytes(destination) / 4, HeldBytes(source8));
}
