// tests/effects/surface_ops_test.cpp: trail combine, table maps and saturating light on small hand-made surfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "effects/reference.h"
#include "effects/surface_ops.h"
#include "tests/support/kernel_sets.h"
#include "tests/support/test_surface.h"

TEST_P(EveryKernelSet, CombineFrameGivesTheTableBytesForEveryBlend) {
  for (float a : {0.6f, 0.5f, 0.25f, 0.0f, 1.0f, 0.1f, 0.9f}) {
    BuildTrailTable(a);
    for (auto [w, h] : {std::pair{320, 200}, std::pair{13, 7}}) {
      TestSurface work(w, h, 32), screen(w, h, 32), expected(w, h, 32);
      work.Randomise(1);
      screen.Randomise(2);
      std::memcpy(expected.Pixels.Data, screen.Pixels.Data, screen.Pixels.Size);
      CombineFrame(screen, work);
      CombineFrameReference(expected, work);
      EXPECT_TRUE(SamePixels(screen, expected)) << "a = " << a << ", " << w << " x " << h;
    }
  }
  BuildTrailTable(0.6f);
}

namespace {
// A table with no arithmetic form, looked up wherever it is used.
ByteTable ShuffledTable() {
  std::array<uint8_t, 256> entries = BuildRampTable(0, 255).Entries();
  std::shuffle(entries.begin(), entries.end(), std::mt19937(11));
  return ByteTable(entries);
}
}  // namespace

TEST_P(EveryKernelSet, MapBytesGivesThePlainLoopBytes) {
  // Computed (scale tables below and above 1, rising and falling ramps) and looked up.
  const ByteTable tables[] = {BuildScaleTable(0.3f), BuildScaleTable(1.234f), BuildRampTable(255, 0), BuildRampTable(3, 90),
                              BuildScaleTable(1.7f), BuildScaleTable(0.5f),   ShuffledTable()};
  for (const ByteTable& table : tables) {
    for (auto [w, h, depth] : {std::tuple{320, 200, 32}, std::tuple{320, 200, 8}, std::tuple{7, 3, 8}}) {
      TestSurface source(w, h, depth), fast(w, h, depth), plain(w, h, depth);
      source.Randomise(8);
      MapBytes(fast, source, table);
      MapBytesReference(plain, source, table);
      EXPECT_TRUE(SamePixels(fast, plain)) << w << " x " << h << " x " << depth;
    }
  }
}

TEST(CombineFrame, FourthByteBlendsAndStillPictureConverges) {
  BuildTrailTable(0.6f);
  TestSurface work(4, 1, 32), screen(4, 1, 32);
  work.FillBytes(200);
  screen.FillBytes(0);
  CombineFrame(screen, work);
  for (int j = 0; j < 16; ++j) EXPECT_EQ(screen.Pixels.Data[j], 120) << j;  // fourth bytes too
  for (int frame = 0; frame < 20; ++frame) CombineFrame(screen, work);
  for (int j = 0; j < 16; ++j) EXPECT_EQ(screen.Pixels.Data[j], 200) << j;
}

TEST(MapBytes, EveryByteOfA32BitPictureThroughTheTable) {
  TestSurface source(2, 1, 32), destination(2, 1, 32);
  source.SetPixel(0, 0, 0, 1, 2, 3);
  source.SetPixel(1, 0, 252, 253, 254, 255);
  MapBytes(destination, source, BuildRampTable(255, 0));
  const uint8_t expected[8] = {255, 254, 253, 252, 3, 2, 1, 0};  // the negative, fourth bytes too
  EXPECT_EQ(std::memcmp(destination.Pixels.Data, expected, 8), 0);
}

TEST(MapBytes, An8BitPictureFillsOnlyItsOwnByteCount) {
  TestSurface mask(4, 2, 8), destination(4, 2, 32);
  mask.FillBytes(10);
  destination.FillBytes(7);
  MapBytes(destination, mask, BuildScaleTable(2.0f));
  for (uint32_t j = 0; j < destination.Pixels.Size; ++j) EXPECT_EQ(destination.Pixels.Data[j], j < 8 ? 20 : 7) << j;
}

