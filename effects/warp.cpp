// effects/warp.cpp: the grid warp: real arithmetic at 1066 grid points, fixed-point fill of 8 × 8 blocks.
#include "effects/warp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "effects/extent.h"
#include "effects/warp_blocks.h"
#include "gfx/trig.h"
#include "effects/wide_kernels.h"

VectorClones void BuildWarpGrid(WarpGrid& grid, float zoomX, float zoomY, float distortion) {
  const double k = distortion;
  // ρ and the turn depend on x and y only through x² + y², and the grid's x and y come in pairs
  // ±x, ±y (exactly: the divisions round alike for both signs), so the square root and the sine
  // and cosine are done once for each |x|, |y| pair: 22 × 13 instead of 41 × 26 times.
  struct Turn {
    float Rho;
    double Cos, Sin;
  };
  Turn turns[13][22];
  for (int32_t kr = 0; kr < 13; ++kr) {
    for (int32_t kc = 0; kc < 22; ++kc) {
      const float x = float(kc / 42.0);
      const float y = float((12.5 - kr) / 25.0);
      const float rho = float(std::sqrt(double(x) * x + double(y) * y));
      const float angle = float(rho * 180.0 * k + 0.3);  // degrees: the twirl plus a fixed 0.3° tilt
      const double a = angle * 2.0 * std::numbers::pi / 360.0;
      turns[kr][kc] = {rho, Cosine(a), Sine(a)};
    }
  }
  for (int32_t r = 0; r < WarpRows; ++r) {
    for (int32_t c = 0; c < WarpColumns; ++c) {
      // Each stored step is a single-precision value; the arithmetic between them is double.
      const float x = float((c - 21) / 42.0);
      const float y = float((r - 12.5) / 25.0);
      const Turn& t = turns[std::min(r, 25 - r)][c < 21 ? 21 - c : c - 21];
      const float xTurned = float(t.Cos * x - t.Sin * y);
      const float yTurned = float(t.Sin * x + t.Cos * y);
      const float s = float(t.Rho * k + (1.0 - k));  // the bulge: 1 at distortion 0, ρ at distortion 1
      const float sx = float(double(s) * zoomX);
      const float sy = float(double(s) * zoomY);
      const int32_t i = r * WarpColumns + c;
      grid.WarpU[i] = RoundGridValue(double(xTurned) * sx) + 160 * 256;
      grid.WarpV[i] = RoundGridValue(double(yTurned) * sy) + 100 * 256;
    }
  }
}

namespace {

// The eight pixels of one block line from u, v in steps du, dv. col = u >> 8 is linear in the pixel
// number, so when both end pixels fall inside the area all eight do and the tests are skipped.
inline void FillBlockLine(uint8_t* out, const WarpArea& a, int32_t u, int32_t v, int32_t du, int32_t dv) {
  const auto inside = [&a](int32_t uu, int32_t vv) {
    return uint32_t(uu >> 8) < a.Columns && uint32_t(vv >> 8) < a.Lines;  // negative values fail too
  };
  if (inside(u, v) && inside(u + 7 * du, v + 7 * dv)) {
    for (int32_t k = 0; k < 8; ++k, u += du, v += dv)
      std::memcpy(out + 4 * k, a.Pixels + size_t(v >> 8) * a.Pitch + size_t(u >> 8) * 4, 4);
    return;
  }
  for (int32_t k = 0; k < 8; ++k, u += du, v += dv) {
    uint32_t pixel = 0;
    if (inside(u, v)) std::memcpy(&pixel, a.Pixels + size_t(v >> 8) * a.Pitch + size_t(u >> 8) * 4, 4);
    std::memcpy(out + 4 * k, &pixel, 4);
  }
}

}  // namespace

void FillWarpBlocks(Surface& destination, const Surface& source, const WarpGrid& grid) {
  if (!HoldsWarpFrame(destination)) return;
  const WarpArea area = SampleArea(source);
  const WideKernels& k = *ActiveKernels;
  if (k.FillWarpBlocks && WarpAreaFitsWide(area)) {
    k.FillWarpBlocks(destination.Pixels.Data, destination.Pitch, area, grid);
    return;
  }
  auto line = [&area](uint8_t* out, int32_t u, int32_t v, int32_t du, int32_t dv) {
    FillBlockLine(out, area, u, v, du, dv);
  };
  ForEachBlockLine(destination.Pixels.Data, destination.Pitch, grid, line);
}

void GridWarp(Surface& destination, const Surface& source, float zoomX, float zoomY, float distortion) {
  WarpGrid grid;
  BuildWarpGrid(grid, zoomX, zoomY, distortion);
  FillWarpBlocks(destination, source, grid);
}
