// 3d/balls.cpp: the fountain and swarm tables, their per-frame placement and the additive ball copy.
#include "3d/balls.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "3d/kernels.h"
#include "3d/random.h"
#include "gfx/trig.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Places 101 ball sprites in 3D each frame and adds their light to a 32-bit surface. InitSwarm and
// InitFountain fill the tables once, and each frame then works out positions afresh from the tick
// counts, so nothing carries over between frames. ProjectBall turns a point into a screen corner,
// and AddBall clips the picture there and hands the remaining rows to the active kernel set. That
// set may come back to AddBallRowsPortable here for all of the rows or their last pixels. While
// BallPicture is null, no ball is drawn.
const Surface* BallPicture = nullptr;
Vec3 FountainStart[BallCount];
Vec3 FountainVelocity[BallCount];
Vec3 SwarmPoints[BallCount];

namespace {
constexpr double Pi = std::numbers::pi;

// The sizes are multiplied in 64 bits so that a large pitch and height cannot wrap: 320 × 200 at
// pitch 1280 needs 256 000 bytes in the block.
bool Usable32(const Surface& s) {
  return s.Depth == 32 && s.Width > 0 && s.Height > 0 && s.Pixels.Data &&
         s.Pitch >= uint64_t(s.Width) * 4 && uint64_t(s.Pitch) * uint32_t(s.Height) <= s.Pixels.Size;
}

// The ball at p drawn with dimming d; nothing for a ball at or behind the eye plane (z′ ≤ 0).
void ProjectBall(Surface& dest, Vec3 p, uint8_t d) {
  const float depth = float(double(p.z) + 256.0);
  // Written as a negated comparison so that a NaN depth is turned away along with zero and
  // negative ones, before the division.
  if (!(depth > 0.0f) || !BallPicture) return;
  const float qx = float(256.0 * p.x / depth), qy = float(256.0 * p.y / depth);
  AddBall(dest, *BallPicture, d, RoundCoordinate(qx) + 160, RoundCoordinate(qy) + 100);
}

// count pixels of one picture row added to one destination row.
void AddBallRow(uint8_t* dst, const uint8_t* src, int32_t count, uint8_t d) {
  // Both loops share i: with 10 pixels the SSE2 loop does 8 and the plain loop the last 2.
  int32_t i = 0;
#if defined(__SSE2__)
  // Four pixels at a time: the first byte less d (saturating at 0) copied into bytes 0 … 2 of
  // its pixel, byte 3 zero, then a saturating byte addition.
  const __m128i dim = _mm_set1_epi32(d);
  const __m128i firstByte = _mm_set1_epi32(0xFF);
  for (; i + 4 <= count; i += 4) {
    __m128i g = _mm_subs_epu8(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i)), firstByte), dim);
    g = _mm_or_si128(g, _mm_or_si128(_mm_slli_epi32(g, 8), _mm_slli_epi32(g, 16)));
    __m128i* out = reinterpret_cast<__m128i*>(dst + 4 * i);
    _mm_storeu_si128(out, _mm_adds_epu8(_mm_loadu_si128(out), g));
  }
#endif
  for (; i < count; ++i) {
    // Light 200 with d 50 gives g = 150; a destination byte of 180 would reach 330 and is held at
    // 255.
    const int g = src[4 * i] > d ? src[4 * i] - d : 0;
    for (int k = 0; k < 3; ++k) {
      const int v = dst[4 * i + k] + g;
      dst[4 * i + k] = uint8_t(v > 255 ? 255 : v);
    }
  }
}

// 128 + 108 × sin(freeTicks / 50 + 2iπ / 100): the twinkle, 20 … 236.
double Twinkle(int32_t freeTicks, int i) { return 128.0 + 108.0 * Sine(freeTicks / 50.0 + 2.0 * i * Pi / 100.0); }

}  // namespace

// Each sine and cosine is rounded to float before the products are taken in double. With all
// angles 0 the point is (0, −r, 0).
Vec3 SpherePoint(int32_t a, int32_t b, int32_t c, float r) {
  const float ra = DegToRad(a), rb = DegToRad(b), rc = DegToRad(c);
  const double ca = float(Cosine(double(ra))), sa = float(Sine(double(ra)));
  const double cb = float(Cosine(double(rb))), sb = float(Sine(double(rb)));
  const double cc = float(Cosine(double(rc))), sc = float(Sine(double(rc)));
  return Vec3{float(r * (sc * cb)), float(r * -(ca * cc + sa * sb * sc)), float(r * (cc * sa - ca * sb * sc))};
}