TEST(MapChannels, OneTablePerColourFourthByteKept) {
  TestSurface source(1, 1, 32), destination(1, 1, 32);
  source.SetPixel(0, 0, 100, 100, 100, 100);
  destination.SetPixel(0, 0, 1, 2, 3, 99);
  MapChannels(destination, source, BuildScaleTable(0.5f), BuildScaleTable(1.0f), BuildScaleTable(2.0f));
  const uint8_t expected[4] = {50, 100, 200, 99};
  EXPECT_EQ(std::memcmp(destination.Pixels.Data, expected, 4), 0);
}

TEST(AddSaturated, ChannelsClipAt255FourthByteKept) {
  struct Case {
    uint8_t Destination, Source, Expected;
  };
  const Case cases[] = {{100, 200, 255}, {10, 20, 30}, {255, 0, 255}, {0, 0, 0}, {128, 127, 255}, {128, 128, 255}};
  for (const Case& c : cases) {
    TestSurface destination(5, 1, 32), source(5, 1, 32);  // five pixels: the vector body and the tail
    for (int x = 0; x < 5; ++x) {
      destination.SetPixel(x, 0, c.Destination, c.Destination, c.Destination, 0x11);
      source.SetPixel(x, 0, c.Source, c.Source, c.Source, 0xEE);
    }
    AddSaturated(destination, source);
    for (int x = 0; x < 5; ++x) {
      const uint8_t* p = destination.Pixel(x, 0);
      EXPECT_EQ(p[0], c.Expected) << int(c.Destination) << " + " << int(c.Source) << " at " << x;
      EXPECT_EQ(p[1], c.Expected);
      EXPECT_EQ(p[2], c.Expected);
      EXPECT_EQ(p[3], 0x11);
    }
  }
}

TEST(AddIndexedLight, PaletteColourAddedWithClipping) {
  TestSurface source(17, 1, 8), destination(17, 1, 32);
  source.AuxData = AllocateBlock(1024);
  const uint8_t entry[4] = {10, 20, 30, 0x77};
  std::memcpy(source.AuxData.Data + 4 * 9, entry, 4);
  source.FillBytes(9);
  for (int x = 0; x < 17; ++x) destination.SetPixel(x, 0, 250, 0, 0, 0x42);
  AddIndexedLight(destination, source);
  for (int x = 0; x < 17; ++x) {
    const uint8_t* p = destination.Pixel(x, 0);
    EXPECT_EQ(p[0], 255) << x;
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 30);
    EXPECT_EQ(p[3], 0x42) << "the palette's fourth byte is not added";
  }
}

TEST(AddIndexedLight, MissingPaletteEntriesAddNothing) {
  TestSurface noPalette(3, 1, 8), shortPalette(3, 1, 8), destination(3, 1, 32);
  noPalette.FillBytes(5);
  shortPalette.AuxData = AllocateBlock(8);  // entries 0 and 1 only
  std::memset(shortPalette.AuxData.Data, 40, 8);
  const uint8_t indices[3] = {0, 1, 2};
  std::memcpy(shortPalette.Pixels.Data, indices, 3);
  destination.FillBytes(100);
  AddIndexedLight(destination, noPalette);
  for (uint32_t j = 0; j < destination.Pixels.Size; ++j) ASSERT_EQ(destination.Pixels.Data[j], 100) << j;
  AddIndexedLight(destination, shortPalette);
  EXPECT_EQ(destination.Pixel(0, 0)[0], 140);
  EXPECT_EQ(destination.Pixel(1, 0)[2], 140);
  EXPECT_EQ(destination.Pixel(2, 0)[0], 100);
  EXPECT_EQ(destination.Pixel(2, 0)[3], 100);

  // Six bytes hold entry 0 and half of entry 1: the half entry is black like a missing one.
  TestSurface halfEntry(3, 1, 8), lit(3, 1, 32);
  halfEntry.AuxData = AllocateBlock(6);
  const uint8_t sixBytes[6] = {10, 20, 30, 0, 40, 50};
  std::memcpy(halfEntry.AuxData.Data, sixBytes, 6);
  std::memcpy(halfEntry.Pixels.Data, indices, 3);
  lit.FillBytes(100);
  AddIndexedLight(lit, halfEntry);
  const uint8_t expected[12] = {110, 120, 130, 100, 100, 100, 100, 100, 100, 100, 100, 100};
  EXPECT_EQ(std::memcmp(lit.Pixels.Data, expected, 12), 0) << "index 1 adds (" << int(lit.Pixel(1, 0)[0]) << ", "
                                                            << int(lit.Pixel(1, 0)[1]) << ", " << int(lit.Pixel(1, 0)[2]) << ")";
}

