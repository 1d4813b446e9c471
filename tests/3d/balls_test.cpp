// tests/3d/balls_test.cpp: the ball tables and their draws of Random, the fountain and swarm frames, AddBall's clipping.
#include <gtest/gtest.h>

#include <cstring>

#include "3d/balls.h"
#include "3d/random.h"
#include "tests/support/kernel_sets.h"
#include "tests/support/test_surface.h"

namespace {

// A picture whose first byte is 100 + column, the other bytes 7.
struct Ball : TestSurface {
  Ball(int32_t w = 24, int32_t h = 24) : TestSurface(w, h) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* p = Pixel(x, y);
        p[0] = uint8_t(100 + x), p[1] = p[2] = p[3] = 7;
      }
  }
};

uint32_t SeedAfter(int draws) {
  RandomSeed = 0;
  for (int i = 0; i < draws; ++i) Random(7);
  return RandomSeed;
}

struct UseBall {
  explicit UseBall(const Surface& s) { BallPicture = &s; }
  ~UseBall() { BallPicture = nullptr; }
};
}  // namespace

TEST(Balls, InitDrawsTheirShareOfRandom) {
  const uint32_t after303 = SeedAfter(303), after808 = SeedAfter(808);
  RandomSeed = 0;
  InitSwarm();
  EXPECT_EQ(RandomSeed, after303);
  InitFountain();
  EXPECT_EQ(RandomSeed, after808);
  RandomSeed = 0;
  for (int i = 0; i < BallCount; ++i) {
    EXPECT_EQ(FountainStart[i].x, -190);
    EXPECT_EQ(FountainStart[i].z, 0);
    EXPECT_GE(FountainStart[i].y, -100);
    EXPECT_LT(FountainStart[i].y, 100);
    EXPECT_TRUE(FountainVelocity[i].x == 0.48f || FountainVelocity[i].x == float(8.0 / 9 * 1.3 * 0.6)) << i;
    EXPECT_NEAR(VecLength(SwarmPoints[i]), 30.0f, 1e-4f) << i;
  }
}

TEST(Balls, SpherePointIsMinusRTimesEulerRow1) {
  for (auto [a, b, c] : {std::tuple{0, 0, 0}, {30, 60, 90}, {359, 181, 7}}) {
    Vec3 p = SpherePoint(a, b, c, 2.0f);
    Matrix4 m = EulerMatrix(float(a), float(b), float(c));
    EXPECT_NEAR(p.x, -2 * m[4], 1e-6f);
    EXPECT_NEAR(p.y, -2 * m[5], 1e-6f);
    EXPECT_NEAR(p.z, -2 * m[6], 1e-6f);
  }
}

TEST_P(EveryKernelSet, BallsFountainStartsAtMinus30) {
  RandomSeed = 0;
  InitSwarm();
  InitFountain();
  Ball ball(40, 24);
  UseBall use(ball);
  TestSurface dest(320, 200);
  BallFountain(dest, 0, 0);
  // Screen x −30: picture columns 30 … 39 land on columns 0 … 9.
  bool lit9 = false;
  for (int32_t y = 0; y < 200; ++y) {
    lit9 |= dest.Pixel(9, y)[0] != 0;
    EXPECT_EQ(dest.Pixel(10, y)[0], 0) << y;
    EXPECT_EQ(dest.Pixel(9, y)[3], 0) << y;  // the fourth byte is left alone
  }
  EXPECT_TRUE(lit9);
}

TEST_P(EveryKernelSet, BallsFountainGivesThePortableBytes) {
  // A ball whose light outshines every dimming, so that each dimming and corner shows, over
  // scene ticks that move balls off the screen and behind the eye and free ticks of every
  // quarter of the twinkle, negative ones and ones whose angles need folding (drawn one by one).
  RandomSeed = 0;
  InitFountain();
  TestSurface bright(24, 24);
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 24; ++x) bright.Pixel(x, y)[0] = uint8_t(250 - x / 4);
  UseBall use(bright);
  for (int32_t sceneTicks : {0, 1, 37, 350, 699, 5000, 100000, -500}) {
    for (int32_t freeTicks : {0, 1, 77, 1234, 8000, -40000, 52428800, 2147483647, -2147483647 - 1}) {
      TestSurface portable(320, 200), set(320, 200);
      OnPortable([&] { BallFountain(portable, sceneTicks, freeTicks); });
      BallFountain(set, sceneTicks, freeTicks);
      EXPECT_TRUE(SamePixels(set, portable))
          << "scene ticks " << sceneTicks << ", free ticks " << freeTicks;
    }
  }
  RandomSeed = 0;
}

TEST_P(EveryKernelSet, BallsSwarmWithoutPulseIsInvisible) {
  RandomSeed = 0;
  InitSwarm();
  TestSurface bright(24, 24);
  std::memset(bright.Pixels.Data, 255, bright.Pixels.Size);
  UseBall use(bright);
  for (float swing : {0.0f, 1.0f, 3.0f}) {
    TestSurface dest(320, 200);
    BallSwarm(dest, 0.0f, swing, 1234);
    EXPECT_TRUE(dest.Blank()) << swing;
  }
  TestSurface lit(320, 200);
  BallSwarm(lit, 1.0f, 1.0f, 1234);
  EXPECT_FALSE(lit.Blank());
}

