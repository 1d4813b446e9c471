// effects/extent.h: how much of its surfaces a whole-surface pass or the warp may touch, checked once before the loop.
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

// The warp writes the top-left 320 × 200 pixels of a 32-bit destination that holds them.
inline bool HoldsWarpFrame(const Surface& d) {
  return d.Depth == 32 && d.Width >= 320 && d.Height >= 200 && d.Pixels.Data &&
         uint64_t(d.Pitch) * 199 + 1280 <= d.Pixels.Size;
}

// The part of a source the warp may sample: its first 320 × 200 pixels, cut to what a 32-bit
// surface holds; nothing (0 × 0) for any other surface.
struct WarpArea {
  const uint8_t* Pixels = nullptr;
  uint32_t Columns = 0, Lines = 0, Pitch = 0;
};

inline WarpArea SampleArea(const Surface& s) {
  WarpArea a;
  if (s.Depth == 32 && s.Width > 0 && s.Height > 0 && s.Pixels.Data && s.Pitch > 0) {
    a.Pixels = s.Pixels.Data;
    a.Pitch = s.Pitch;
    a.Columns = std::min({uint32_t(s.Width), 320u, s.Pitch / 4});  // never past the end of a line
    a.Lines = std::min({uint32_t(s.Height), 200u, s.Pixels.Size / s.Pitch});
  }
  return a;
}
