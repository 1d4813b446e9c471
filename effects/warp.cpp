// effects/warp.cpp: the grid warp: real arithmetic at 1066 grid points, fixed-point fill of 8 × 8 blocks.
#include "effects/warp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr int32_t GridLimit = 1 << 29;

// Nearest integer, halves to even, limited to ±GridLimit (an undefined value gives −GridLimit).
int32_t RoundGridValue(double value) {
  const double r = std::nearbyint(value);
  if (!(r > -GridLimit)) return -GridLimit;
  if (r > GridLimit) return GridLimit;
  return int32_t(r);
}

}  // namespace

void BuildWarpGrid(WarpGrid& grid, float zoomX, float zoomY, float distortion) {
  const double k = distortion;
  for (int32_t r = 0; r < WarpRows; ++r) {
    for (int32_t c = 0; c < WarpColumns; ++c) {
      // Each stored step is a single-precision value; the arithmetic between them is double.
      const float x = float((c - 21) / 42.0);
      const float y = float((r - 12.5) / 25.0);
      const float rho = float(std::sqrt(double(x) * x + double(y) * y));
      const float angle = float(rho * 180.0 * k + 0.3);  // degrees: the twirl plus a fixed 0.3° tilt
      const double a = angle * 2.0 * std::numbers::pi / 360.0;
      const double cosA = std::cos(a), sinA = std::sin(a);
      const float xTurned = float(cosA * x - sinA * y);
      const float yTurned = float(sinA * x + cosA * y);
      const float s = float(rho * k + (1.0 - k));  // the bulge: 1 at distortion 0, ρ at distortion 1
      const float sx = float(double(s) * zoomX);
      const float sy = float(double(s) * zoomY);
      const int32_t i = r * WarpColumns + c;
      grid.WarpU[i] = RoundGridValue(double(xTurned) * sx) + 160 * 256;
      grid.WarpV[i] = RoundGridValue(double(yTurned) * sy) + 100 * 256;
    }
  }
}

void FillWarpBlocks(Surface& destination, const Surface& source, const WarpGrid& grid) {
  Surface& d = destination;
  if (d.Depth != 32 || d.Width < 320 || d.Height < 200 || !d.Pixels.Data) return;
  const uint32_t dPitch = d.Pitch;
  if (uint64_t(dPitch) * 199 + 1280 > d.Pixels.Size) return;

  // The source area that may be sampled: its first 320 × 200 pixels, cut to what it holds.
  const Surface& s = source;
  uint32_t columns = 0, lines = 0, sPitch = 0;
  if (s.Depth == 32 && s.Width > 0 && s.Height > 0 && s.Pixels.Data && s.Pitch > 0) {
    sPitch = s.Pitch;
    columns = uint32_t(std::min(s.Width, 320));
    lines = std::min({uint32_t(s.Height), 200u, s.Pixels.Size / sPitch});
  }
  const uint8_t* src = s.Pixels.Data;
  const int32_t* U = grid.WarpU;
  const int32_t* V = grid.WarpV;

  for (int32_t by = 0; by < 25; ++by) {
    for (int32_t bx = 0; bx < 40; ++bx) {
      const int32_t i = by * WarpColumns + bx;
      int32_t uL = U[i], vL = V[i], uR = U[i + 1], vR = V[i + 1];
      const int32_t dUL = (U[i + 41] - U[i]) >> 3, dVL = (V[i + 41] - V[i]) >> 3;
      const int32_t dUR = (U[i + 42] - U[i + 1]) >> 3, dVR = (V[i + 42] - V[i + 1]) >> 3;
      uint8_t* line = d.Pixels.Data + size_t(by) * 8 * dPitch + size_t(bx) * 32;
      for (int32_t ly = 0; ly < 8; ++ly, line += dPitch) {
        const int32_t du = (uR - uL) >> 3, dv = (vR - vL) >> 3;
        int32_t u = uL, v = vL;
        for (int32_t k = 0; k < 8; ++k, u += du, v += dv) {
          const uint32_t col = uint32_t(u >> 8), row = uint32_t(v >> 8);  // negative values fail the test
          uint32_t pixel = 0;
          if (col < columns && row < lines) std::memcpy(&pixel, src + size_t(row) * sPitch + size_t(col) * 4, 4);
          std::memcpy(line + 4 * k, &pixel, 4);
        }
        uL += dUL;
        vL += dVL;
        uR += dUR;
        vR += dVR;
      }
    }
  }
}

void GridWarp(Surface& destination, const Surface& source, float zoomX, float zoomY, float distortion) {
  WarpGrid grid;
  BuildWarpGrid(grid, zoomX, zoomY, distortion);
  FillWarpBlocks(destination, source, grid);
}
