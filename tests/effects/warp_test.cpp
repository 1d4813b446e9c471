// tests/effects/warp_test.cpp: the grid warp: grid values, plain scale, half turn, zoom 0 and points far outside.
#include <gtest/gtest.h>

#include <iostream>
#include <limits>
#include <random>
#include <vector>

#include "effects/reference.h"
#include "effects/warp.h"
#include "tests/support/kernel_sets.h"
#include "tests/support/test_surface.h"

namespace {

// A 320 × 200 picture whose pixel (x, y) reads x in its blue and green bytes (low, high), y in red
// and 0xFF in the fourth byte, so that every pixel is distinct and none is black.
void Coordinates(TestSurface& s) {
  for (int32_t y = 0; y < s.Height; ++y)
    for (int32_t x = 0; x < s.Width; ++x) s.SetPixel(x, y, uint8_t(x), uint8_t(x >> 8), uint8_t(y), 0xFF);
}

uint32_t CoordinateWord(int32_t x, int32_t y) { return 0xFF000000u | uint32_t(y) << 16 | uint32_t(x); }

constexpr float PlainX = 320 * 256, PlainY = 200 * 256;

}  // namespace

TEST(GridWarp, ZoomZeroFillsTheFrameWithTheCentrePixel) {
  TestSurface source(320, 200, 32), destination(320, 200, 32);
  Coordinates(source);
  destination.FillBytes(0x33);
  GridWarp(destination, source, 0.0f, 0.0f, 1.0f);
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 320; ++x) ASSERT_EQ(destination.Word(x, y), CoordinateWord(160, 100)) << x << ", " << y;
}

TEST(GridWarp, PlainScaleAtDistortionZero) {
  WarpGrid grid;
  BuildWarpGrid(grid, PlainX, PlainY, 0.0f);
  EXPECT_EQ(grid.WarpU[0], 215);   // source column 0.84
  EXPECT_EQ(grid.WarpV[0], -134);  // source line −0.52
  // Neighbouring columns zoom x / 42 apart, lines one source line per destination line.
  EXPECT_NEAR(grid.WarpU[12 * 41 + 22] - grid.WarpU[12 * 41 + 21], PlainX / 42, 2);
  EXPECT_NEAR(grid.WarpV[13 * 41 + 21] - grid.WarpV[12 * 41 + 21], 8 * 256, 2);

  TestSurface source(320, 200, 32), destination(320, 200, 32);
  Coordinates(source);
  GridWarp(destination, source, PlainX, PlainY, 0.0f);
  EXPECT_EQ(destination.Word(0, 0), 0u) << "the top-left corner maps above the source";
  // The point (168, 100) maps to source point (160, 100). The pixel there shows column 159: the
  // 0.3-degree tilt makes the left edge step −18 / 8 per line, and >> 3 rounds that to −3.
  EXPECT_EQ(destination.Word(168, 100), CoordinateWord(159, 100));
  EXPECT_EQ(destination.Word(175, 100), CoordinateWord(166, 100)) << "320/336 of a column per pixel";
  for (int32_t y = 0; y < 200; ++y)
    ASSERT_EQ(destination.Word(168, y) >> 16 & 0xFF, uint32_t(y)) << "lines are copied one for one";
}

TEST(GridWarp, NegativeZoomsTurnThePictureHalfWay) {
  WarpGrid up, down;
  BuildWarpGrid(up, 320 * 179.2f, 200 * 179.2f, 0.0f);
  BuildWarpGrid(down, -320 * 179.2f, -200 * 179.2f, 0.0f);
  for (int32_t i = 0; i < WarpPoints; ++i) {
    ASSERT_EQ(down.WarpU[i] - 40960, 40960 - up.WarpU[i]) << i;
    ASSERT_EQ(down.WarpV[i] - 25600, 25600 - up.WarpV[i]) << i;
  }
  TestSurface source(320, 200, 32), destination(320, 200, 32);
  Coordinates(source);
  GridWarp(destination, source, -320 * 179.2f, -200 * 179.2f, 0.0f);
  struct Case {
    int32_t X, Y;
    bool Right, Below;  // where in the source the pixel comes from
  };
  const Case cases[] = {{40, 30, true, true}, {280, 30, false, true}, {40, 170, true, false}, {280, 170, false, false}};
  for (const Case& c : cases) {
    const uint32_t w = destination.Word(c.X, c.Y);
    EXPECT_EQ((w & 0xFFFF) >= 160, c.Right) << c.X << ", " << c.Y;
    EXPECT_EQ(((w >> 16) & 0xFF) >= 100, c.Below) << c.X << ", " << c.Y;
  }
}