TEST(AddGreyLight, GreyOnEachColourFourthByteKept) {
  TestSurface grey(1, 1, 8), destination(1, 1, 32);
  grey.FillBytes(100);
  destination.SetPixel(0, 0, 200, 10, 0, 77);
  AddGreyLight(destination, grey);
  const uint8_t expected[4] = {255, 110, 100, 77};
  EXPECT_EQ(std::memcmp(destination.Pixels.Data, expected, 4), 0);
}

TEST(AddMappedGreyLight, SameAsMappingTheMaskThenAddingIt) {
  TestSurface mask(320, 200, 8), mapped(320, 200, 8), fused(320, 200, 32), twoPasses(320, 200, 32);
  mask.Randomise(3);
  fused.Randomise(4);
  std::memcpy(twoPasses.Pixels.Data, fused.Pixels.Data, fused.Pixels.Size);
  const ByteTable ramp = BuildRampTable(200, 30);
  MapBytes(mapped, mask, ramp);
  AddGreyLight(twoPasses, mapped);
  AddMappedGreyLight(fused, mask, ramp);
  EXPECT_TRUE(SamePixels(fused, twoPasses));
}

// The vector kernels against the plain loops, on random bytes and on sizes with a scalar tail.
TEST_P(EveryKernelSet, ChannelMapAndLightGiveThePlainLoopBytes) {
  using Kernel = std::function<void(Surface&, const Surface&)>;
  const ByteTable ramp = BuildRampTable(17, 240);
  struct Case {
    std::string Name;
    int32_t SourceDepth;
    Kernel Fast, Plain;
  };
  // Computed tables of each kind: a ramp and scale tables below and above 1, whose formulas
  // differ in shift; and looked-up ones.
  const ByteTable b = BuildScaleTable(0.96f), g = BuildScaleTable(1.234f), r = BuildRampTable(250, 5);
  const ByteTable showB = BuildScaleTable(0.96f), showG = BuildScaleTable(0.95f), showR = BuildScaleTable(0.97f);
  const ByteTable twice = BuildScaleTable(2.0f), fade = BuildScaleTable(0.7f);
  const ByteTable half = BuildScaleTable(0.5f), shuffled = ShuffledTable();
  const ByteTable rising = BuildRampTable(3, 90), oneAndAHalf = BuildScaleTable(1.5f);
  // MapChannels and AddMappedGreyLight of the given tables, each beside its plain loop (the
  // kernels hold copies of the tables).
  auto Channels = [](std::string name, const ByteTable& blue, const ByteTable& green, const ByteTable& red) {
    return Case{std::move(name), 32, [=](Surface& d, const Surface& s) { MapChannels(d, s, blue, green, red); },
                [=](Surface& d, const Surface& s) { MapChannelsReference(d, s, blue, green, red); }};
  };
  auto MappedLight = [](std::string name, const ByteTable& table) {
    return Case{std::move(name), 8, [=](Surface& d, const Surface& s) { AddMappedGreyLight(d, s, table); },
                [=](Surface& d, const Surface& s) { AddMappedGreyLightReference(d, s, table); }};
  };
  const std::vector<Case> cases = {
      Channels("MapChannels", b, g, r),
      Channels("MapChannels of three scale tables", showB, showG, showR),
      Channels("MapChannels of scale tables below and above 1", showB, twice, g),
      MappedLight("AddMappedGreyLight of a scale table", fade),
      // One shift in all lanes, the fourth included, for each form: ramps, scale tables above 1,
      // and those with one that rounds halves to even.
      Channels("MapChannels of three ramps", r, ramp, rising),
      Channels("MapChannels of scale tables above 1", g, twice, g),
      Channels("MapChannels of scale tables above 1, one rounding halves to even", g, twice, oneAndAHalf),
      Channels("MapChannels with a table that rounds halves to even", half, showG, twice),
      MappedLight("AddMappedGreyLight of a table that rounds halves to even", half),
      Channels("MapChannels looked up", half, showG, shuffled),
      MappedLight("AddMappedGreyLight looked up", shuffled),
      {"AddSaturated", 32, AddSaturated, AddSaturatedReference},
      {"AddIndexedLight", 8, AddIndexedLight, AddIndexedLightReference},
      {"AddGreyLight", 8, AddGreyLight, AddGreyLightReference},
      MappedLight("AddMappedGreyLight", ramp),
  };
  for (const Case& c : cases) {
    for (auto [w, h] : {std::pair{320, 200}, std::pair{13, 7}, std::pair{1, 1}}) {
      TestSurface source(w, h, c.SourceDepth), fast(w, h, 32), plain(w, h, 32);
      source.Randomise(5);
      source.GivePalette();
      fast.Randomise(6);
      std::memcpy(plain.Pixels.Data, fast.Pixels.Data, fast.Pixels.Size);
      c.Fast(fast, source);
      c.Plain(plain, source);
      EXPECT_TRUE(SamePixels(fast, plain)) << c.Name << " " << w << " x " << h;
    }
  }
}

