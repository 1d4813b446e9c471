// 3d/avx512_kernels.cpp: the AVX-512 set of the 3D room: the vertex pass and the front faces eight at a time, the balls' rows sixteen pixels a step, the fountain placed eight balls a step.
//
// Every function is compiled for AVX-512 alone (a target attribute); each gives the bytes of the
// plain loop, with the same double operations in the same order on every lane (no fused
// multiply-adds: see 3d/CMakeLists.txt).
#include "3d/kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "3d/balls.h"
#include "gfx/trig.h"

namespace {

#define AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

constexpr double Pi = std::numbers::pi;

// ---- math.h's and trig.h's one-lane forms on eight double lanes.
// Here the zero-masked forms, which need no undefined pass-through value.

// Between float and double on eight lanes.
AVX512_TARGET inline __m512d Widen8(__m256 f) { return _mm512_maskz_cvtps_pd(0xFF, f); }
AVX512_TARGET inline __m256 Narrow8(__m512d d) { return _mm512_maskz_cvtpd_ps(0xFF, d); }
// Through float and back, as a float variable holds the value.
AVX512_TARGET inline __m512d ThroughFloat8(__m512d d) { return Widen8(Narrow8(d)); }

// RoundCoordinate on eight lanes: NaN to 0, held at ±1 000 000 000, halves to even.
AVX512_TARGET inline __m256i RoundCoordinate8(__m512d v) {
  const __m512d limit = _mm512_set1_pd(1e9);
  const __mmask8 number = _mm512_cmp_pd_mask(v, v, _CMP_ORD_Q);
  v = _mm512_maskz_max_pd(0xFF, _mm512_maskz_min_pd(0xFF, v, limit), _mm512_sub_pd(_mm512_setzero_pd(), limit));
  v = _mm512_maskz_roundscale_pd(0xFF, v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  return _mm512_maskz_cvtpd_epi32(number, v);
}

// Sine on eight lanes whose angles lie below 2^20 radians (the caller sees to that, the one-lane
// form folds larger ones first): trig.h's reduction and series, the quarter's choice by masks.
AVX512_TARGET inline __m512d Sine8(__m512d x) {
  using namespace trig_detail;
  __m512d point, r, s, c;
  QuarterPoint(x, point);
  const __m512d q = _mm512_maskz_roundscale_pd(0xFF, point, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  QuarterRest(x, q, r);
  SinSeries(r, s);
  CosSeries(r, c);
  const __m256i quarter = _mm256_and_si256(_mm512_maskz_cvtpd_epi32(0xFF, q), _mm256_set1_epi32(3));
  const __m512i quarters = _mm512_maskz_cvtepi32_epi64(0xFF, quarter);
  const __mmask8 odd = _mm512_test_epi64_mask(quarters, _mm512_set1_epi64(1));
  const __mmask8 negative = _mm512_test_epi64_mask(quarters, _mm512_set1_epi64(2));
  const __m512d v = _mm512_mask_blend_pd(odd, s, c);
  const __m512i flipped = _mm512_mask_xor_epi64(_mm512_castpd_si512(v), negative, _mm512_castpd_si512(v),
                                                _mm512_set1_epi64(int64_t(uint64_t(1) << 63)));
  return _mm512_castsi512_pd(flipped);
}

// ---- The vertex pass and the front faces.
// One row of TransformPoint on eight lanes: ((m0 x + m1 y) + m2 z) + m3, then to float.
AVX512_TARGET inline __m256 TransformRow8(const __m512d* row, __m512d x, __m512d y, __m512d z) {
  __m512d t = _mm512_mul_pd(row[0], x);
  t = _mm512_add_pd(t, _mm512_mul_pd(row[1], y));
  t = _mm512_add_pd(t, _mm512_mul_pd(row[2], z));
  return Narrow8(_mm512_add_pd(t, row[3]));
}

// The low eight of sixteen float lanes.
AVX512_TARGET inline __m256 Low8(__m512 v) {
  return _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, _mm512_castps_pd(v), 0));
}

// Two vectors of eight 32-bit lanes as one of sixteen, the first in the low half.
AVX512_TARGET inline __m512i Join8(__m256i low, __m256i high) {
  return _mm512_maskz_inserti64x4(0xFF, _mm512_maskz_inserti64x4(0xFF, _mm512_setzero_si512(), low, 0), high, 1);
}

// Where the 48 values of eight view entries (six fields each) come from, for the three vectors
// of sixteen that hold them in memory order: from the fields x|y and z|screen x
// (Pick2, lanes 0 … 31 of the pair) or from screen y|depth (PickLast, under its mask).
struct EntryPermutes {
  alignas(64) int32_t Pick2[3][16];
  alignas(64) int32_t PickLast[3][16];
  uint16_t LastMask[3];
};
constexpr EntryPermutes MakeEntryPermutes() {
  EntryPermutes p{};
  for (int k = 0; k < 48; ++k) {
    const int entry = k / 6, field = k % 6, v = k / 16, lane = k % 16;
    if (field < 4) {
      p.Pick2[v][lane] = (field / 2) * 16 + (field % 2) * 8 + entry;
    } else {
      p.PickLast[v][lane] = (field - 4) * 8 + entry;
      p.LastMask[v] = uint16_t(p.LastMask[v] | 1u << lane);
    }
  }
  return p;
}
constexpr EntryPermutes EntryOrder = MakeEntryPermutes();

// VertexAt for eight vertices a step, the same double operations in the same order on each
// lane (no fused multiply-adds).
AVX512_TARGET void VertexPassAvx512(MeshRecord& mesh, const Matrix4& m, Vec3 origin, Window w, VertexEnds& ends) {
  const uint32_t count = MeshVertexCount(mesh);
  const __m512i pickX = _mm512_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21, 0, 0, 0, 0, 0, 0, 0, 0), one = _mm512_set1_epi32(1);
  const __m512i pickY = _mm512_add_epi32(pickX, one), pickZ = _mm512_add_epi32(pickY, one);
  const __m512d ox = _mm512_set1_pd(origin.x), oy = _mm512_set1_pd(origin.y), oz = _mm512_set1_pd(origin.z);
  __m512d row[12];
  for (int i = 0; i < 12; ++i) row[i] = _mm512_set1_pd(m.M[i]);
  const __m512d focal = _mm512_set1_pd(FocalFactor), cx = _mm512_set1_pd(160.0), cy = _mm512_set1_pd(100.0);
  const __m256i sx = _mm256_set1_epi32(160), sy = _mm256_set1_epi32(100);
  const __m512i right = _mm512_set1_epi32(w.Right), bottom = _mm512_set1_epi32(w.Bottom), zero = _mm512_setzero_si512();
  const __m512d near = _mm512_set1_pd(NearPlane);
  __m512i pick2[3], pickLast[3];
  for (int v = 0; v < 3; ++v) {
    pick2[v] = _mm512_load_si512(EntryOrder.Pick2[v]);
    pickLast[v] = _mm512_load_si512(EntryOrder.PickLast[v]);
  }
  const __m512i endOrder = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  // The first `bits` of sixteen lanes.
  auto lowLanes = [](uint32_t bits) { return __mmask16(bits >= 16 ? 0xFFFF : (1u << bits) - 1); };
  // Eight vertices a step, the last step the ones left: masked loads and stores, the same
  // arithmetic on the lanes in use.
  for (uint32_t j = 0; j < count; j += 8) {
    const uint32_t lanes = std::min(8u, count - j), floats = 3 * lanes, fields = 6 * lanes;
    const float* v = reinterpret_cast<const float*>(mesh.VertexBlock.Data + 2 + 12 * size_t(j));
    const __m512 first = _mm512_maskz_loadu_ps(lowLanes(floats), v);
    const __m512 rest = _mm512_maskz_loadu_ps(lowLanes(floats > 16 ? floats - 16 : 0), v + 16);
    const __m256 fx = Low8(_mm512_permutex2var_ps(first, pickX, rest)), fy = Low8(_mm512_permutex2var_ps(first, pickY, rest)),
                 fz = Low8(_mm512_permutex2var_ps(first, pickZ, rest));
    const __m512d x = ThroughFloat8(_mm512_sub_pd(Widen8(fx), ox)), y = ThroughFloat8(_mm512_sub_pd(Widen8(fy), oy)),
                  z = ThroughFloat8(_mm512_sub_pd(Widen8(fz), oz));
    const __m256 px = TransformRow8(row, x, y, z), py = TransformRow8(row + 4, x, y, z),
                 pz = TransformRow8(row + 8, x, y, z);
    const __m512d dx = Widen8(px), dy = Widen8(py), dz = Widen8(pz);
    const __m512d qx = _mm512_div_pd(_mm512_mul_pd(focal, dx), dz), qy = _mm512_div_pd(_mm512_mul_pd(focal, dy), dz);
    // The entries in memory order, three whole vectors: six small writes an entry would be
    // read back whole right after, which the processor cannot forward.
    const __m512i xy = Join8(_mm256_castps_si256(px), _mm256_castps_si256(py));
    const __m512i zs = Join8(_mm256_castps_si256(pz), _mm256_add_epi32(RoundCoordinate8(qx), sx));
    const __m512i last = Join8(_mm256_add_epi32(RoundCoordinate8(qy), sy), RoundCoordinate8(dz));
    uint8_t* entries = mesh.ViewBuffer.Data + 24 * size_t(j);
    for (uint32_t k = 0; k < 3; ++k) {
      const __m512i two = _mm512_permutex2var_epi32(xy, pick2[k], zs);
      _mm512_mask_storeu_epi32(entries + 64 * k, lowLanes(fields > 16 * k ? fields - 16 * k : 0),
                               _mm512_mask_permutexvar_epi32(two, EntryOrder.LastMask[k], pickLast[k], last));
    }
    // The line ends of the vertices in front of the plane, and which of them lie inside.
    const __m256i ex = RoundCoordinate8(ThroughFloat8(_mm512_sub_pd(cx, qx)));
    const __m256i ey = RoundCoordinate8(ThroughFloat8(_mm512_sub_pd(cy, qy)));
    const __mmask8 front = _mm512_cmp_pd_mask(dz, near, _CMP_GT_OQ) & __mmask8(lowLanes(lanes));
    const __m512i ex16 = Join8(ex, _mm256_setzero_si256()), ey16 = Join8(ey, _mm256_setzero_si256());
    _mm512_mask_storeu_epi64(ends.End + j, front, _mm512_permutex2var_epi32(ex16, endOrder, ey16));
    const __mmask8 inside = front & __mmask8(_mm512_cmpgt_epi32_mask(ex16, zero) & _mm512_cmple_epi32_mask(ex16, right) &
                                             _mm512_cmpgt_epi32_mask(ey16, zero) & _mm512_cmple_epi32_mask(ey16, bottom));
    alignas(16) uint8_t flags[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(flags),
                    _mm512_maskz_cvtepi32_epi8(0xFFFF, _mm512_maskz_set1_epi32(inside, 1)));
    if (lanes == 8)
      std::memcpy(ends.Inside + j, flags, 8);
    else
      for (uint32_t i = 0; i < lanes; ++i) ends.Inside[j + i] = flags[i];
  }
}

