// tests/image/convert_test.cpp: ConvertSurface for every pair of depths it handles, its sizes, and what it refuses.
#include <cstring>

#include "image/convert.h"
#include "image/reader.h"
#include "tests/image/fixtures.h"
#include "tests/support/support.h"

namespace {
// A picture whose byte i is (i * 7 + 3) mod 256, with a palette of entry i = (i, 255 - i, i ^ 0x55, 0).
void MakePicture(Surface& s, int32_t w, int32_t h, int32_t depth, bool palette = true) {
  Create(s, w, h, depth, 1);
  // The factor 7 is odd, so a byte value comes back only after 256 bytes, and a pixel taken from a
  // neighbouring offset shows up as a difference.
  for (uint32_t i = 0; i < s.Pixels.Size; ++i) s.Pixels.Data[i] = uint8_t(i * 7 + 3);
  s.Name = "picture";
  if (!palette) return;
  s.AuxData = AllocateBlock(1024);
  s.Palette = AllocateBlock(1024);
  for (int i = 0; i < 256; ++i) {
    // Three of the four bytes are written; the 0 promised above for the fourth has to come from
    // AllocateBlock.
    uint8_t* e = s.AuxData.Data + 4 * i;
    e[0] = uint8_t(i), e[1] = uint8_t(255 - i), e[2] = uint8_t(i ^ 0x55);
    // Palette gets other values than AuxData, so that swapping the two blocks would be noticed:
    // entry 200 starts with 50 here and with 200 there.
    s.Palette.Data[4 * i] = uint8_t(i / 4);
  }
}

// The expected 32-bit pixel for a source pixel at p of the given depth.
Bytes Expected32(const Surface& s, const uint8_t* p) {
  switch (s.Depth) {
    // The pixel is an index into the four-byte entries of AuxData. Pixel 10 takes bytes 40 to 43,
    // which MakePicture set to 10, 245, 95 and 0.
    case 8: return Bytes(s.AuxData.Data + 4 * p[0], s.AuxData.Data + 4 * p[0] + 4);
    case 16: {
      const uint32_t w = p[0] | p[1] << 8;
      // Each five-bit component is multiplied by 8, so the largest is 248, not 255, and bit 15 is
      // dropped. The first pixel of MakePicture has bytes 3 and 10, the word 0x0A03, and gives 24,
      // 128, 16, 0.
      return {uint8_t((w & 31) * 8), uint8_t((w >> 5 & 31) * 8), uint8_t((w >> 10 & 31) * 8), 0};
    }
    case 24: return {p[0], p[1], p[2], 0};
    default: return Bytes(p, p + 4);
  }
}

// Depths in bits. A target of -1 keeps the depth of the source.
struct PairCase {
  int32_t From, To;
};

class Pairs : public ::testing::TestWithParam<PairCase> {};

// Conversion overwrites s in place, so an identical second picture, source, is kept to work out
// the expected pixels from.
TEST_P(Pairs, EqualSizeConvertsEveryPixel) {
  const PairCase c = GetParam();
  TestSurface s, source;
  MakePicture(s, 5, 3, c.From);
  MakePicture(source, 5, 3, c.From);
  // A width and height of -1 keep the size.
  ConvertSurface(s, -1, -1, c.To);
  EXPECT_EQ(s.Width, 5);
  EXPECT_EQ(s.Height, 3);
  EXPECT_EQ(s.Depth, c.To);
  EXPECT_EQ(s.Frames, 1);
  EXPECT_EQ(s.Pitch, uint32_t(5 * c.To / 8));
  EXPECT_EQ(s.Name, "picture");
  const uint32_t sb = c.From / 8, tb = c.To / 8;
  // This has to be an ASSERT: the loop below reads 15 * tb bytes and would run past a smaller
  // block.
  ASSERT_EQ(s.Pixels.Size, 15 * tb);
  for (uint32_t i = 0; i < 15; ++i) {
    const uint8_t* from = source.Pixels.Data + i * sb;
    const Bytes got(s.Pixels.Data + i * tb, s.Pixels.Data + (i + 1) * tb);
    // At equal depth the bytes must come through unchanged. For 8 to 8 this means the indices stay
    // and no palette is looked up.
    EXPECT_EQ(got, c.To == c.From ? Bytes(from, from + sb) : Expected32(source, from)) << "pixel " << i;
  }
  // MakePicture gives palettes to pictures of each depth, so the 16 to 16 and 32 to 32 cases also
  // check that both blocks are dropped when the result is not 8 bits deep.
  if (c.To == 8) {
    EXPECT_EQ(BlockBytes(s.AuxData), BlockBytes(source.AuxData));
    EXPECT_EQ(BlockBytes(s.Palette), BlockBytes(source.Palette));
  } else {
    EXPECT_TRUE(IsEmpty(s.AuxData));
    EXPECT_TRUE(IsEmpty(s.Palette));
  }
}

// 24 to 24 is not in this table because ConvertSurface refuses it; see the next test.
INSTANTIATE_TEST_SUITE_P(Table, Pairs,
                         ::testing::Values(PairCase{8, 8}, PairCase{8, 32}, PairCase{16, 16}, PairCase{16, 32},
                                           PairCase{24, 32}, PairCase{32, 32}));

TEST(Convert, UnsupportedPairsEndTheProgram) {
  // With -1 the target becomes the source's own 24 bits, so the first case ends like the second.
  for (PairCase c : {PairCase{24, -1}, PairCase{24, 24}, PairCase{24, 16}, PairCase{32, 8}, PairCase{8, 16},
                     PairCase{0, 32}, PairCase{1, 32}, PairCase{4, 32}, PairCase{15, 32}, PairCase{32, 16}}) {
    TestSurface s;
    MakePicture(s, 2, 2, c.From);
    ExpectFatal([&] { ConvertSurface(s, -1, -1, c.To); }, "Scaler NOT implemented yet");
  }
  TestSurface fresh;  // a record whose file was missing: all zero
  ExpectFatal([&] { ConvertSurface(fresh, -1, -1, 32); }, "Scaler NOT implemented yet");
}

TEST(Convert, SizesThatAreNotPositiveEndTheProgram) {
  TestSurface s;
  MakePicture(s, 4, 2, 24);
  // -2 means "follow the other side in proportion". With -2 for both there is no side to follow.
  // The depths, 24 to 32, are a pair that works, so the size alone must cause the message.
  for (std::pair<int32_t, int32_t> size : {std::pair{-2, -2}, std::pair{0, 5}, std::pair{3, -7}}) {
    ExpectFatal([&] { ConvertSurface(s, size.first, size.second, 32); }, "Scaler NOT implemented yet");
  }
  TestSurface empty;  // 0 × 0 of 24 bits, asked for a width and a following height
  // With both sides 0 the picture has no proportion from which a height for width 10 could follow.
  Create(empty, 0, 0, 24, 1);
  ExpectFatal([&] { ConvertSurface(empty, 10, -2, 32); }, "Scaler NOT implemented yet");
}

TEST(Convert, SixteenBitComponents) {
  struct Case {
    uint16_t Word;
    Bytes Expected;
  };
  // In order: all three components full, the middle one alone, bit 15 alone, which must leave no
  // trace, and the two outer ones together.
  for (const Case& c : {Case{0x7FFF, {248, 248, 248, 0}}, Case{0x03E0, {0, 248, 0, 0}}, Case{0x8000, {0, 0, 0, 0}},
                        Case{0x7C1F, {248, 0, 248, 0}}}) {
    TestSurface s;
    Create(s, 1, 1, 16, 1);
    // The word is stored low byte first, as Expected32 reads it.
    s.Pixels.Data[0] = uint8_t(c.Word), s.Pixels.Data[1] = uint8_t(c.Word >> 8);
    ConvertSurface(s, -1, -1, 32);
    EXPECT_EQ(PixelsOf(s), c.Expected) << std::hex << c.Word;
  }
}

uint32_t Pixel32(const Surface& s, int x, int y) {
  uint32_t v;
  // memcpy reads the four bytes without alignment or aliasing trouble. The first byte lands in the
  // low eight bits on a little-endian machine, which the comparisons with p[0] | p[1] << 8 | p[2]
  // << 16 below rely on. The offset assumes lines without padding.
  std::memcpy(&v, s.Pixels.Data + (size_t(y) * s.Width + x) * 4, 4);
  return v;
}

TEST(Convert, HalfWidthFollowedHeight) {
  TestSurface s, source;
  MakePicture(s, 320, 200, 32);
  MakePicture(source, 320, 200, 32);
  // The height follows the width: 200 * 160 / 320 = 100.
  ConvertSurface(s, 160, -2, 32);
  ASSERT_EQ(s.Width, 160);
  ASSERT_EQ(s.Height, 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 160; ++x) ASSERT_EQ(Pixel32(s, x, y), Pixel32(source, 2 * x, 2 * y)) << x << "," << y;
}

TEST(Convert, FollowedSizeRoundsHalvesToTheEvenNeighbour) {
  struct Case {
    int32_t SourceWidth, SourceHeight, Width, Height, ExpectedWidth, ExpectedHeight;
  };
  // Rounding up at one half would give 63 and 3 where 62 and 2 are expected; cutting off the
  // fraction would give 1 for 1.5. Only rounding halves to the even number satisfies all the
  // cases.
  for (const Case& c : {Case{320, 200, 160, -2, 160, 100}, Case{320, 200, -2, 100, 160, 100},
                        Case{320, 200, 100, -2, 100, 62},  // 62.5
                        Case{4, 10, 1, -2, 1, 2},          // 2.5
                        Case{4, 6, 1, -2, 1, 2},           // 1.5
                        Case{10, 4, -2, 1, 2, 1}}) {       // 2.5
    TestSurface s;
    MakePicture(s, c.SourceWidth, c.SourceHeight, 24);
    ConvertSurface(s, c.Width, c.Height, 32);
    EXPECT_EQ(s.Width, c.ExpectedWidth) << c.SourceWidth << "x" << c.SourceHeight << " to " << c.Width << "x" << c.Height;
    EXPECT_EQ(s.Height, c.ExpectedHeight) << c.SourceWidth << "x" << c.SourceHeight << " to " << c.Width << "x" << c.Height;
  }
}

TEST(Convert, FollowedWidthOnEightBitsKeepsPaletteCopies) {
  TestSurface s, source;
  MakePicture(s, 320, 200, 8);
  MakePicture(source, 320, 200, 8);
  // The width follows the height, 320 * 100 / 200 = 160, and depth -1 leaves the picture at 8
  // bits.
  ConvertSurface(s, -2, 100, -1);
  EXPECT_EQ(s.Width, 160);
  EXPECT_EQ(s.Height, 100);
  EXPECT_EQ(s.Depth, 8);
  EXPECT_EQ(BlockBytes(s.AuxData), BlockBytes(source.AuxData));
  EXPECT_EQ(BlockBytes(s.Palette), BlockBytes(source.Palette));
  // Pixel (3, 99) of the result comes from (6, 198), twice each coordinate.
  EXPECT_EQ(s.Pixels.Data[99 * 160 + 3], source.Pixels.Data[198 * 320 + 6]);
}

TEST(Convert, DoublingFillsTwoByTwoSquares) {
  TestSurface s, source;
  MakePicture(s, 160, 100, 24);
  MakePicture(source, 160, 100, 24);
  ConvertSurface(s, 320, 200, 32);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      // Integer division maps target columns 0 and 1 to source column 0, 2 and 3 to column 1, and
      // lines likewise.
      const uint8_t* p = source.Pixels.Data + (size_t(y / 2) * 160 + x / 2) * 3;
      ASSERT_EQ(Pixel32(s, x, y), uint32_t(p[0] | p[1] << 8 | p[2] << 16)) << x << "," << y;
    }
}

