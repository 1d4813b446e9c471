// effects/warp_blocks.h: pieces of the warp shared by the kernel sets' fills and the plain version: grid rounding, the block walk.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "effects/warp.h"

// Grid values stay within ±2^29 (far outside any source), so that the block steps cannot overflow.
inline constexpr int32_t GridLimit = 1 << 29;

// Nearest integer, halves to even, limited to ±GridLimit (an undefined value gives −GridLimit).
inline int32_t RoundGridValue(double value) {
  const double r = std::nearbyint(value);
  if (!(r > -GridLimit)) return -GridLimit;
  if (r > GridLimit) return GridLimit;
  return int32_t(r);
}

// Calls line(out, u, v, du, dv) for each of the eight lines of every block, top to bottom and left
// to right: out is the line's first destination pixel, u and v the source position of that pixel
// (1/256 units) and du, dv the steps to the next. Each block starts again from the exact grid
// values at its four corners; its edges step by the corner differences >> 3 (rounding towards
// minus infinity), and so do the lines. Inlined always, so that a line filler compiled for wider
// vector units is inlined too.
template <typename Line>
[[gnu::always_inline]] inline void ForEachBlockLine(uint8_t* pixels, uint32_t pitch, const WarpGrid& grid, Line& line) {
  const int32_t* U = grid.WarpU;
  const int32_t* V = grid.WarpV;
  for (int32_t by = 0; by < 25; ++by) {
    for (int32_t bx = 0; bx < 40; ++bx) {
      const int32_t i = by * WarpColumns + bx;
      int32_t uL = U[i], vL = V[i], uR = U[i + 1], vR = V[i + 1];
      const int32_t dUL = (U[i + 41] - U[i]) >> 3, dVL = (V[i + 41] - V[i]) >> 3;
      const int32_t dUR = (U[i + 42] - U[i + 1]) >> 3, dVR = (V[i + 42] - V[i + 1]) >> 3;
      uint8_t* out = pixels + size_t(by) * 8 * pitch + size_t(bx) * 32;
      for (int32_t ly = 0; ly < 8; ++ly, out += pitch) {
        line(out, uL, vL, (uR - uL) >> 3, (vR - vL) >> 3);
        uL += dUL;
        vL += dVL;
        uR += dUR;
        vR += dVR;
      }
    }
  }
}