// The front faces eight a step: the three screen points of each gathered (screen x and y lie
// side by side in a view entry) and the back-face test in wrapping 32-bit lanes; the front
// faces packed together. The faces left over go through the plain loop. Faces are read as
// the processor's own little-endian 16-bit numbers.
// The screen points of vertices v where valid: 8 bytes at 24 v + 12 of the view buffer.
AVX512_TARGET inline __m512i ScreenPoints(const void* screens, __mmask8 valid, __m512i v) {
  return _mm512_mask_i64gather_epi64(_mm512_setzero_si512(), valid, _mm512_add_epi64(_mm512_maskz_slli_epi64(0xFF, v, 1), v),
                                     screens, 8);
}

AVX512_TARGET uint32_t FrontFacesAvx512(const MeshRecord& mesh, uint32_t first, uint32_t count,
                                                           FaceRecord* front) {
  if (MeshVertexCount(mesh) == 0) return 0;  // every face names a vertex the mesh lacks (and there is no view buffer)
  const __m512i vertices = _mm512_set1_epi64(MeshVertexCount(mesh)), low16 = _mm512_set1_epi64(0xFFFF);
  const __m512i sign = _mm512_set1_epi64(0x80000000);
  const uint8_t* faces = mesh.FaceBlock.Data + 2 + 8 * size_t(first);
  const void* screens = mesh.ViewBuffer.Data + 12;
  uint32_t n = 0, i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m512i f = _mm512_loadu_si512(faces + 8 * size_t(i));
    const __m512i a = _mm512_and_si512(f, low16), b = _mm512_and_si512(_mm512_maskz_srli_epi64(0xFF, f, 16), low16),
                  c = _mm512_and_si512(_mm512_maskz_srli_epi64(0xFF, f, 32), low16);
    const __mmask8 valid = _mm512_cmplt_epu64_mask(a, vertices) & _mm512_cmplt_epu64_mask(b, vertices) &
                           _mm512_cmplt_epu64_mask(c, vertices);
    const __m512i pa = ScreenPoints(screens, valid, a), pb = ScreenPoints(screens, valid, b),
                  pc = ScreenPoints(screens, valid, c);
    // (xa − xb, ya − yb) times (yc − yb, xc − xb): the two products of the test side by side.
    const __m512i products = _mm512_mullo_epi32(_mm512_sub_epi32(pa, pb),
                                                _mm512_maskz_shuffle_epi32(0xFFFF, _mm512_sub_epi32(pc, pb), _MM_PERM_CDAB));
    const __m512i difference = _mm512_sub_epi32(products, _mm512_maskz_srli_epi64(0xFF, products, 32));
    const __mmask8 frontFaces = valid & ~_mm512_test_epi64_mask(difference, sign);
    _mm512_storeu_si512(front + n, _mm512_maskz_compress_epi64(frontFaces, f));
    n += uint32_t(__builtin_popcount(frontFaces));
  }
  return n + FrontFacesPortable(mesh, first + i, count - i, front + n);
}

