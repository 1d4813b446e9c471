// tests/image/tga_test.cpp: TGA pixel orders, run-length packets, unsupported types and colour map placement.
#include <cmath>

#include "image/formats.h"
#include "image/reader.h"
#include "tests/image/fixtures.h"
#include "tests/support/support.h"

namespace {
// Pixel k of a b-byte picture: every byte k * 16 + byte index + 1, so pixels and bytes differ.
Bytes P(int k, int b) {
  Bytes p;
  for (int i = 0; i < b; ++i) p.push_back(uint8_t(k * 16 + i + 1));
  return p;
}

// Order lists, for each place in the result, which stored pixel belongs there. With descriptor
// 0x00 it is {2, 3, 0, 1}: the row stored second comes out on top. With 0x30 it is {1, 0, 3, 2}:
// the rows stay and each is mirrored.
struct OrderCase {
  uint8_t Descriptor;  // bits 5 and 4
  int Order[4];        // stored pixels in the order of the result
};

class Orientation : public ::testing::TestWithParam<std::tuple<int, OrderCase, bool>> {};

TEST_P(Orientation, TwoByTwoComesOutTopLeftFirst) {
  // The bool picks the run-length form, so every depth runs with every descriptor, both packed and
  // plain: 4 * 5 * 2 = 40 cases.
  const auto [bits, c, runLength] = GetParam();
  const int b = bits / 8;
  Bytes body;
  if (runLength) {
    // The four pixels as one raw packet and as four single repeat packets give the same picture.
    body = Bytes{3} + P(0, b) + P(1, b) + P(2, b) + P(3, b);
  } else {
    body = P(0, b) + P(1, b) + P(2, b) + P(3, b);
  }
  // One byte a pixel goes with the colour-mapped types, 1 plain and 9 run-length; the deeper
  // pictures use 2 and 10.
  const uint8_t type = bits == 8 ? (runLength ? 9 : 1) : (runLength ? 10 : 2);
  // Only the 8-bit form carries a map, a single entry of 24 bits, which is the three 0x55 bytes
  // put before the body below. No pixel byte is above 3 * 16 + 4 = 52, so a map byte taken for a
  // pixel would show up in the comparison.
  TgaFields f{.MapType = uint8_t(bits == 8), .Type = type, .MapLength = uint16_t(bits == 8 ? 1 : 0),
              .MapBits = uint8_t(bits == 8 ? 24 : 0), .Width = 2, .Height = 2, .Bits = uint8_t(bits),
              .Descriptor = c.Descriptor};
  TestSurface s;
  LoadBytes(s, "pic.tga", TgaFile(f, Bytes(bits == 8 ? 3 : 0, 0x55) + body));
  Bytes expected;
  for (int k : c.Order) expected = expected + P(k, b);
  EXPECT_EQ(PixelsOf(s), expected);
}

INSTANTIATE_TEST_SUITE_P(
    AllDepths, Orientation,
    ::testing::Combine(::testing::Values(8, 16, 24, 32),
                       ::testing::Values(OrderCase{0x20, {0, 1, 2, 3}}, OrderCase{0x00, {2, 3, 0, 1}},
                                         OrderCase{0x30, {1, 0, 3, 2}}, OrderCase{0x10, {3, 2, 1, 0}},
                                         OrderCase{0x2F, {0, 1, 2, 3}}),  // attribute bits play no part
                       ::testing::Bool()));

// Data is the packet stream that follows the header, and Expected holds the finished pixels, Width
// * Height * Bits / 8 bytes of them even when Data runs out early.
struct PacketCase {
  const char* What;
  uint16_t Width, Height;
  uint8_t Bits;
  Bytes Data;
  Bytes Expected;
};

class RunLength : public ::testing::TestWithParam<PacketCase> {};

TEST_P(RunLength, Packets) {
  const PacketCase& c = GetParam();
  TestSurface s;
  LoadBytes(s, "pic.tga", TgaFile({.Type = 10, .Width = c.Width, .Height = c.Height, .Bits = c.Bits}, c.Data));
  EXPECT_EQ(PixelsOf(s), c.Expected) << c.What;
}

// A packet byte n below 128 is followed by n + 1 pixels as they are; from 128 up, the one pixel
// after it is repeated n - 127 times. So 130 gives three copies and 255 gives 128. In the 3 by 3
// case, 131 gives four copies and passes the first line end, 2 brings three raw pixels and passes
// the second, and 129 gives the last two: 4 + 3 + 2 = 9.
INSTANTIATE_TEST_SUITE_P(
    Table, RunLength,
    ::testing::Values(
        PacketCase{"130 and one pixel: three copies", 3, 1, 24, {130, 1, 2, 3}, {1, 2, 3, 1, 2, 3, 1, 2, 3}},
        PacketCase{"1 and two pixels: both", 2, 1, 24, {1, 1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        PacketCase{"a repeat packet runs on into the next line", 2, 2, 8, {130, 7, 0, 9}, {7, 7, 7, 9}},
        PacketCase{"a raw packet runs on into the next line", 2, 2, 8, {2, 1, 2, 3, 128, 4}, {1, 2, 3, 4}},
        PacketCase{"packets of 24 bits cross two line ends", 3, 3, 24,
                   {131, 1, 2, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 129, 13, 14, 15},
                   {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 13, 14, 15}},
        PacketCase{"data ending early leaves the rest 0", 4, 1, 8, {129, 5}, {5, 5, 0, 0}},
        PacketCase{"a raw packet ending early keeps what is there", 4, 1, 8, {3, 5, 6}, {5, 6, 0, 0}},
        PacketCase{"a repeated pixel cut short keeps its bytes, the rest 0", 2, 1, 24, {129, 1, 2}, {1, 2, 0, 1, 2, 0}},
        PacketCase{"a repeat packet longer than the picture is cut", 2, 1, 16, {255, 1, 2}, {1, 2, 1, 2}},
        PacketCase{"a raw packet longer than the picture is cut", 2, 1, 8, {127, 1, 2, 3, 4}, {1, 2}},
        PacketCase{"no data at all", 2, 1, 8, {}, {0, 0}}));

TEST(TgaTypes, UnsupportedTypesLoadWithoutPixels) {
  // These types are not refused: width, height and depth still come from the header, nothing is
  // printed, and only the pixels stay empty.
  for (uint8_t type : {0, 3, 11, 32}) {
    TestSurface s;
    // Set as the last step of the lambda, so it stays false if loading breaks off before the end.
    bool result = false;
    RunResult r = RunCaptured([&] {
      // Room for the 18-byte header and four pixels. The copy below does not check bounds, so this
      // must grow with the file.
      MemoryBlock data = AllocateBlock(18 + 4);
      Bytes file = TgaFile({.Type = type, .Width = 2, .Height = 2, .Bits = 8}, {1, 2, 3, 4});
      std::copy(file.begin(), file.end(), data.Data);
      std::unique_ptr<ImageReader> reader = NewReaderOn<TgaReader>("grey.tga", data);
      TakeReaderContents(s, *reader);
      result = true;
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(r.Output, "") << int(type);
    EXPECT_EQ(s.Width, 2);
    EXPECT_EQ(s.Height, 2);
    EXPECT_EQ(s.Depth, 8);
    EXPECT_TRUE(IsEmpty(s.Pixels));
  }
}

TEST(TgaTypes, UnsupportedTypeStillLoadsThroughLoadImage) {
  TempDir dir;
  WriteFileBytes(dir / "grey.tga", AsString(TgaFile({.Type = 3, .Width = 2, .Height = 1, .Bits = 8}, {1, 2})));
  TestSurface s;
  // True here does not mean there are pixels; a caller has to look at Pixels as well. The path is
  // joined with a backslash although the file was written through dir, so that separator has to
  // work too.
  EXPECT_TRUE(LoadImage(s, dir.Path() + "\\grey.tga"));
  EXPECT_EQ(s.Width, 2);
  EXPECT_TRUE(IsEmpty(s.Pixels));
}

// Each entry is three bytes that change in different ways with i, so misplaced entries or swapped
// channels are noticed: entry 4 is 251, 4, 2. Up to 256 entries fit without wrapping.
Bytes GreyMap(int entries) {
  Bytes map;
  for (int i = 0; i < entries; ++i) map = map + Bytes{uint8_t(255 - i), uint8_t(i), uint8_t(i / 2)};
  return map;
}

TEST(TgaColourMap, FullMapInBothForms) {
  TestSurface s;
  LoadBytes(s, "pic.tga",
            TgaFile({.MapType = 1, .Type = 1, .MapLength = 256, .MapBits = 24, .Width = 1, .Height = 1, .Bits = 8},
                    GreyMap(256) + Bytes{4}));
  // 256 entries of four bytes. These two checks must stop the test on failure, as the loop reads
  // through raw pointers up to that size.
  ASSERT_EQ(s.AuxData.Size, 1024u);
  ASSERT_EQ(s.Palette.Size, 1024u);
  for (int i = 0; i < 256; ++i) {
    const uint8_t* aux = s.AuxData.Data + 4 * i;
    const uint8_t* dac = s.Palette.Data + 4 * i;
    EXPECT_EQ(Bytes(aux, aux + 4), (Bytes{uint8_t(255 - i), uint8_t(i), uint8_t(i / 2), 0})) << i;
    // AuxData keeps the file's values, with 0 as fourth byte, while Palette has them scaled and
    // rounded to the nearest whole number.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(dac[k], uint8_t(std::nearbyint(aux[k] * double(DacScale)))) << i;
  }
  EXPECT_EQ(s.Palette.Data[0], 63);  // 255 gives 63
}

TEST(TgaColourMap, FirstIndex16Fills16To255) {
  TestSurface s;
  LoadBytes(s, "pic.tga",
            TgaFile({.MapType = 1, .Type = 1, .MapFirst = 16, .MapLength = 240, .MapBits = 24, .Width = 1, .Height = 1,
                     .Bits = 8},
                    GreyMap(240) + Bytes{16}));
  ASSERT_EQ(s.AuxData.Size, 1024u);
  // The 16 entries before MapFirst, 16 * 4 = 64 bytes, are not in the file and stay 0.
  EXPECT_EQ(Bytes(s.AuxData.Data, s.AuxData.Data + 64), Bytes(64, 0));
  for (int i = 16; i < 256; ++i) {
    const uint8_t* aux = s.AuxData.Data + 4 * i;
    // Map entry m lands at index m + 16, so the last one, 239, fills index 255.
    const int m = i - 16;
    EXPECT_EQ(Bytes(aux, aux + 4), (Bytes{uint8_t(255 - m), uint8_t(m), uint8_t(m / 2), 0})) << i;
  }
  // The stored pixel is an index into the whole table and is not shifted by MapFirst.
  EXPECT_EQ(PixelsOf(s), Bytes{16});
}

TEST(TgaSkips, IdFieldAndAMapWithMapTypeZero) {
  TestSurface s;
  // The three id bytes and the 2 * 3 map bytes both lie before the pixel, so the map's length has
  // to be skipped even though MapType says there is none.
  LoadBytes(s, "pic.tga",
            TgaFile({.IdLength = 3, .MapType = 0, .MapLength = 2, .MapBits = 24, .Width = 1, .Height = 1, .Bits = 24},
                    Bytes{'a', 'b', 'c'} + Bytes(6, 0xEE) + Bytes{1, 2, 3}));
  EXPECT_EQ(PixelsOf(s), (Bytes{1, 2, 3}));
  EXPECT_TRUE(IsEmpty(s.Palette));
}

// Bytes per pixel are Bits / 8 in whole numbers: 15 gives 1, so two pixels take two bytes, while
// Depth still reports 15.
TEST(TgaDepths, FifteenBitsGiveOneBytePerPixel) {
  TestSurface s;
  LoadBytes(s, "pic.tga", TgaFile({.Width = 2, .Height = 1, .Bits = 15}, {1, 2}));
  EXPECT_EQ(s.Depth, 15);
  EXPECT_EQ(PixelsOf(s), (Bytes{1, 2}));
  TestSurface t;  // fewer than 8 bits: no bytes a pixel, no pixels
  LoadBytes(t, "pic.tga", TgaFile({.Type = 10, .Width = 2, .Height = 1, .Bits = 4}, {0x81, 1}));
  EXPECT_EQ(t.Depth, 4);
  EXPECT_TRUE(IsEmpty(t.Pixels));
}
}  // namespace
