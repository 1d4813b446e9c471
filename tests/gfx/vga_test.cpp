// tests/gfx/vga_test.cpp: the VGA hardware routines and the "VGA" driver.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/core.h"
#include "gfx/drivers/vga.h"
#include "platform/pc/adapter.h"
#include "tests/gfx/gfx_support.h"
#include "tests/support/support.h"

// Drives the "VGA" driver on a simulated adapter and reads the results back from its registers,
// DAC and video memory. SetMode with false is a trial that fills Display, FrameBuffer and the show
// and palette slots but leaves the display in text mode; with true it also switches the adapter.
// The slots ShowFrame, SetFramePalette and SetFrameRawPalette are used after a SetMode, since
// before it they belong to Dummy and end the program.
TEST(Vga, ModesAccepted) {
  struct Case {
    int32_t Width, Height, Depth;
    bool Accepted;
  };
  const Case cases[] = {{320, 200, 8, true}, {320, 135, 8, true}, {320, 200, 32, false},
                        {320, 240, 8, false}, {640, 200, 8, false}, {320, 135, 32, false}};
  for (const Case& c : cases) {
    StartGraphics("vga");
    EXPECT_EQ(VgaDriver->SetMode(c.Width, c.Height, c.Depth, false), c.Accepted ? 0 : -1) << c.Height << " " << c.Depth;
    EXPECT_EQ(Display.Current, c.Accepted ? VgaDriver : DummyDriver);
    EXPECT_EQ(CurrentDisplayMode().Kind, DisplayKind::Text) << "a test call leaves the display alone";
    if (c.Accepted) {
      EXPECT_TRUE(Display.Direct);
      EXPECT_EQ(FrameBuffer, VgaMemory());
      EXPECT_EQ(Display.Height, uint32_t(c.Height));
      EXPECT_EQ(Display.ScreenDepth, 8u);
    }
  }
}

TEST(Vga, TallPixelsAfterTheModeSet) {
  StartGraphics("vga");
  EXPECT_EQ(VgaDriver->SetMode(320, 135, 8, true), 0);
  EXPECT_EQ(CurrentDisplayMode().Kind, DisplayKind::Vga256);
  // The register holds the scan lines of each pixel row less one: 135 rows of three make 405
  // lines, 200 rows of two make 400.
  EXPECT_EQ(AdapterCrtcRegister(9), 2);
  StartGraphics("vga");
  EXPECT_EQ(VgaDriver->SetMode(320, 200, 8, true), 0);
  EXPECT_EQ(AdapterCrtcRegister(9), 1);
}

TEST(Vga, SurfacePaletteGoesOutRedGreenBlue) {
  StartGraphics("vga");
  TestSurface picture(320, 200, 8);
  // 256 entries of four bytes, while the DAC holds three for each.
  picture.Palette = AllocateBlock(1024);
  uint8_t* entry1 = picture.Palette.Data + 4;
  entry1[0] = 10;  // blue
  entry1[1] = 20;  // green
  entry1[2] = 30;  // red
  picture.Palette.Data[4 * 255] = 63;
  VgaDriver->SetMode(320, 200, 8, true);
  SetFramePalette(picture);
  const uint8_t* dac = AdapterDac();
  EXPECT_EQ(dac[3], 30);
  EXPECT_EQ(dac[4], 20);
  EXPECT_EQ(dac[5], 10);
  // Entry 255 has only its blue byte set, which must arrive last of its three, at 767.
  EXPECT_EQ(dac[3 * 255 + 2], 63);
  EXPECT_EQ(dac[0], 0);
}

TEST(Vga, RawPaletteAndShow) {
  StartGraphics("vga");
  VgaDriver->SetMode(320, 200, 8, true);
  MemoryBlock raw = AllocateBlock(768);
  // Values stay below 64, the range of a DAC component.
  for (int i = 0; i < 768; ++i) raw.Data[i] = uint8_t(i % 64);
  SetFrameRawPalette(raw);
  EXPECT_EQ(std::memcmp(AdapterDac(), raw.Data, 768), 0);
  FreeBlock(raw);

  TestSurface frame(320, 200, 8);
  for (uint32_t i = 0; i < 64000; ++i) frame.Pixels.Data[i] = uint8_t(i * 7);
  ShowFrame(frame);
  EXPECT_EQ(std::memcmp(VgaMemory(), frame.Pixels.Data, 64000), 0);
}

TEST(Vga, ShowOfTheShortVariantCopiesOnlyTheSurface) {
  StartGraphics("vga");
  // A trial is enough here, as it already points FrameBuffer at the VGA memory.
  VgaDriver->SetMode(320, 135, 8, false);
  std::memset(VgaMemory(), 0xEE, 65536);
  TestSurface frame(320, 135, 8);
  std::memset(frame.Pixels.Data, 3, frame.Pixels.Size);
  ShowFrame(frame);
  // The surface has 320 * 135 = 43200 bytes, so 43199 is the last one copied and 43200 keeps the
  // fill.
  EXPECT_EQ(VgaMemory()[320 * 135 - 1], 3);
  EXPECT_EQ(VgaMemory()[320 * 135], 0xEE);
}

TEST(Vga, NoVgaNoDrivers) {
  StartGraphics("none");
  // Without a VGA the driver is not even created, so code using VgaDriver must expect null.
  EXPECT_EQ(VgaDriver, nullptr);
  EXPECT_EQ(DriverNames(), std::vector<std::string>{"Dummy"});
  EXPECT_NE(std::find(Banners.begin(), Banners.end(), BannerLine{"  VGA Not found", 2}), Banners.end());
}
