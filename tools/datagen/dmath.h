// tools/datagen/dmath.h: sine, cosine, exponential, logarithm and arc tangent from plain IEEE operations, so the data set is the same on every machine
#pragma once

#include <cmath>
#include <cstdint>

constexpr double Pi = 3.14159265358979323846;
constexpr double TwoPi = 6.28318530717958647692;

// Round half away from zero, then to integer (the inputs here are never huge).
inline int64_t RoundInt(double v) { return v >= 0 ? int64_t(v + 0.5) : -int64_t(-v + 0.5); }
inline double Floor(double v) { return std::floor(v); }  // exact in IEEE
inline double Sqrt(double v) { return v > 0 ? std::sqrt(v) : 0.0; }  // correctly rounded in IEEE
inline double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline double Clamp01(double v) { return Clamp(v, 0.0, 1.0); }
inline double Mix(double a, double b, double t) { return a + (b - a) * t; }
inline double Smoothstep(double e0, double e1, double x) {
  double t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// Polynomials on [-pi/4, pi/4].
inline double SinPoly(double x) {
  double x2 = x * x;
  return x * (1 + x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880 +
         x2 * (-1.0 / 39916800 + x2 * (1.0 / 6227020800.0)))))));
}
inline double CosPoly(double x) {
  double x2 = x * x;
  return 1 + x2 * (-0.5 + x2 * (1.0 / 24 + x2 * (-1.0 / 720 + x2 * (1.0 / 40320 +
         x2 * (-1.0 / 3628800 + x2 * (1.0 / 479001600 + x2 * (-1.0 / 87178291200.0)))))));
}

inline double Sin(double x) {
  double q = Floor(x / (Pi / 2) + 0.5);
  double r = x - q * (Pi / 2);
  int k = int(int64_t(q) & 3);
  switch (k) {
    case 0: return SinPoly(r);
    case 1: return CosPoly(r);
    case 2: return -SinPoly(r);
    default: return -CosPoly(r);
  }
}
inline double Cos(double x) { return Sin(x + Pi / 2); }

inline double Exp(double x) {
  if (x < -700) return 0.0;
  if (x > 700) x = 700;
  constexpr double Ln2 = 0.69314718055994530942;
  double k = Floor(x / Ln2 + 0.5);
  double r = x - k * Ln2;  // |r| <= ln2/2
  double sum = 1, term = 1;
  for (int i = 1; i < 22; ++i) {
    term = term * r / i;
    sum += term;
  }
  return std::ldexp(sum, int(k));  // exact scaling
}

inline double Log(double x) {
  if (x <= 0) return -1e300;
  int e = 0;
  double m = std::frexp(x, &e);  // exact: x = m * 2^e, m in [0.5, 1)
  if (m < 0.70710678118654752) { m *= 2; e -= 1; }
  double s = (m - 1) / (m + 1), s2 = s * s, sum = 0, term = s;
  for (int i = 1; i < 40; i += 2) {
    sum += term / i;
    term *= s2;
  }
  return 2 * sum + e * 0.69314718055994530942;
}

inline double Pow(double a, double b) { return a <= 0 ? 0.0 : Exp(b * Log(a)); }

inline double Atan(double x) {
  bool neg = x < 0;
  if (neg) x = -x;
  bool inv = x > 1;
  if (inv) x = 1 / x;
  // Halve the argument twice: atan(x) = 2 atan(x / (1 + sqrt(1 + x^2))).
  double y = x / (1 + Sqrt(1 + x * x));
  y = y / (1 + Sqrt(1 + y * y));
  double y2 = y * y, sum = 0, term = y;
  for (int i = 1; i < 30; i += 2) {
    sum += (((i >> 1) & 1) ? -term : term) / i;
    term *= y2;
  }
  double r = 4 * sum;
  if (inv) r = Pi / 2 - r;
  return neg ? -r : r;
}

inline double Atan2(double y, double x) {
  if (x > 0) return Atan(y / x);
  if (x < 0) return y >= 0 ? Atan(y / x) + Pi : Atan(y / x) - Pi;
  if (y > 0) return Pi / 2;
  if (y < 0) return -Pi / 2;
  return 0.0;
}