TEST(GridWarp, PointsFarOutsideTheSourceAreBlack) {
  struct Case {
    float ZoomX, ZoomY, Distortion;
  };
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {{PlainX * 1000, PlainY * 1000, 0.0f}, {PlainX * 40, PlainY, 0.0f}, {1e30f, -1e30f, 0.5f},
                        {inf, inf, 0.0f},                     {nan, PlainY, 0.0f},          {PlainX, PlainY, nan}};
  for (const Case& c : cases) {
    TestSurface source(320, 200, 32), destination(320, 200, 32);
    source.FillBytes(0xFF);
    destination.FillBytes(0x33);
    GridWarp(destination, source, c.ZoomX, c.ZoomY, c.Distortion);
    uint32_t lit = 0;
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 320; ++x) {
        const uint32_t w = destination.Word(x, y);
        ASSERT_TRUE(w == 0 || w == 0xFFFFFFFFu) << "every pixel written, zoom " << c.ZoomX;
        lit += w != 0;
      }
    EXPECT_LT(lit, 64000u / 8) << "zoom " << c.ZoomX << ", " << c.ZoomY << " distortion " << c.Distortion;
    EXPECT_EQ(destination.Word(0, 100), 0u) << "nothing wraps round to the next line";
  }
}

TEST(GridWarp, SmallEmptyOrWrongSurfacesStaySafe) {
  TestSurface destination(320, 200, 32);
  {
    TestSurface empty;
    destination.FillBytes(0x33);
    GridWarp(destination, empty, PlainX, PlainY, 0.0f);
    for (uint32_t j = 0; j < destination.Pixels.Size; ++j) ASSERT_EQ(destination.Pixels.Data[j], 0) << j;
  }
  {
    TestSurface small(100, 50, 32);
    small.FillBytes(0xFF);
    GridWarp(destination, small, PlainX, PlainY, 0.0f);
    EXPECT_EQ(destination.Word(60, 40), 0xFFFFFFFFu);
    EXPECT_EQ(destination.Word(200, 40), 0u) << "beyond the source's width is black";
    EXPECT_EQ(destination.Word(60, 120), 0u) << "beyond its height too";
  }
  {
    TestSurface grey(320, 200, 8);
    grey.FillBytes(0xFF);
    GridWarp(destination, grey, PlainX, PlainY, 0.0f);
    EXPECT_EQ(destination.Word(168, 100), 0u) << "an 8-bit source has no 32-bit pixels to copy";
  }
  {
    TestSurface source(320, 200, 32), smallDestination(200, 100, 32), emptyDestination;
    source.FillBytes(0xFF);
    smallDestination.FillBytes(0x33);
    GridWarp(smallDestination, source, PlainX, PlainY, 0.0f);
    GridWarp(emptyDestination, source, PlainX, PlainY, 0.0f);
    EXPECT_EQ(smallDestination.Pixels.Data[0], 0x33) << "a destination too small for the grid is left alone";
  }
}

TEST(GridWarp, FullDistortionSamplesTheCentreNearTheMiddle) {
  TestSurface source(320, 200, 32), destination(320, 200, 32);
  Coordinates(source);
  GridWarp(destination, source, PlainX, PlainY, 1.0f);
  const uint32_t w = destination.Word(168, 100);
  EXPECT_NEAR(double(w & 0xFFFF), 160.0, 2.0);
  EXPECT_NEAR(double((w >> 16) & 0xFF), 100.0, 2.0);
}

TEST(GridWarp, GridGivesThePlainLoopValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float cases[][3] = {{PlainX, PlainY, 0.0f},   {80640.0f, 49920.0f, 0.4f}, {-320 * 179.2f, -200 * 179.2f, 0.1f},
                            {PlainX, PlainY, 1.0f},   {PlainX * 7, PlainY / 3, -0.37f}, {1e30f, 1e30f, 0.5f},
                            {PlainX, PlainY, nan},    {0.0f, 0.0f, 0.77f},
                            // Turns of many quarters either way, up to and past 2^20 radians.
                            {PlainX, PlainY, 3000.0f}, {PlainX, PlainY, -250000.0f}, {PlainX, PlainY, 1e6f}};
  for (const auto& c : cases) {
    WarpGrid fast, plain;
    BuildWarpGrid(fast, c[0], c[1], c[2]);
    BuildWarpGridReference(plain, c[0], c[1], c[2]);
    EXPECT_EQ(std::memcmp(&fast, &plain, sizeof fast), 0) << c[0] << ", " << c[1] << ", " << c[2];
  }
}

