// gfx/trig.h: the show's own sine and cosine from plain IEEE operations, so that every machine computes the same frames.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace trig_detail {
// π/2 in three parts: the first two have their low bits zero, so q × part is exact for the
// quarter-turn counts the show reaches (|q| < 2^20).
constexpr double HalfPi1 = 1.57079632673412561417e+00;
constexpr double HalfPi2 = 6.07710050630396597660e-11;
constexpr double HalfPi3 = 2.02226624879595063154e-21;
constexpr double TwoOverPi = 6.36619772367581382433e-01;

// The series on |r| ≤ π/4, far enough that the first term left out is below half an ulp.
inline double SinSeries(double r) {
  const double r2 = r * r;
  return r + r * r2 * (-1.0 / 6 + r2 * (1.0 / 120 + r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 +
         r2 * (-1.0 / 39916800 + r2 * (1.0 / 6227020800.0 + r2 * (-1.0 / 1307674368000.0 +
         r2 * (1.0 / 355687428096000.0))))))));
}
inline double CosSeries(double r) {
  const double r2 = r * r;
  return 1.0 + r2 * (-0.5 + r2 * (1.0 / 24 + r2 * (-1.0 / 720 + r2 * (1.0 / 40320 +
         r2 * (-1.0 / 3628800 + r2 * (1.0 / 479001600 + r2 * (-1.0 / 87178291200.0 +
         r2 * (1.0 / 20922789888000.0 + r2 * (-1.0 / 6402373705728000.0)))))))));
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
  const double q = std::floor(x * TwoOverPi + 0.5);
  r = ((x - q * HalfPi1) - q * HalfPi2) - q * HalfPi3;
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
