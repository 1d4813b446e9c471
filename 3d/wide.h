// 3d/wide.h: the renderer's and the ball effects' roundings and sines on eight AVX-512 lanes, with the same double operations in the same order as math.h's and trig.h's one-lane forms.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <cstdint>

#include "gfx/trig.h"

// Whether the processor has AVX-512 F, and BW too where `bytes`: asked once, at start-up, by the
// renderer and the balls, each for the loops it has.
inline bool ProcessorHasAvx512(bool bytes) {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && (!bytes || __builtin_cpu_supports("avx512bw"));
}

// Here the zero-masked forms, which need no undefined pass-through value.

// Between float and double on eight lanes.
__attribute__((target("avx512f"))) inline __m512d Widen8(__m256 f) { return _mm512_maskz_cvtps_pd(0xFF, f); }
__attribute__((target("avx512f"))) inline __m256 Narrow8(__m512d d) { return _mm512_maskz_cvtpd_ps(0xFF, d); }
// Through float and back, as a float variable holds the value.
__attribute__((target("avx512f"))) inline __m512d ThroughFloat8(__m512d d) { return Widen8(Narrow8(d)); }

// RoundCoordinate on eight lanes: NaN to 0, held at ±1 000 000 000, halves to even.
__attribute__((target("avx512f"))) inline __m256i RoundCoordinate8(__m512d v) {
  const __m512d limit = _mm512_set1_pd(1e9);
  const __mmask8 number = _mm512_cmp_pd_mask(v, v, _CMP_ORD_Q);
  v = _mm512_maskz_max_pd(0xFF, _mm512_maskz_min_pd(0xFF, v, limit), _mm512_sub_pd(_mm512_setzero_pd(), limit));
  v = _mm512_maskz_roundscale_pd(0xFF, v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  return _mm512_maskz_cvtpd_epi32(number, v);
}

// Sine on eight lanes whose angles lie below 2^20 radians (the caller sees to that, the one-lane
// form folds larger ones first): the same reduction and series, the quarter's choice by masks.
__attribute__((target("avx512f"))) inline __m512d Sine8(__m512d x) {
  using namespace trig_detail;
  const __m512d q = _mm512_maskz_roundscale_pd(
      0xFF, _mm512_add_pd(_mm512_mul_pd(x, _mm512_set1_pd(TwoOverPi)), _mm512_set1_pd(0.5)),
      _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  const __m512d r = _mm512_sub_pd(_mm512_sub_pd(_mm512_sub_pd(x, _mm512_mul_pd(q, _mm512_set1_pd(HalfPi1))),
                                                _mm512_mul_pd(q, _mm512_set1_pd(HalfPi2))),
                                  _mm512_mul_pd(q, _mm512_set1_pd(HalfPi3)));
  const __m512d r2 = _mm512_mul_pd(r, r);
  // The series from the innermost term out: term + r² × (what is inside).
  __m512d s = _mm512_set1_pd(1.0 / 355687428096000.0);
  for (double term : {-1.0 / 1307674368000.0, 1.0 / 6227020800.0, -1.0 / 39916800, 1.0 / 362880, -1.0 / 5040,
                      1.0 / 120, -1.0 / 6})
    s = _mm512_add_pd(_mm512_set1_pd(term), _mm512_mul_pd(r2, s));
  s = _mm512_add_pd(r, _mm512_mul_pd(_mm512_mul_pd(r, r2), s));
  __m512d c = _mm512_set1_pd(-1.0 / 6402373705728000.0);
  for (double term : {1.0 / 20922789888000.0, -1.0 / 87178291200.0, 1.0 / 479001600, -1.0 / 3628800, 1.0 / 40320,
                      -1.0 / 720, 1.0 / 24, -0.5, 1.0})
    c = _mm512_add_pd(_mm512_set1_pd(term), _mm512_mul_pd(r2, c));
  const __m256i quarter = _mm256_and_si256(_mm512_maskz_cvtpd_epi32(0xFF, q), _mm256_set1_epi32(3));
  const __m512i wide = _mm512_maskz_cvtepi32_epi64(0xFF, quarter);
  const __mmask8 odd = _mm512_test_epi64_mask(wide, _mm512_set1_epi64(1));
  const __mmask8 negative = _mm512_test_epi64_mask(wide, _mm512_set1_epi64(2));
  const __m512d v = _mm512_mask_blend_pd(odd, s, c);
  const __m512i flipped = _mm512_mask_xor_epi64(_mm512_castpd_si512(v), negative, _mm512_castpd_si512(v),
                                                _mm512_set1_epi64(int64_t(uint64_t(1) << 63)));
  return _mm512_castsi512_pd(flipped);
}
#endif