TEST(Convert, ThreeHundredTwentyColumnsToTwoHundred) {
  TestSurface s;
  Create(s, 320, 1, 16, 1);
  // Each pixel holds its own column number, so the result tells directly which columns were
  // picked. Columns go up to 319, more than a byte holds, hence 16 bits.
  for (int x = 0; x < 320; ++x) s.Pixels.Data[2 * x] = uint8_t(x), s.Pixels.Data[2 * x + 1] = uint8_t(x >> 8);
  ConvertSurface(s, 200, 1, 16);
  std::vector<int> columns;
  for (int x = 0; x < 200; ++x) columns.push_back(s.Pixels.Data[2 * x] | s.Pixels.Data[2 * x + 1] << 8);
  EXPECT_EQ(std::vector<int>(columns.begin(), columns.begin() + 6), (std::vector<int>{0, 1, 3, 4, 6, 7}));
  EXPECT_EQ(columns.back(), 318);
  // The step is 320 / 200 in 16.16 fixed point, 104857.6 cut to 104857. The lost fraction matters:
  // column 5 gives 524285 >> 16 = 7, although 5 * 1.6 is exactly 8.
  for (int x = 0; x < 200; ++x) EXPECT_EQ(columns[x], int((uint64_t(x) * 104857) >> 16));
}