void InitSwarm() {
  for (int i = 0; i < BallCount; ++i) {
    // Separate statements fix the order of the three draws; as call arguments their order would be
    // unspecified.
    int32_t a = int32_t(Random(360));
    int32_t b = int32_t(Random(360));
    int32_t c = int32_t(Random(360));
    SwarmPoints[i] = SpherePoint(a, b, c, 30.0f);
  }
}

void InitFountain() {
  for (int i = 0; i < BallCount; ++i) {
    FountainStart[i].x = float(-190 - int32_t(Random(1)));
    FountainStart[i].y = float(int32_t(Random(200)) - 100);
    FountainStart[i].z = 0.0f;
    // A draw of 0 gives 8/9 × 0.9 × 0.6 = 0.48 units a tick, a draw of 1 about 0.69.
    FountainVelocity[i].x = float(8.0 / 9.0 * (0.9 + 4.0 * Random(2) / 10.0) * 0.6);
    FountainVelocity[i].y = float(Random(400) / 1000.0 - 0.2);
    FountainVelocity[i].z = float(Random(250) / 1000.0 - 0.125);
  }
}

void BallFountain(Surface& dest, int32_t sceneTicks, int32_t freeTicks) {
  SceneKernelSets.Active().BallFountain(dest, sceneTicks, freeTicks);
}

// The AVX-512 set repeats this arithmetic, float roundings included, so a change here must be made
// there too.
void BallFountainPortable(Surface& dest, int32_t sceneTicks, int32_t freeTicks) {
  const float ticks = float(sceneTicks);
  for (int i = 0; i < BallCount; ++i) {
    Vec3 p = VecAdd(FountainStart[i], VecScale(FountainVelocity[i], ticks));
    ProjectBall(dest, p, uint8_t(std::clamp(RoundCoordinate(Twinkle(freeTicks, i)), 0, 255)));
  }
}

void BallSwarm(Surface& dest, float pulse, float swing, int32_t freeTicks) {
  // The same turn for every ball of the frame.
  const Matrix4 turn = EulerMatrix(float(freeTicks / 4.0), float(freeTicks / 3.0), float(freeTicks / 2.5));
  for (int i = 0; i < BallCount; ++i) {
    Vec3 p = TransformPoint(turn, SwarmPoints[i]);
    // With swing 1 the scale runs from 0.5 to 3.5, taking the radius of 30 to between 15 and 105.
    const float s = float(2.0 + 1.5 * Sine(freeTicks / 70.0 + 2.0 * i * Pi / 100.0) * swing);
    p = VecScale(p, s);
    const double dim = 256.0 * (1.0 - pulse) + pulse * Twinkle(freeTicks, i);
    // The clamp matters at pulse 0: dim is then 256, which would wrap to 0 as a byte and show the
    // balls at full brightness.
    ProjectBall(dest, p, uint8_t(std::clamp(RoundCoordinate(dim), 0, 255)));
  }
}

void AddBall(Surface& dest, const Surface& picture, uint8_t d, int32_t x, int32_t y) {
  if (!Usable32(dest) || !Usable32(picture)) return;
  const int64_t pw = picture.Width, ph = picture.Height;
  // Past this test x > −pw and y > −ph, so the negations below cannot overflow.
  if (x >= dest.Width || y >= dest.Height || x + pw <= 0 || y + ph <= 0) return;
  // Picture rows are taken Width × 4 bytes apart: within the block, whose lines are at least that long.
  const int32_t c0 = std::max(0, -x), c1 = int32_t(std::min<int64_t>(pw, int64_t(dest.Width) - x));
  // A picture 16 rows high at y = −5 gives r0 = 5 and r1 = 16: 11 rows, starting at destination
  // row 0.
  const int32_t r0 = std::max(0, -y), r1 = int32_t(std::min<int64_t>(ph, int64_t(dest.Height) - y));
  const uint8_t* src = picture.Pixels.Data + (size_t(r0) * size_t(pw) + size_t(c0)) * 4;
  uint8_t* dst = dest.Pixels.Data + size_t(y + r0) * dest.Pitch + size_t(x + c0) * 4;
  const size_t sourceStride = size_t(pw) * 4;
  SceneKernelSets.Active().AddBallRows(dst, dest.Pitch, src, sourceStride, r1 - r0, c1 - c0, d);
}

void AddBallRowsPortable(uint8_t* dst, size_t destStride, const uint8_t* src, size_t sourceStride, int32_t rows,
                         int32_t count, uint8_t d) {
  for (int32_t r = 0; r < rows; ++r, src += sourceStride, dst += destStride) AddBallRow(dst, src, count, d);
}
