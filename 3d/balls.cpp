// 3d/balls.cpp: the fountain and swarm tables, their per-frame placement and the additive ball copy.
#include "3d/balls.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "3d/random.h"
#include "3d/wide.h"
#include "gfx/trig.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CORVID_BALLS_AVX2 1
#endif

#if CORVID_BALLS_AVX2
namespace {
bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
}  // namespace
const bool BallRowsAvx2Available = ProcessorHasAvx2();
const bool BallsAvx512Available = ProcessorHasAvx512(true);
#else
const bool BallRowsAvx2Available = false;
const bool BallsAvx512Available = false;
#endif
bool BallRowsAvx2 = BallRowsAvx2Available;
bool BallsAvx512 = BallsAvx512Available;

const Surface* BallPicture = nullptr;
Vec3 FountainStart[BallCount];
Vec3 FountainVelocity[BallCount];
Vec3 SwarmPoints[BallCount];

namespace {
constexpr double Pi = std::numbers::pi;

bool Usable32(const Surface& s) {
  return s.Depth == 32 && s.Width > 0 && s.Height > 0 && s.Pixels.Data &&
         s.Pitch >= uint64_t(s.Width) * 4 && uint64_t(s.Pitch) * uint32_t(s.Height) <= s.Pixels.Size;
}

// The ball at p drawn with dimming d; nothing for a ball at or behind the eye plane (z′ ≤ 0).
void ProjectBall(Surface& dest, Vec3 p, uint8_t d) {
  const float depth = float(double(p.z) + 256.0);
  if (!(depth > 0.0f) || !BallPicture) return;
  const float qx = float(256.0 * p.x / depth), qy = float(256.0 * p.y / depth);
  AddBall(dest, *BallPicture, d, RoundCoordinate(qx) + 160, RoundCoordinate(qy) + 100);
}

#if CORVID_BALLS_AVX2
// The rows' pixels eight at a time, as the SSE2 loop below does four: rows of count pixels,
// each picture row sourceStride bytes on from the one before, each destination row
// destStride; how many pixels of each row it did.
__attribute__((target("avx2"))) int32_t AddBallRowsAvx2(uint8_t* dst, size_t destStride, const uint8_t* src,
                                                        size_t sourceStride, int32_t rows, int32_t count,
                                                        uint8_t d) {
  const __m256i dim = _mm256_set1_epi32(d);
  const __m256i firstByte = _mm256_set1_epi32(0xFF);
  const int32_t wide = count / 8 * 8;
  for (int32_t r = 0; r < rows; ++r, dst += destStride, src += sourceStride) {
    for (int32_t i = 0; i < wide; i += 8) {
      const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
      __m256i g = _mm256_subs_epu8(_mm256_and_si256(s, firstByte), dim);
      g = _mm256_or_si256(g, _mm256_or_si256(_mm256_slli_epi32(g, 8), _mm256_slli_epi32(g, 16)));
      __m256i* out = reinterpret_cast<__m256i*>(dst + 4 * i);
      _mm256_storeu_si256(out, _mm256_adds_epu8(_mm256_loadu_si256(out), g));
    }
  }
  return wide;
}

// The rows sixteen pixels a step, the last step of a row masked to the pixels left, so that a
// row of any width is done whole: each picture pixel's bytes less d (saturating at 0), the
// first of them copied into bytes 0 … 2 and a zero into byte 3 by one byte shuffle, then a
// saturating byte addition.
__attribute__((target("avx512f,avx512bw"))) void AddBallRowsAvx512(uint8_t* dst, size_t destStride,
                                                                  const uint8_t* src, size_t sourceStride,
                                                                  int32_t rows, int32_t count, uint8_t d) {
  const __m512i dim = _mm512_set1_epi8(char(d));
  const __m512i spread = _mm512_set4_epi32(int32_t(0x800C0C0Cu), int32_t(0x80080808u), int32_t(0x80040404u),
                                           int32_t(0x80000000u));
  const int32_t whole = count / 16 * 16;
  const __mmask16 rest = __mmask16((1u << (count - whole)) - 1);
  for (int32_t r = 0; r < rows; ++r, dst += destStride, src += sourceStride) {
    int32_t i = 0;
    for (; i < whole; i += 16) {
      const __m512i g = _mm512_shuffle_epi8(_mm512_subs_epu8(_mm512_loadu_si512(src + 4 * i), dim), spread);
      _mm512_storeu_si512(dst + 4 * i, _mm512_adds_epu8(_mm512_loadu_si512(dst + 4 * i), g));
    }
    if (rest) {
      const __m512i g =
          _mm512_shuffle_epi8(_mm512_subs_epu8(_mm512_maskz_loadu_epi32(rest, src + 4 * i), dim), spread);
      _mm512_mask_storeu_epi32(dst + 4 * i, rest, _mm512_adds_epu8(_mm512_maskz_loadu_epi32(rest, dst + 4 * i), g));
    }
  }
}
#endif

// count pixels of one picture row added to one destination row.
void AddBallRow(uint8_t* dst, const uint8_t* src, int32_t count, uint8_t d) {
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
    const int g = src[4 * i] > d ? src[4 * i] - d : 0;
    for (int k = 0; k < 3; ++k) {
      const int v = dst[4 * i + k] + g;
      dst[4 * i + k] = uint8_t(v > 255 ? 255 : v);
    }
  }
}