TEST(Convert, FirstAndLastLinesStayInPlace) {
  TestSurface s, source;
  MakePicture(s, 7, 5, 24);
  MakePicture(source, 7, 5, 24);
  ConvertSurface(s, -1, -1, 32);
  // Checking both outer lines rules out a vertical flip and a slip by one line at either end.
  for (int y : {0, 4})
    for (int x = 0; x < 7; ++x) {
      const uint8_t* p = source.Pixels.Data + (y * 7 + x) * 3;
      EXPECT_EQ(Pixel32(s, x, y), uint32_t(p[0] | p[1] << 8 | p[2] << 16));
    }
}

TEST(Convert, PictureWithoutPixelsBecomesClearedPixels) {
  TestSurface s;  // a TGA picture of an unsupported type: size and depth, no pixels
  LoadBytes(s, "grey.tga", TgaFile({.Type = 3, .Width = 4, .Height = 3, .Bits = 24}, Bytes(36, 9)));
  ASSERT_TRUE(IsEmpty(s.Pixels));
  ConvertSurface(s, -1, -1, 32);
  // 4 × 3 pixels of four bytes, all 0: the size is kept although there was nothing to read.
  EXPECT_EQ(PixelsOf(s), Bytes(48, 0));
  // Pixels that do not cover the picture's size are not read either: a PCX file of 24 bits a
  // plane gives one byte a pixel.
  TestSurface p;
  LoadBytes(p, "deep.pcx", [] {
    // Bytes below 0xC0 stand for themselves, so this gives 16 pixel bytes. With the depth patched
    // to 24, the 4 × 4 picture would need 48.
    Bytes f = PcxFile(4, 4, Bytes(16, 0x21), {});
    f[3] = 24;
    return f;
  }());
  EXPECT_EQ(p.Pixels.Size, 16u);
  ConvertSurface(p, -1, -1, 32);
  EXPECT_EQ(PixelsOf(p), Bytes(64, 0));
}