// The one-pass copy and addition against the two plain passes: the show's frames, a tail, each of
// the three surfaces smaller or empty in turn (the copy or the addition then reaches further),
// and the picture or the light being the destination itself.
TEST_P(EveryKernelSet, AddSaturatedOverGivesTheCopyThenTheAddition) {
  struct Size {
    int32_t W, H;
  };
  enum class Same { None, LightIsDestination, PictureIsDestination };
  struct Case {
    std::string Name;
    Size Destination, Picture, Light;
    Same Alias = Same::None;
  };
  const Size frame{320, 200}, tail{13, 7}, small{3, 2}, empty{0, 0};
  const Case cases[] = {
      {"the show's frames", frame, frame, frame},
      {"a scalar tail", tail, tail, tail},
      {"a small picture", frame, small, frame},
      {"a small light", frame, frame, small},
      {"a small destination", small, frame, frame},
      {"a picture that failed to load", frame, empty, frame},
      {"a light that failed to load", frame, frame, empty},
      {"the light is the destination", frame, frame, frame, Same::LightIsDestination},
      {"the picture is the destination", frame, frame, frame, Same::PictureIsDestination},
  };
  auto make = [](std::unique_ptr<TestSurface>& s, Size size, uint32_t seed) {
    s = size.W ? std::make_unique<TestSurface>(size.W, size.H, 32) : std::make_unique<TestSurface>();
    if (size.W) s->Randomise(seed);
  };
  for (const Case& c : cases) {
    std::unique_ptr<TestSurface> fast, plain, picture, light;
    make(fast, c.Destination, 1);
    make(plain, c.Destination, 1);
    make(picture, c.Picture, 2);
    make(light, c.Light, 3);
    const Surface& fastPicture = c.Alias == Same::PictureIsDestination ? *fast : *picture;
    const Surface& plainPicture = c.Alias == Same::PictureIsDestination ? *plain : *picture;
    const Surface& fastLight = c.Alias == Same::LightIsDestination ? *fast : *light;
    const Surface& plainLight = c.Alias == Same::LightIsDestination ? *plain : *light;
    AddSaturatedOver(*fast, fastPicture, fastLight);
    AddSaturatedOverReference(*plain, plainPicture, plainLight);
    EXPECT_TRUE(SamePixels(*fast, *plain)) << c.Name;
  }
}

