// tests/spine/surface_test.cpp: memory blocks and surfaces: creation, clipped put, palette take-over.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/surface.h"
#include "tests/support/support.h"

namespace {
// A 32-bit surface whose pixel (x, y) holds x + 16 y in its first byte.
Surface Numbered(int w, int h) {
  Surface s;
  Create(s, w, h, 32, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.Pixels.Data[(y * w + x) * 4] = uint8_t(x + 16 * y);
  return s;
}
}  // namespace

TEST(MemoryBlock, EmptyBlocksDuplicateToEmpty) {
  MemoryBlock empty = EmptyBlock;
  EXPECT_TRUE(SameBlock(DuplicateBlock(empty), EmptyBlock));
  MemoryBlock b = AllocateBlock(3);
  b.Data[0] = 7;
  MemoryBlock c = DuplicateBlock(b);
  EXPECT_NE(c.Data, b.Data);
  EXPECT_EQ(c.Size, 3u);
  EXPECT_EQ(c.Data[0], 7);
  FreeBlock(b);
  FreeBlock(c);
  EXPECT_TRUE(SameBlock(b, EmptyBlock));
  FreeBlock(b);  // freeing an empty block is harmless
}

TEST(Surface, CreateDerivesSizesAndClears) {
  Surface s;
  EXPECT_TRUE(Create(s, 320, 200, 32, 1));
  EXPECT_EQ(s.Pitch, 1280u);
  EXPECT_EQ(s.FrameBytes, 256000u);
  EXPECT_EQ(s.PixelCount, 64000u);
  EXPECT_EQ(s.Pixels.Size, 256000u);
  EXPECT_TRUE(std::all_of(s.Pixels.Data, s.Pixels.Data + s.Pixels.Size, [](uint8_t b) { return b == 0; }));
  s.Destroy();
}

TEST(Surface, CreateWithAZeroDimensionHasNoPixels) {
  for (auto [w, h, d, f] : {std::tuple{0, 200, 32, 1}, {320, 0, 32, 1}, {320, 200, 0, 1}, {320, 200, 32, 0}}) {
    Surface s;
    EXPECT_TRUE(Create(s, w, h, d, f));
    EXPECT_TRUE(SameBlock(s.Pixels, EmptyBlock));
  }
}

TEST(Surface, PutSurfaceClipsToTheDestination) {
  // Picture 20 × 20 into a 40 × 30 destination; each case: where, which destination pixel is
  // checked, and the picture pixel expected there (-1: untouched).
  struct Case { int x, y; int dx, dy; int px, py; };
  const Case cases[] = {
      {-10, -10, 0, 0, 10, 10},  // the first 10 columns and lines are lost
      {-10, -10, 9, 9, 19, 19},
      {-10, -10, 10, 10, -1, -1},
      {35, 0, 35, 0, 0, 0},      // 5 columns from the right edge: only the first 5 show
      {35, 0, 39, 19, 4, 19},
      {35, 0, 34, 0, -1, -1},
      {40, 0, 39, 0, -1, -1},    // at the width: nothing
      {-20, 0, 0, 0, -1, -1},    // at minus the width: nothing
      {0, 25, 0, 29, 0, 4},      // clipped at the bottom
      {10, -19, 10, 0, 0, 19},   // one line left at the top
  };
  for (const Case& c : cases) {
    Surface pic = Numbered(20, 20);
    Surface dst;
    Create(dst, 40, 30, 32, 1);
    std::memset(dst.Pixels.Data, 0xEE, dst.Pixels.Size);
    PutSurface(c.x, c.y, pic, dst);
    uint8_t got = dst.Pixels.Data[(c.dy * 40 + c.dx) * 4];
    uint8_t want = c.px < 0 ? 0xEE : uint8_t(c.px + 16 * c.py);
    EXPECT_EQ(got, want) << "put at " << c.x << "," << c.y << " pixel " << c.dx << "," << c.dy;
    pic.Destroy();
    dst.Destroy();
  }
}

TEST(Surface, PutSurfaceOfTheSameSizeCopiesEverything) {
  Surface pic = Numbered(16, 8), dst;
  Create(dst, 16, 8, 32, 1);
  PutSurface(0, 0, pic, dst);
  EXPECT_EQ(std::memcmp(pic.Pixels.Data, dst.Pixels.Data, pic.FrameBytes), 0);
}

TEST(Surface, PutSurfaceDepthMismatchIsFatal) {
  Surface pic = Numbered(4, 4), dst;
  Create(dst, 8, 8, 8, 1);
  ExpectFatal([&] { PutSurface(0, 0, pic, dst); }, "[Corvid]: Surfacedepth mismatch (put)");
}

TEST(Surface, TakePaletteCopiesBothBlocks) {
  Surface source, s;
  Create(source, 0, 0, 0, 0);
  Create(s, 4, 4, 8, 1);
  TakePalette(s, source);  // an empty palette gives an empty palette
  EXPECT_TRUE(SameBlock(s.Palette, EmptyBlock));
  EXPECT_TRUE(SameBlock(s.AuxData, EmptyBlock));
  source.Palette = AllocateBlock(1024);
  source.AuxData = AllocateBlock(1024);
  source.Palette.Data[4] = 63;
  source.AuxData.Data[4] = 252;
  TakePalette(s, source);
  EXPECT_NE(s.Palette.Data, source.Palette.Data);
  EXPECT_EQ(s.Palette.Data[4], 63);
  EXPECT_EQ(s.AuxData.Data[4], 252);
}