// One instantiation for the whole binary: it runs the EveryKernelSet tests of every file.
INSTANTIATE_FOR_EVERY_KERNEL_SET(EveryKernelSet);

// No choice is made before the start-up table's: a test binary runs the Portable set until a
// fixture chooses (and puts it back after).
TEST(KernelSets, PortableUntilTheStartUpChoosesTheBestSetOfTheProcessor) {
  EXPECT_EQ(ActiveKernelSet, KernelSet::Portable);
  EXPECT_TRUE(ProcessorHasKernelSet(KernelSet::Portable));
  ChooseKernelSet();
  EXPECT_EQ(ActiveKernelSet, BestKernelSet());
  for (KernelSet set : AllKernelSets)
    std::cout << "kernel set " << KernelSetName(set) << (ProcessorHasKernelSet(set) ? ": runs here" : ": not on this processor")
              << (set == ActiveKernelSet ? ", chosen" : "") << "\n";
  for (KernelSet set : AllKernelSets) {
    if (ProcessorHasKernelSet(set)) continue;
    EXPECT_FALSE(UseKernelSet(set)) << KernelSetName(set) << " must be refused";
    EXPECT_EQ(ActiveKernelSet, BestKernelSet()) << "a refused set changes nothing";
  }
  UseKernelSet(KernelSet::Portable);
}

TEST(KernelSets, TheProbeChoosesTheSetOfTheEmulatedProcessor) {
  if (!ExpectedKernelSet()) GTEST_SKIP() << "a run on the real processor";
  EXPECT_STREQ(KernelSetName(BestKernelSet()), ExpectedKernelSet());
}

TEST_P(EveryKernelSet, WarpBlockFillGivesThePlainLoopBytes) {
  struct Case {
    float ZoomX, ZoomY, Distortion;
  };
  const Case cases[] = {{PlainX, PlainY, 0.0f},       {80640.0f, 49920.0f, 0.35f}, {80640.0f, 49920.0f, 0.45f},
                        {-320 * 179.2f, -200 * 179.2f, 0.3f}, {PlainX * 3, PlainY * 3, 1.0f},
                        {PlainX / 4, PlainY, -0.7f},  {0.0f, 0.0f, 0.0f}};
  // Grids of one source pixel a destination pixel, each point moved by up to ±3 pixels: blocks
  // read from 7 to 20 columns and lines, across every edge of the source and past it.
  std::mt19937 random(12);
  std::uniform_int_distribution<int32_t> jitter(-768, 768);
  WarpGrid jittered[3];
  for (int32_t g = 0; g < 3; ++g)
    for (int32_t i = 0; i < WarpPoints; ++i) {
      jittered[g].WarpU[i] = ((i % WarpColumns) * 8 - 4 * g) * 256 + jitter(random);
      jittered[g].WarpV[i] = ((i / WarpColumns) * 8 - 4 * g) * 256 + jitter(random);
    }
  std::vector<WarpGrid> grids(std::begin(jittered), std::end(jittered));
  // One pixel a pixel, and one block of steep lines whose pixel steps, rounded down, reach line
  // 110, one line past what its corners reach.
  WarpGrid& steep = grids.emplace_back();
  for (int32_t i = 0; i < WarpPoints; ++i) {
    steep.WarpU[i] = (i % WarpColumns) * 8 * 256;
    steep.WarpV[i] = (i / WarpColumns) * 8 * 256;
  }
  const int32_t corner = 12 * WarpColumns + 20;
  steep.WarpV[corner] = 26206, steep.WarpV[corner + 1] = 28438;
  steep.WarpV[corner + WarpColumns] = 26260, steep.WarpV[corner + WarpColumns + 1] = 28441;
  for (const Case& c : cases) BuildWarpGrid(grids.emplace_back(), c.ZoomX, c.ZoomY, c.Distortion);
  // Sources smaller than the frame, down to fewer than 16 columns or lines.
  TestSurface source(320, 200, 32), small(150, 90, 32), least(16, 16, 32), narrow(12, 200, 32), low(320, 10, 32);
  TestSurface fast(320, 200, 32), plain(320, 200, 32);
  uint32_t seed = 9;
  for (TestSurface* s : {&source, &small, &least, &narrow, &low}) s->Randomise(seed++);
  for (const WarpGrid& grid : grids) {
    for (const TestSurface* s : {&source, &small, &least, &narrow, &low}) {
      FillWarpBlocks(fast, *s, grid);
      FillWarpBlocksReference(plain, *s, grid);
      EXPECT_TRUE(SamePixels(fast, plain)) << "grid " << &grid - grids.data() << ", source " << s->Width << " × " << s->Height;
    }
  }
}
