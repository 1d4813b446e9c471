// 3d/glow.h: the renderer's glowing lines: the shares of light a line's dots add to its bytes, and the line walkers that add them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gfx/surface.h"

// Sixteen bytes at a time in the compilers' generic vectors (SSE2 on x86-64, SIMD128 in the
// browser build, plain bytes where there are none).
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

// The centre rule for intensity k on sixteen lanes, in one step: a byte v becomes v + 2k where
// that is at most 255, and otherwise 254, or v itself for k = 1 (v is 254 or 255 then).
struct CentreRule {
  int K;
  Bytes16 Add;    // k
  Bytes16 Room;   // 255 − 2k: the largest v that takes the whole 2k
  Bytes16 Fits;   // all ones where 2k ≤ 255, so that any v can
  Bytes16 Top;    // 255 for k = 1, otherwise 254
};
// How a line's light adds up. A byte of the line gets k from every dot whose 3 × 3 block
// covers it, in the order of the dots, the centre rule for its own dot's centre. Those
// additions saturate at 255 and so come to the byte plus n · k, saturated, in any order: a
// centre's 254 becomes 255 again with the k of the dot after it. Only the last dot's centre
// has no dot after it. So the line is added as blocks of n · k, each byte once, the last
// centre's own two left out; that centre then takes them by the centre rule.
//
// The blocks for intensity k: runs of dots on one row (lines at most 45° steep) and rows of one
// dot (steeper lines).
struct GlowShares {
  static constexpr int LongestRun = 14;  // a run with the columns on either side fits in 16
  // A run of L dots from the column before it: the rows beside it, its own row, and its own
  // row when it ends the line.
  Bytes16 Beside[LongestRun + 1], Along[LongestRun + 1], AlongLast[LongestRun + 1];
  // The row of a dot, from two columns before it ([0]: the line goes left, [1]: right): the
  // first ([step out]), one between ([step in][step out]), the last ([step in]).
  Bytes16 First[2][2], Between[2][2][2], Last[2][2];
  // A dot's row before or after a steep line, from the column before it.
  Bytes16 Cap;
  CentreRule Centre;
  // 0xFF at byte 16: a block from 16 − j has lane j alone set.
  uint8_t OneLane[32];
  // Beside, Along and AlongLast after 16 zero bytes: a block from 16 − j is the run's j columns
  // further on.
  uint8_t Later[3][LongestRun + 1][32];
};

// The shares of intensity k for a line drawn `times` (1 or 2) times in a row.
void MakeGlowShares(GlowShares& g, int k, int times = 1);

// An 8-bit surface whose block holds Height lines of Pitch bytes, each at least Width long.
bool UsableGlowTarget(const Surface& s);

// The dots of a line whose ends both lie inside the window 1 … Width − 2, 1 … Height − 2 of a
// target of `pitch` bytes a line; end is the end of its pixels.
void LineDots(uint8_t* pixels, ptrdiff_t pitch, const uint8_t* end, const GlowShares& g, int32_t x1, int32_t y1,
              int32_t x2, int32_t y2);

// A line on a usable target: the end points tested against the show's screen, then clipped.
void ClippedLine(Surface& target, const GlowShares& g, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Clips the segment to the window 1 … Width − 2, 1 … Height − 2 (parametric, 32-bit reals).
// False when nothing of it is inside; otherwise both ends lie inside the window afterwards (a
// first end outside is moved to where the segment enters).
bool ClipSegment(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, const Surface& target);

// A line of glow dots of intensity k from (x1, y1) to (x2, y2), clipped; a zero-length line
// draws nothing.
void DrawGlowLine(Surface& target, uint8_t k, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// One glow dot: k added to the 3 × 3 block around (x, y); outer bytes saturate at 255, the
// centre gets k twice and tops out at 254. Nothing outside 1 … Width − 2, 1 … Height − 2.
void PlotGlow(Surface& target, int32_t x, int32_t y, uint8_t k);