TEST(Convert, EightBitsWithoutFullAuxDataGiveBlackForMissingEntries) {
  TestSurface s;
  MakePicture(s, 4, 1, 8, false);
  s.Pixels.Data[0] = 0, s.Pixels.Data[1] = 1, s.Pixels.Data[2] = 2, s.Pixels.Data[3] = 255;
  ConvertSurface(s, -1, -1, 32);  // no AuxData at all
  EXPECT_EQ(PixelsOf(s), Bytes(16, 0));
  TestSurface t;
  MakePicture(t, 4, 1, 8, false);
  t.Pixels.Data[0] = 0, t.Pixels.Data[1] = 1, t.Pixels.Data[2] = 2, t.Pixels.Data[3] = 255;
  t.AuxData = AllocateBlock(10);  // two whole entries and part of a third
  for (int i = 0; i < 10; ++i) t.AuxData.Data[i] = uint8_t(i + 1);
  ConvertSurface(t, -1, -1, 32);
  // An entry counts only if all four of its bytes are there: index 2 gives black although bytes 9
  // and 10 exist. The fourth byte of a whole entry is copied too, here 4 and 8.
  EXPECT_EQ(PixelsOf(t), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ReplaceContents, TakesDuplicatesAndKeepsTheName) {
  TestSurface s, source;
  MakePicture(s, 2, 2, 8);
  MakePicture(source, 3, 1, 24);
  source.Name = "other";
  source.Frames = 2;
  ReplaceContents(s, source);
  EXPECT_EQ(s.Name, "picture");
  EXPECT_EQ(s.Width, 3);
  EXPECT_EQ(s.Depth, 24);
  EXPECT_EQ(s.Frames, 2);
  EXPECT_EQ(s.Pitch, 9u);
  // The pixels must be a copy in a block of its own, so that changing or releasing one surface
  // leaves the other intact.
  EXPECT_FALSE(SameBlock(s.Pixels, source.Pixels));
  EXPECT_EQ(PixelsOf(s), PixelsOf(source));
  EXPECT_EQ(BlockBytes(s.AuxData), BlockBytes(source.AuxData));
}
}  // namespace
