// tests/3d/trig_test.cpp: the show's own sine and cosine: the exact points, and within 2 ulp of the C library over the angles the show reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "gfx/trig.h"

namespace {
// Distance in units in the last place between two doubles of the same sign region.
int64_t Ulps(double a, double b) {
  int64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  if (x < 0) x = INT64_MIN - x;
  if (y < 0) y = INT64_MIN - y;
  return x > y ? x - y : y - x;
}
}  // namespace

TEST(Trig, ExactPoints) {
  EXPECT_EQ(Sine(0.0), 0.0);
  EXPECT_EQ(Cosine(0.0), 1.0);
  EXPECT_EQ(Sine(M_PI / 2), 1.0);
  EXPECT_EQ(Cosine(M_PI), -1.0);
  EXPECT_EQ(Sine(-M_PI / 2), -1.0);
}

// Near a multiple of π the result is tiny, where a poor reduction loses its digits first; the
// frame counters run into the thousands (f / 10.5 of a long scene).
TEST(Trig, CloseToTheLibraryOverTheShowsAngles) {
  const double angles[] = {1e-9, 0.3, M_PI / 4, 1.0, 2.5, M_PI, 10 * M_PI, 100 * M_PI + 1e-6, 1234.5678, 5000.0, -777.25};
  for (double a : angles) {
    EXPECT_LE(Ulps(Sine(a), std::sin(a)), 2) << "sin " << a;
    EXPECT_LE(Ulps(Cosine(a), std::cos(a)), 2) << "cos " << a;
  }
  int64_t worst = 0;
  for (int i = -200000; i <= 200000; ++i) {
    const double a = i * 0.0251;  // ±5020 radians
    worst = std::max({worst, Ulps(Sine(a), std::sin(a)), Ulps(Cosine(a), std::cos(a))});
  }
  EXPECT_LE(worst, 2);
}

// Values no scene reaches still give defined results: a warp whose distortion is NaN or infinite
// turns by NaN, as with the C library, and a huge angle stays a sine.
TEST(Trig, OutsideTheShowsAngles) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  for (double a : {nan, inf, -inf}) {
    EXPECT_TRUE(std::isnan(Sine(a))) << a;
    EXPECT_TRUE(std::isnan(Cosine(a))) << a;
  }
  for (double a : {1048576.0, -3e9, 1e30, -1.7e308}) {
    EXPECT_LE(std::fabs(Sine(a)), 1.0 + 1e-12) << a;
    EXPECT_LE(std::fabs(Cosine(a)), 1.0 + 1e-12) << a;
  }
}
