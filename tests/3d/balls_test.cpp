// tests/3d/balls_test.cpp: the ball tables and their draws of Random, the fountain and swarm frames, AddBall's clipping.
#include <gtest/gtest.h>

#include <cstring>

#include "3d/balls.h"
#include "3d/random.h"

namespace {
struct Picture {
  Surface S;
  Picture(int32_t w, int32_t h) { Create(S, w, h, 32, 1); }
  ~Picture() { S.Destroy(); }
  uint8_t* Pixel(int32_t x, int32_t y) { return S.Pixels.Data + size_t(y) * S.Pitch + size_t(x) * 4; }
  bool Blank() const {
    for (uint32_t i = 0; i < S.Pixels.Size; ++i)
      if (S.Pixels.Data[i]) return false;
    return true;
  }
};

// A picture whose first byte is 100 + column, the other bytes 7.
struct Ball : Picture {
  Ball(int32_t w = 24, int32_t h = 24) : Picture(w, h) {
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

TEST(Balls, FountainStartsAtMinus30) {
  RandomSeed = 0;
  InitSwarm();
  InitFountain();
  Ball ball(40, 24);
  UseBall use(ball.S);
  Picture dest(320, 200);
  BallFountain(dest.S, 0, 0);
  // Screen x −30: picture columns 30 … 39 land on columns 0 … 9.
  bool lit9 = false;
  for (int32_t y = 0; y < 200; ++y) {
    lit9 |= dest.Pixel(9, y)[0] != 0;
    EXPECT_EQ(dest.Pixel(10, y)[0], 0) << y;
    EXPECT_EQ(dest.Pixel(9, y)[3], 0) << y;  // the fourth byte is left alone
  }
  EXPECT_TRUE(lit9);
}

TEST(Balls, FountainEightAtATimeMatchesTheOneByOneLoop) {
  // A ball whose light outshines every dimming, so that each dimming and corner shows, over
  // scene ticks that move balls off the screen and behind the eye and free ticks of every
  // quarter of the twinkle, negative ones and ones whose angles need folding (drawn one by one).
  if (!BallsAvx512Available) GTEST_SKIP() << "the processor has no AVX-512";
  struct Restore {
    ~Restore() { BallsAvx512 = BallsAvx512Available; }
  } restore;
  RandomSeed = 0;
  InitFountain();
  Picture bright(24, 24);
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 24; ++x) bright.Pixel(x, y)[0] = uint8_t(250 - x / 4);
  UseBall use(bright.S);
  for (int32_t sceneTicks : {0, 1, 37, 350, 699, 5000, 100000, -500}) {
    for (int32_t freeTicks : {0, 1, 77, 1234, 8000, -40000, 52428800, 2147483647, -2147483647 - 1}) {
      Picture plain(320, 200), wide(320, 200);
      BallsAvx512 = false;
      BallFountain(plain.S, sceneTicks, freeTicks);
      BallsAvx512 = true;
      BallFountain(wide.S, sceneTicks, freeTicks);
      EXPECT_EQ(std::memcmp(plain.S.Pixels.Data, wide.S.Pixels.Data, plain.S.Pixels.Size), 0)
          << "scene ticks " << sceneTicks << ", free ticks " << freeTicks;
    }
  }
  RandomSeed = 0;
}

TEST(Balls, SwarmWithoutPulseIsInvisible) {
  RandomSeed = 0;
  InitSwarm();
  Picture bright(24, 24);
  std::memset(bright.S.Pixels.Data, 255, bright.S.Pixels.Size);
  UseBall use(bright.S);
  for (float swing : {0.0f, 1.0f, 3.0f}) {
    Picture dest(320, 200);
    BallSwarm(dest.S, 0.0f, swing, 1234);
    EXPECT_TRUE(dest.Blank()) << swing;
  }
  Picture lit(320, 200);
  BallSwarm(lit.S, 1.0f, 1.0f, 1234);
  EXPECT_FALSE(lit.Blank());
}

TEST(Balls, BallsAtOrBehindTheEyeAreSkipped) {
  Ball ball;
  UseBall use(ball.S);
  Picture dest(320, 200);
  for (int i = 0; i < BallCount; ++i) {
    FountainStart[i] = {-190, 0, 0};
    FountainVelocity[i] = {0.48f, 0, -0.125f};
  }
  BallFountain(dest.S, 2048, 0);  // z′ = 0
  BallFountain(dest.S, 4096, 0);  // z′ < 0
  BallFountain(dest.S, 0x7FFFFFFF, 0x7FFFFFFF);
  EXPECT_TRUE(dest.Blank());
  BallSwarm(dest.S, 1.0f, 1e30f, 0x7FFFFFFF);  // wild arguments: no fault
}

TEST(Balls, AddBall) {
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
    Picture dest(320, 200);
    AddBall(dest.S, ball.S, t.D, t.X, t.Y);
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

TEST(Balls, AddBallSaturatesAndDims) {
  Ball ball;
  Picture dest(40, 40);
  dest.Pixel(0, 0)[0] = 200, dest.Pixel(0, 0)[1] = 10;
  AddBall(dest.S, ball.S, 50, 0, 0);  // picture column 0: 100 − 50 = 50
  EXPECT_EQ(dest.Pixel(0, 0)[0], 250);
  EXPECT_EQ(dest.Pixel(0, 0)[1], 60);
  AddBall(dest.S, ball.S, 50, 0, 0);
  EXPECT_EQ(dest.Pixel(0, 0)[0], 255);
  AddBall(dest.S, ball.S, 110, 0, 0);  // 100 − 110 is below 0: nothing
  EXPECT_EQ(dest.Pixel(0, 0)[1], 110);
  EXPECT_EQ(dest.Pixel(11, 0)[1], 61 + 61 + 1);  // column 11: 111 − 50 twice, then 111 − 110
}

namespace {
// AddBall on pictures of several widths with varied bytes, at offsets that cut them on every
// side, against the plain formula; with the rows sixteen pixels at a time (AVX-512), eight
// (AVX2) or four.
void CheckAddBallEverywhere(bool avx2, bool avx512 = false) {
  struct Restore {
    ~Restore() {
      BallRowsAvx2 = BallRowsAvx2Available;
      BallsAvx512 = BallsAvx512Available;
    }
  } restore;
  BallRowsAvx2 = avx2;
  BallsAvx512 = avx512;
  RandomSeed = 0;
  for (int32_t w : {1, 3, 4, 5, 8, 16, 24, 31, 40}) {
    Picture pic(w, 7);
    for (uint32_t i = 0; i < pic.S.Pixels.Size; ++i) pic.S.Pixels.Data[i] = uint8_t(Random(256));
    for (auto [x, y] : {std::pair{0, 0}, {-2, 3}, {316, -4}, {17, 36}}) {
      for (uint8_t d : {uint8_t(0), uint8_t(90), uint8_t(255)}) {
        Picture dest(320, 40), want(320, 40);
        for (uint32_t i = 0; i < dest.S.Pixels.Size; ++i)
          dest.S.Pixels.Data[i] = want.S.Pixels.Data[i] = uint8_t(Random(256));
        AddBall(dest.S, pic.S, d, x, y);
        for (int32_t py = 0; py < 7; ++py)
          for (int32_t px = 0; px < w; ++px) {
            if (x + px < 0 || x + px >= 320 || y + py < 0 || y + py >= 40) continue;
            const int g = std::max(0, pic.Pixel(px, py)[0] - d);
            uint8_t* q = want.Pixel(x + px, y + py);
            for (int k = 0; k < 3; ++k) q[k] = uint8_t(std::min(255, q[k] + g));
          }
        ASSERT_EQ(std::memcmp(dest.S.Pixels.Data, want.S.Pixels.Data, dest.S.Pixels.Size), 0)
            << "width " << w << " at " << x << "," << y << " d " << int(d);
      }
    }
  }
  RandomSeed = 0;
}
}  // namespace

TEST(Balls, AddBallMatchesThePlainFormulaEverywhere) { CheckAddBallEverywhere(false); }

TEST(Balls, AddBallEightPixelsAtATimeMatchesThePlainFormula) {
  if (!BallRowsAvx2Available) GTEST_SKIP() << "the processor has no AVX2";
  CheckAddBallEverywhere(true);
}

TEST(Balls, AddBallSixteenPixelsAtATimeMatchesThePlainFormula) {
  if (!BallsAvx512Available) GTEST_SKIP() << "the processor has no AVX-512";
  CheckAddBallEverywhere(false, true);
}