TEST_P(EveryKernelSet, BallsAtOrBehindTheEyeAreSkipped) {
  Ball ball;
  UseBall use(ball);
  TestSurface dest(320, 200);
  for (int i = 0; i < BallCount; ++i) {
    FountainStart[i] = {-190, 0, 0};
    FountainVelocity[i] = {0.48f, 0, -0.125f};
  }
  BallFountain(dest, 2048, 0);  // z′ = 0
  BallFountain(dest, 4096, 0);  // z′ < 0
  BallFountain(dest, 0x7FFFFFFF, 0x7FFFFFFF);
  EXPECT_TRUE(dest.Blank());
  BallSwarm(dest, 1.0f, 1e30f, 0x7FFFFFFF);  // wild arguments: no fault
}

TEST_P(EveryKernelSet, BallsAddBall) {
  Ball ball;
  struct Case {
    const char* What;
    uint8_t D;
    int32_t X, Y;
    int32_t FirstColumn, LastColumn;  // destination columns of row Y + 3 that change; −1: none
    int32_t FirstPictureColumn;       // picture column drawn at FirstColumn
  } cases[] = {
      {"full brightness", 0, 10, 10, 10, 33, 0},
      {"dimmed away", 255, 10, 10, -1, -1, 0},
      {"cut on the left", 0, -5, 10, 0, 18, 5},
      {"cut on the right", 0, 310, 10, 310, 319, 0},
      {"at the width", 0, 320, 10, -1, -1, 0},
      {"left of the picture's width", 0, -24, 10, -1, -1, 0},
      {"cut at the top", 0, 10, -20, 10, 33, 0},
  };
  for (const Case& t : cases) {
    TestSurface dest(320, 200);
    AddBall(dest, ball, t.D, t.X, t.Y);
    int32_t row = t.Y + 22 >= 0 ? std::max(t.Y, 0) + 1 : 0;
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < 320; ++x) {
      if (dest.Pixel(x, row)[0]) {
        if (first < 0) first = x;
        last = x;
      }
    }
    EXPECT_EQ(first, t.FirstColumn) << t.What;
    EXPECT_EQ(last, t.LastColumn) << t.What;
    if (first >= 0) {
      const uint8_t* p = dest.Pixel(first, row);
      const uint8_t light = uint8_t(100 + t.FirstPictureColumn - t.D);
      EXPECT_EQ(p[0], light) << t.What;
      EXPECT_EQ(p[1], light) << t.What;
      EXPECT_EQ(p[2], light) << t.What;
      EXPECT_EQ(p[3], 0) << t.What;
    } else {
      EXPECT_TRUE(dest.Blank()) << t.What;
    }
  }
}

TEST_P(EveryKernelSet, BallsAddBallSaturatesAndDims) {
  Ball ball;
  TestSurface dest(40, 40);
  dest.Pixel(0, 0)[0] = 200, dest.Pixel(0, 0)[1] = 10;
  AddBall(dest, ball, 50, 0, 0);  // picture column 0: 100 − 50 = 50
  EXPECT_EQ(dest.Pixel(0, 0)[0], 250);
  EXPECT_EQ(dest.Pixel(0, 0)[1], 60);
  AddBall(dest, ball, 50, 0, 0);
  EXPECT_EQ(dest.Pixel(0, 0)[0], 255);
  AddBall(dest, ball, 110, 0, 0);  // 100 − 110 is below 0: nothing
  EXPECT_EQ(dest.Pixel(0, 0)[1], 110);
  EXPECT_EQ(dest.Pixel(11, 0)[1], 61 + 61 + 1);  // column 11: 111 − 50 twice, then 111 − 110
}

namespace {
// AddBall on pictures of several widths with varied bytes, at offsets that cut them on every
// side, against the plain formula; with the rows of the set in use (sixteen pixels at a time
// with AVX-512, eight with AVX2, four with the Portable set).
void CheckAddBallEverywhere() {
  RandomSeed = 0;
  for (int32_t w : {1, 3, 4, 5, 8, 16, 24, 31, 40}) {
    TestSurface pic(w, 7);
    for (uint32_t i = 0; i < pic.Pixels.Size; ++i) pic.Pixels.Data[i] = uint8_t(Random(256));
    for (auto [x, y] : {std::pair{0, 0}, {-2, 3}, {316, -4}, {17, 36}}) {
      for (uint8_t d : {uint8_t(0), uint8_t(90), uint8_t(255)}) {
        TestSurface dest(320, 40), want(320, 40);
        for (uint32_t i = 0; i < dest.Pixels.Size; ++i)
          dest.Pixels.Data[i] = want.Pixels.Data[i] = uint8_t(Random(256));
        AddBall(dest, pic, d, x, y);
        for (int32_t py = 0; py < 7; ++py)
          for (int32_t px = 0; px < w; ++px) {
            if (x + px < 0 || x + px >= 320 || y + py < 0 || y + py >= 40) continue;
            const int g = std::max(0, pic.Pixel(px, py)[0] - d);
            uint8_t* q = want.Pixel(x + px, y + py);
            for (int k = 0; k < 3; ++k) q[k] = uint8_t(std::min(255, q[k] + g));
          }
        ASSERT_EQ(std::memcmp(dest.Pixels.Data, want.Pixels.Data, dest.Pixels.Size), 0)
            << "width " << w << " at " << x << "," << y << " d " << int(d);
      }
    }
  }
  RandomSeed = 0;
}
}  // namespace

TEST_P(EveryKernelSet, BallsAddBallMatchesThePlainFormulaEverywhere) { CheckAddBallEverywhere(); }