// ---- The balls.
// The rows sixteen pixels a step, the last step of a row masked to the pixels left, so that a
// row of any width is done whole: each picture pixel's bytes less d (saturating at 0), the
// first of them copied into bytes 0 … 2 and a zero into byte 3 by one byte shuffle, then a
// saturating byte addition.
AVX512_TARGET void AddBallRowsAvx512(uint8_t* dst, size_t destStride,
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

// One coordinate of the Vec3 entries of balls first … first + 7, 0 from ball `last` on.
AVX512_TARGET inline __m512d Coordinate8(const Vec3* table, int first, int last, int axis) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(lane, _mm256_set1_epi32(3)), _mm256_set1_epi32(axis));
  const __m256 used = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(last - first), lane));
  return Widen8(_mm256_mask_i32gather_ps(_mm256_setzero_ps(), &table[first].x, index, used, 4));
}

// BallFountain's placement eight balls a step, the same double operations in the same order:
// each ball's dimming, top-left corner and whether it is drawn (in front of the eye plane),
// then the balls drawn one after another as before. Only for angles below 2^20 radians,
// where the twinkle's sine needs no folding: false otherwise, nothing done.
AVX512_TARGET bool FountainAvx512(Surface& dest, int32_t sceneTicks, int32_t freeTicks) {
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

// The rows, and the fountain with the plain loop where its angles need folding.
void FountainPass(Surface& dest, int32_t sceneTicks, int32_t freeTicks) {
  if (!BallPicture || !FountainAvx512(dest, sceneTicks, freeTicks)) BallFountainPortable(dest, sceneTicks, freeTicks);
}

}  // namespace

const SceneKernels Avx512SceneKernels = {
    .VertexPass = VertexPassAvx512,
    .FrontFaces = FrontFacesAvx512,
    .AddBallRows = AddBallRowsAvx512,
    .BallFountain = FountainPass,
};

#endif
