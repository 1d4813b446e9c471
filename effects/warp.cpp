// effects/warp.cpp: the grid warp: real arithmetic at 1066 grid points, fixed-point fill of 8 × 8 blocks.
#include "effects/warp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "effects/extent.h"
#include "effects/kernels.h"
#include "effects/warp_blocks.h"
#include "gfx/trig.h"

namespace {

// floor(t) for |t| below 2^51, from t rounded to the nearest integer by the sum with 1.5 × 2^52 (whose
// last bit is worth 1) and the difference: the compiler does not run std::floor in vector steps
// inside a function compiled for several processors.
inline double FloorSmall(double t) {
  constexpr double Shift = 6755399441055744.0;
  const double nearest = (t + Shift) - Shift;
  return nearest > t ? nearest - 1.0 : nearest;
}

// Sine and cosine of x as Sine and Cosine give them, in one loop without branches that the
// compiler turns into vector steps: the same reduction and series, the quarter chosen by selects.
// Only for |x| below 2^20 (where Reduce takes x as it is): BuildWarpGrid gives the others Sine
// and Cosine themselves.
inline void SineCosineSmall(double x, double& sine, double& cosine) {
  using namespace trig_detail;
  double point, r;
  QuarterPoint(x, point);
  const double q = FloorSmall(point);
  QuarterRest(x, q, r);
  // q mod 4 kept in doubles (exact for |q| below 2^20), so that the loop stays in double lanes.
  // Outside that range (or undefined) the quarter is not used.
  const double quarter = q - 4.0 * FloorSmall(q * 0.25);
  const double s = SinSeries(r), c = CosSeries(r);
  // Quarters 1 and 3 swap the series, quarters 2 and 3 negate the sine, 1 and 2 the cosine.
  const bool odd = quarter == 1.0 || quarter == 3.0;
  const double first = odd ? c : s, second = odd ? s : c;
  sine = quarter >= 2.0 ? -first : first;
  cosine = quarter == 1.0 || quarter == 2.0 ? -second : second;
}

}  // namespace

VectorClones void BuildWarpGrid(WarpGrid& grid, float zoomX, float zoomY, float distortion) {
  const double k = distortion;
  // ρ and the turn depend on x and y only through x² + y², and the grid's x and y come in pairs
  // ±x, ±y (exactly: the divisions round alike for both signs), so the square root and the sine
  // and cosine are done once for each |y|: 13 rows instead of 26, each for the 41 columns (|x|
  // taken from the column), in plain loops over arrays that the compiler runs in vector steps.
  constexpr int32_t Turns = 13 * WarpColumns;
  // The turns padded to whole steps of eight (the padding's ρ is 0), so that no loop has a rest
  // and every copy gives the same values (bench/RESULTS.md, "The warp grid's padding").
  constexpr int32_t Padded = (Turns + 7) / 8 * 8;
  // ρ does not depend on the arguments: worked out at the first call (a square root and two
  // divisions a point, which do not run in vector steps), the angles then in vector steps.
  struct Radii {
    double Rho[Padded];
  };
  static const Radii radii = [] {
    Radii r{};
    for (int32_t kr = 0; kr < 13; ++kr) {
      const float y = float((12.5 - kr) / 25.0);
      for (int32_t c = 0; c < WarpColumns; ++c) {
        const float x = float(std::abs(c - 21) / 42.0);
        r.Rho[kr * WarpColumns + c] = float(std::sqrt(double(x) * x + double(y) * y));
      }
    }
    return r;
  }();
  const double* rho = radii.Rho;
  double angle[Padded], cosine[Padded], sine[Padded];
  for (int32_t j = 0; j < Padded; ++j) {
    const float degrees = float(rho[j] * 180.0 * k + 0.3);  // the twirl plus a fixed 0.3° tilt
    angle[j] = degrees * 2.0 * std::numbers::pi / 360.0;
  }
  for (int32_t j = 0; j < Padded; ++j) SineCosineSmall(angle[j], sine[j], cosine[j]);
  for (int32_t j = 0; j < Turns; ++j) {
    if (std::fabs(angle[j]) < 1048576.0) continue;  // also NaN: Sine and Cosine give it
    sine[j] = Sine(angle[j]);
    cosine[j] = Cosine(angle[j]);
  }
  for (int32_t r = 0; r < WarpRows; ++r) {
    const int32_t row = std::min(r, 25 - r) * WarpColumns;
    const float y = float((r - 12.5) / 25.0);
    for (int32_t c = 0; c < WarpColumns; ++c) {
      // Each stored step is a single-precision value; the arithmetic between them is double.
      const float x = float((c - 21) / 42.0);
      const float xTurned = float(cosine[row + c] * x - sine[row + c] * y);
      const float yTurned = float(sine[row + c] * x + cosine[row + c] * y);
      const float s = float(rho[row + c] * k + (1.0 - k));  // the bulge: 1 at distortion 0, ρ at distortion 1
      const float sx = float(double(s) * zoomX);
      const float sy = float(double(s) * zoomY);
      const int32_t i = r * WarpColumns + c;
      grid.WarpU[i] = RoundGridValue(double(xTurned) * sx) + 160 * 256;
      grid.WarpV[i] = RoundGridValue(double(yTurned) * sy) + 100 * 256;
    }
  }
}

void FillWarpBlocks(Surface& destination, const Surface& source, const WarpGrid& grid) {
  if (!HoldsWarpFrame(destination)) return;
  EffectKernelSets.Active().FillWarpBlocks(destination.Pixels.Data, destination.Pitch, SampleArea(source), grid);
}

void GridWarp(Surface& destination, const Surface& source, float zoomX, float zoomY, float distortion) {
  WarpGrid grid;
  BuildWarpGrid(grid, zoomX, zoomY, distortion);
  FillWarpBlocks(destination, source, grid);
}
