// gfx/trig.h: the show's own sine and cosine from plain IEEE operations, so that every machine computes the same frames.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace trig_detail {
// π/2 in three parts: the first two have their low bits zero, so q × part is exact for the
// quarter-turn counts the show reaches (|q| < 2^20).
constexpr double HalfPi1 = 1.57079632673412561417e+00;
constexpr double HalfPi2 = 6.07710050630396597660e-11;
constexpr double HalfPi3 = 2.02226624879595063154e-21;
constexpr double TwoOverPi = 6.36619772367581382433e-01;

// The series on |r| ≤ π/4, far enough that the first term left out is below half an ulp: the
// sine's coefficients from the r³ term on, the cosine's from the constant term on.
inline constexpr double SineTerms[] = {-1.0 / 6,          1.0 / 120,           -1.0 / 5040,
                                       1.0 / 362880,      -1.0 / 39916800,     1.0 / 6227020800.0,
                                       -1.0 / 1307674368000.0, 1.0 / 355687428096000.0};
inline constexpr double CosineTerms[] = {1.0,           -0.5,          1.0 / 24,
                                         -1.0 / 720,    1.0 / 40320,   -1.0 / 3628800,
                                         1.0 / 479001600, -1.0 / 87178291200.0, 1.0 / 20922789888000.0,
                                         -1.0 / 6402373705728000.0};

// The steps of the reduction and the series on one double or on the lanes of a vector of
// doubles (the compiler's vector types and the AVX-512 ones take the same + and ×), so that the
// plain Sine, the warp's loop the compiler runs in vector steps and the AVX-512 loops of the 3D
// room compute alike. Each is inlined always, also into a function compiled for a wider unit,
// and takes and gives its values by reference: no vector crosses a call of the baseline.
//
// point := x × 2/π + 1/2, whose floor (taken in each form's own way) is the quarter-turn count q.
template <typename D>
[[gnu::always_inline]] inline void QuarterPoint(const D& x, D& point) {
  point = x * TwoOverPi + 0.5;
}
// r := x − q × π/2, in three steps that are exact for the show's q.
template <typename D>
[[gnu::always_inline]] inline void QuarterRest(const D& x, const D& q, D& r) {
  r = ((x - q * HalfPi1) - q * HalfPi2) - q * HalfPi3;
}
// sum := term + r² × (what is inside), from the innermost term out.
template <typename D, size_t N>
[[gnu::always_inline]] inline void Horner(const double (&terms)[N], const D& r2, D& sum) {
  sum = D{} + terms[N - 1];
#pragma GCC unroll 16
  for (size_t k = 2; k <= N; ++k) sum = terms[N - k] + r2 * sum;
}
template <typename D>
[[gnu::always_inline]] inline void SinSeries(const D& r, D& sine) {
  const D r2 = r * r;
  D inner;
  Horner(SineTerms, r2, inner);
  sine = r + r * r2 * inner;
}
template <typename D>
[[gnu::always_inline]] inline void CosSeries(const D& r, D& cosine) {
  const D r2 = r * r;
  Horner(CosineTerms, r2, cosine);
}
// The one-lane forms.
inline double SinSeries(double r) {
  double s;
  SinSeries(r, s);
  return s;
}
inline double CosSeries(double r) {
  double c;
  CosSeries(r, c);
  return c;
}

// x = q × π/2 + r with |r| ≤ π/4 (a little more where x / (π/2) rounds); returns q mod 4.
// Beyond the show's angles: NaN and the infinities give a NaN r, as the C library gives NaN; an
// angle of a million radians or more is first folded by the exact remainder of 2π, so that q
// stays small (its last digits are noise at that size anyway).
inline int Reduce(double x, double& r) {
  if (!(std::fabs(x) < 1048576.0)) {
    if (!std::isfinite(x)) {
      r = std::numeric_limits<double>::quiet_NaN();
      return 0;
    }
    x = std::fmod(x, 6.28318530717958647693);
  }
  double point;
  QuarterPoint(x, point);
  const double q = std::floor(point);
  QuarterRest(x, q, r);
  return int(int64_t(q) & 3);
}
}  // namespace trig_detail

// sin x: to 2 ulp of the C library below a million radians; NaN for NaN and the infinities.
inline double Sine(double x) {
  double r;
  switch (trig_detail::Reduce(x, r)) {
    case 0: return trig_detail::SinSeries(r);
    case 1: return trig_detail::CosSeries(r);
    case 2: return -trig_detail::SinSeries(r);
    default: return -trig_detail::CosSeries(r);
  }
}

// cos x, under the same terms as Sine.
inline double Cosine(double x) {
  double r;
  switch (trig_detail::Reduce(x, r)) {
    case 0: return trig_detail::CosSeries(r);
    case 1: return -trig_detail::SinSeries(r);
    case 2: return -trig_detail::CosSeries(r);
    default: return trig_detail::SinSeries(r);
  }
}