// Indices mostly in runs, as around a wireframe's lines: runs of one entry at every offset to the
// 32-pixel blocks, runs broken by their last index; with the whole palette, entry 0 black (the
// background); with a short one, entry 0 lit and the entries it does not hold black, like the
// reference's.
TEST_P(EveryKernelSet, IndexedLightInRunsGivesThePlainLoopBytes) {
  for (uint32_t paletteBytes : {1024u, 6u}) {
    TestSurface source(320, 200, 8), fast(320, 200, 32), plain(320, 200, 32);
    source.GivePalette();
    if (paletteBytes == 1024) std::memset(source.AuxData.Data, 0, 3);
    if (paletteBytes < 1024) {
      MemoryBlock palette = AllocateBlock(paletteBytes);
      std::memcpy(palette.Data, source.AuxData.Data, paletteBytes);
      FreeBlock(source.AuxData);
      source.AuxData = palette;
    }
    fast.Randomise(6);
    std::memcpy(plain.Pixels.Data, fast.Pixels.Data, fast.Pixels.Size);
    uint8_t* index = source.Pixels.Data;
    std::memset(index, 0, source.Pixels.Size);
    std::mt19937 random(12);
    for (uint32_t at = 0; at + 100 < source.Pixels.Size; at += 97 + random() % 200) {
      const uint32_t length = 1 + random() % 70;
      std::memset(index + at, int(1 + random() % 255), length);
      if (random() % 3 == 0) index[at + length] = uint8_t(random());
    }
    AddIndexedLight(fast, source);
    AddIndexedLightReference(plain, source);
    EXPECT_TRUE(SamePixels(fast, plain)) << paletteBytes << " palette bytes";
  }
}

// Every operation with a source or destination that is empty or smaller than the other: the pass
// is cut to the pixels both hold; the sanitizers check that nothing else is touched.
TEST(SurfaceKernels, SmallOrEmptySurfacesLimitThePass) {
  BuildTrailTable(0.6f);
  const ByteTable table = BuildScaleTable(2.0f);
  using Op = std::function<void(Surface&, const Surface&)>;
  struct Case {
    std::string Name;
    int32_t SourceDepth;
    Op Run;
  };
  const std::vector<Case> cases = {
      {"CombineFrame", 32, CombineFrame},
      {"MapBytes", 32, [&](Surface& d, const Surface& s) { MapBytes(d, s, table); }},
      {"MapChannels", 32, [&](Surface& d, const Surface& s) { MapChannels(d, s, table, table, table); }},
      {"AddSaturated", 32, AddSaturated},
      {"AddIndexedLight", 8, AddIndexedLight},
      {"AddGreyLight", 8, AddGreyLight},
      {"AddMappedGreyLight", 8, [&](Surface& d, const Surface& s) { AddMappedGreyLight(d, s, table); }},
  };
  for (const Case& c : cases) {
    {
      TestSurface empty, destination(320, 200, 32);
      destination.FillBytes(9);
      c.Run(destination, empty);
      EXPECT_EQ(destination.Pixels.Data[0], 9) << c.Name << ": an empty source changes nothing";
      TestSurface source(320, 200, c.SourceDepth), emptyDestination;
      c.Run(emptyDestination, source);  // must not crash
    }
    {
      TestSurface source(3, 2, c.SourceDepth), destination(320, 200, 32);
      source.FillBytes(100);
      source.GivePalette();
      destination.FillBytes(9);
      c.Run(destination, source);
      EXPECT_NE(destination.Pixels.Data[0], 9) << c.Name << ": the pixels the source holds are done";
      EXPECT_EQ(destination.Pixels.Data[4 * 6], 9) << c.Name << ": the rest is untouched";
    }
    {
      TestSurface source(320, 200, c.SourceDepth), destination(3, 2, 32);
      source.FillBytes(100);
      source.GivePalette();
      c.Run(destination, source);  // the destination limits the pass; ASan would see an overrun
    }
  }
}
