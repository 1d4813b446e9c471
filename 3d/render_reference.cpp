// 3d/render_reference.cpp: the glow line as one 3 × 3 dot after another.
#include "3d/render_reference.h"

#include <algorithm>
#include <cstdlib>

#include "3d/render.h"

namespace {
// The major coordinate steps by +1 up to majorEnd, the minor one by step whenever the decision
// value says so; a dot at the start and after every step.
template <class Dot>
void StepLine(int32_t major, int32_t minor, int32_t majorEnd, int32_t step, int32_t dMajor, int32_t dMinor,
              Dot dot) {
  // For dMajor 4 and dMinor 1, d starts at −2 and reaches 0 after one step, so the second step
  // moves the minor coordinate; the offsets drawn are 0, 0, 1, 1, 1.
  int32_t d = 2 * dMinor - dMajor;
  dot(major, minor);
  while (major < majorEnd) {
    ++major;
    if (d >= 0) {
      minor += step;
      d += 2 * (dMinor - dMajor);
    } else {
      d += 2 * dMinor;
    }
    dot(major, minor);
  }
}
}  // namespace

void DrawGlowLineReference(Surface& target, uint8_t k, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if ((x1 < 0 && x2 < 0) || (x1 > 319 && x2 > 319) || (y1 < 0 && y2 < 0) || (y1 > 199 && y2 > 199)) return;
  if (target.Depth != 8 || !ClipSegment(x1, y1, x2, y2, target)) return;
  auto dot = [&](int32_t x, int32_t y) { PlotGlow(target, x, y, k); };
  const int32_t adx = std::abs(x1 - x2), ady = std::abs(y1 - y2);
  // A line whose two ends coincide draws nothing, not even one dot.
  if (adx == 0 && ady == 0) return;
  if (ady == 0) {
    for (int32_t x = std::min(x1, x2), last = std::max(x1, x2); x <= last; ++x) dot(x, y1);
  } else if (adx == 0) {
    for (int32_t y = std::min(y1, y2), last = std::max(y1, y2); y <= last; ++y) dot(x1, y);
  } else if (ady < adx) {
    // The walk runs towards larger x whichever end came first, because ties at d = 0 depend on
    // direction: (0, 0) to (2, 1) passes (1, 1), while a walk from the other end would pass (1,
    // 0).
    const bool forward = x1 < x2;
    const int32_t x = forward ? x1 : x2, y = forward ? y1 : y2, ex = forward ? x2 : x1,
                  ey = forward ? y2 : y1;
    StepLine(x, y, ex, y < ey ? 1 : -1, adx, ady, [&](int32_t a, int32_t b) { dot(a, b); });
  } else if (ady > adx) {
    const bool forward = y1 < y2;
    const int32_t x = forward ? x1 : x2, y = forward ? y1 : y2, ex = forward ? x2 : x1,
                  ey = forward ? y2 : y1;
    // Here y is the major coordinate, so the lambda swaps the pair back.
    StepLine(y, x, ey, x < ex ? 1 : -1, ady, adx, [&](int32_t a, int32_t b) { dot(b, a); });
  } else {
    int32_t x = x1, y = y1, ey = y2;
    if (!(x1 < x2)) x = x2, y = y2, ey = y1;
    const int32_t ystep = y < ey ? 1 : -1;
    // An exact diagonal needs no decision value; adx + 1 dots include both ends.
    for (int32_t n = 0; n <= adx; ++n, ++x, y += ystep) dot(x, y);
  }
}