// 128 + 108 × sin(freeTicks / 50 + 2iπ / 100): the twinkle, 20 … 236.
double Twinkle(int32_t freeTicks, int i) { return 128.0 + 108.0 * Sine(freeTicks / 50.0 + 2.0 * i * Pi / 100.0); }

#if CORVID_BALLS_AVX2
// One coordinate of the Vec3 entries of balls first … first + 7, 0 from ball `last` on.
__attribute__((target("avx512f"))) inline __m512d Coordinate8(const Vec3* table, int first, int last, int axis) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(lane, _mm256_set1_epi32(3)), _mm256_set1_epi32(axis));
  const __m256 used = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(last - first), lane));
  return Widen8(_mm256_mask_i32gather_ps(_mm256_setzero_ps(), &table[first].x, index, used, 4));
}

// BallFountain's placement eight balls a step, the same double operations in the same order:
// each ball's dimming, top-left corner and whether it is drawn (in front of the eye plane),
// then the balls drawn one after another as before. Only for angles below 2^20 radians,
// where the twinkle's sine needs no folding: false otherwise, nothing done.
__attribute__((target("avx512f"))) bool FountainWide(Surface& dest, int32_t sceneTicks, int32_t freeTicks) {
  const double start = freeTicks / 50.0;
  if (!(std::fabs(start) < 1048576.0 && std::fabs(start + 2.0 * (BallCount - 1) * Pi / 100.0) < 1048576.0))
    return false;
  alignas(32) int32_t xs[BallCount + 7], ys[BallCount + 7], dims[BallCount + 7];
  uint16_t drawn[(BallCount + 7) / 8];
  const __m512d ticks = _mm512_set1_pd(double(float(sceneTicks))), eye = _mm512_set1_pd(256.0);
  for (int i = 0; i < BallCount; i += 8) {
    const __mmask8 lanes = __mmask8(BallCount - i >= 8 ? 0xFF : (1u << (BallCount - i)) - 1);
    __m512d p[3];
    for (int axis = 0; axis < 3; ++axis) {
      const __m512d moved = ThroughFloat8(_mm512_mul_pd(Coordinate8(FountainVelocity, i, BallCount, axis), ticks));
      p[axis] = ThroughFloat8(_mm512_add_pd(Coordinate8(FountainStart, i, BallCount, axis), moved));
    }
    const __m512d depth = ThroughFloat8(_mm512_add_pd(p[2], eye));
    drawn[i / 8] = _mm512_cmp_pd_mask(depth, _mm512_setzero_pd(), _CMP_GT_OQ) & lanes;
    const __m512d qx = ThroughFloat8(_mm512_div_pd(_mm512_mul_pd(eye, p[0]), depth));
    const __m512d qy = ThroughFloat8(_mm512_div_pd(_mm512_mul_pd(eye, p[1]), depth));
    _mm256_store_si256(reinterpret_cast<__m256i*>(xs + i), _mm256_add_epi32(RoundCoordinate8(qx), _mm256_set1_epi32(160)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(ys + i), _mm256_add_epi32(RoundCoordinate8(qy), _mm256_set1_epi32(100)));
    const __m512d ball = _mm512_add_pd(_mm512_set1_pd(double(i)),
                                       _mm512_setr_pd(0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0));
    const __m512d angle = _mm512_add_pd(
        _mm512_set1_pd(start),
        _mm512_div_pd(_mm512_mul_pd(_mm512_mul_pd(_mm512_set1_pd(2.0), ball), _mm512_set1_pd(Pi)), _mm512_set1_pd(100.0)));
    const __m512d twinkle = _mm512_add_pd(_mm512_set1_pd(128.0), _mm512_mul_pd(_mm512_set1_pd(108.0), Sine8(angle)));
    const __m256i dim = _mm256_min_epi32(_mm256_max_epi32(RoundCoordinate8(twinkle), _mm256_setzero_si256()),
                                         _mm256_set1_epi32(255));
    _mm256_store_si256(reinterpret_cast<__m256i*>(dims + i), dim);
  }
  for (int i = 0; i < BallCount; ++i)
    if (drawn[i / 8] >> (i % 8) & 1) AddBall(dest, *BallPicture, uint8_t(dims[i]), xs[i], ys[i]);
  return true;
}
#endif
}  // namespace

Vec3 SpherePoint(int32_t a, int32_t b, int32_t c, float r) {
  const float ra = DegToRad(a), rb = DegToRad(b), rc = DegToRad(c);
  const double ca = float(Cosine(double(ra))), sa = float(Sine(double(ra)));
  const double cb = float(Cosine(double(rb))), sb = float(Sine(double(rb)));
  const double cc = float(Cosine(double(rc))), sc = float(Sine(double(rc)));
  return Vec3{float(r * (sc * cb)), float(r * -(ca * cc + sa * sb * sc)), float(r * (cc * sa - ca * sb * sc))};
}

void InitSwarm() {
  for (int i = 0; i < BallCount; ++i) {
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
    FountainVelocity[i].x = float(8.0 / 9.0 * (0.9 + 4.0 * Random(2) / 10.0) * 0.6);
    FountainVelocity[i].y = float(Random(400) / 1000.0 - 0.2);
    FountainVelocity[i].z = float(Random(250) / 1000.0 - 0.125);
  }
}

void BallFountain(Surface& dest, int32_t sceneTicks, int32_t freeTicks) {
#if CORVID_BALLS_AVX2
  if (BallsAvx512 && BallPicture && FountainWide(dest, sceneTicks, freeTicks)) return;
#endif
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
    const float s = float(2.0 + 1.5 * Sine(freeTicks / 70.0 + 2.0 * i * Pi / 100.0) * swing);
    p = VecScale(p, s);
    const double dim = 256.0 * (1.0 - pulse) + pulse * Twinkle(freeTicks, i);
    ProjectBall(dest, p, uint8_t(std::clamp(RoundCoordinate(dim), 0, 255)));
  }
}

void AddBall(Surface& dest, const Surface& picture, uint8_t d, int32_t x, int32_t y) {
  if (!Usable32(dest) || !Usable32(picture)) return;
  const int64_t pw = picture.Width, ph = picture.Height;
  if (x >= dest.Width || y >= dest.Height || x + pw <= 0 || y + ph <= 0) return;
  // Picture rows are taken Width × 4 bytes apart: within the block, whose lines are at least that long.
  const int32_t c0 = std::max(0, -x), c1 = int32_t(std::min<int64_t>(pw, int64_t(dest.Width) - x));
  const int32_t r0 = std::max(0, -y), r1 = int32_t(std::min<int64_t>(ph, int64_t(dest.Height) - y));
  const uint8_t* src = picture.Pixels.Data + (size_t(r0) * size_t(pw) + size_t(c0)) * 4;
  uint8_t* dst = dest.Pixels.Data + size_t(y + r0) * dest.Pitch + size_t(x + c0) * 4;
  const size_t sourceStride = size_t(pw) * 4;
  int32_t done = 0;  // pixels of each row already added: sixteen or eight at a time where the processor can
#if CORVID_BALLS_AVX2
  if (BallsAvx512) return AddBallRowsAvx512(dst, dest.Pitch, src, sourceStride, r1 - r0, c1 - c0, d);
  if (BallRowsAvx2) done = AddBallRowsAvx2(dst, dest.Pitch, src, sourceStride, r1 - r0, c1 - c0, d);
#endif
  if (done == c1 - c0) return;
  for (int32_t r = r0; r < r1; ++r, src += sourceStride, dst += dest.Pitch)
    AddBallRow(dst + 4 * done, src + 4 * done, c1 - c0 - done, d);
}
