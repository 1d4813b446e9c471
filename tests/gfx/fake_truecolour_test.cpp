// tests/gfx/fake_truecolour_test.cpp: "Colorcube", "Grayscale" and "BW": indices, palettes, dithers, palette files.
#include <gtest/gtest.h>

#include <filesystem>

#include "gfx/core.h"
#include "gfx/drivers/fake_truecolour.h"
#include "gfx/drivers/vga.h"
#include "platform/pc/adapter.h"
#include "tests/gfx/gfx_support.h"
#include "tests/support/support.h"

namespace {
// Runs the three drivers that show 32-bit frames on a 256-colour screen, and looks at what they
// leave behind: index bytes in VGA memory, colours in the DAC, and palette files on disk.
// ShowThrough sets a driver's mode for real under given option words and shows one frame; it needs
// a fresh StartGraphics, because it insists that the dummy driver is current. Other tests call
// SetMode directly, where the last argument separates a test call (false) from the real mode set
// (true). The file tests also move the current directory and put it back.
struct Rgb {
  uint8_t R, G, B;
  bool operator==(const Rgb&) const = default;
};
// Entries are three bytes, red first, with levels 0-63. The index is promoted to int, so 3 * 255
// does not wrap.
Rgb DacEntry(uint8_t index) {
  const uint8_t* d = AdapterDac() + 3 * index;
  return {d[0], d[1], d[2]};
}
// The casts to int make the components print as numbers; a uint8_t would be streamed as a
// character.
std::ostream& operator<<(std::ostream& o, const Rgb& c) {
  return o << int(c.R) << "," << int(c.G) << "," << int(c.B);
}

// The mode set for real under these option words; then one frame of `colour` is shown.
void ShowThrough(const char* driver, const char* options, const TestSurface& frame) {
  // Ends with this function, so a test that calls ShowFrame again afterwards does so outside this
  // scope.
  ScopedEnv env("CORVID", options);
  DriverRecord* d = nullptr;
  for (DriverRecord* r = Display.Drivers; r; r = r->Next) {
    if (r->Name == driver) d = r;
  }
  // A failed ASSERT returns from this helper only; here it also keeps the null pointer from being
  // used below.
  ASSERT_NE(d, nullptr) << driver;
  ASSERT_EQ(Display.Current, DummyDriver);
  EXPECT_EQ(d->SetMode(320, 200, 32, true), 0);
  ASSERT_EQ(Display.Current, d);
  ShowFrame(frame);
}
}  // namespace

TEST(FakeTrueColour, OnePixelIndexAndItsColour) {
  struct Case {
    const char* Driver;
    const char* Options;
    uint32_t Colour;
    uint8_t Index;
    Rgb Shown;
  };
  // Colorcube packs the index as three bits red, two green, three blue: 0x80C040 gives 4, 3 and 2,
  // thus 0x80 | 0x18 | 0x02. The other two use (B + G + R) / 4, so white is 765 / 4 = 191, and BW
  // differs from Grayscale only in the colours behind the indices.
  const Case cases[] = {
      {"Colorcube", "", 0xFFFFFF, 255, {63, 63, 63}},
      {"Grayscale", "", 0xFFFFFF, 191, {63, 63, 63}},
      {"BW", "", 0xFFFFFF, 191, {63, 63, 63}},
      {"BW", "", 0x808080, 96, {63, 63, 63}},  // B + G + R = 384: the first white
      {"BW", "", 0x7F7F7F, 95, {0, 0, 0}},
      {"Grayscale", "", 0x808080, 96, {32, 32, 32}},
      {"Grayscale", "", 0x000000, 0, {0, 0, 0}},
      {"Colorcube", "", 0xFF0000, 0xE0, {63, 0, 0}},
      {"Colorcube", "", 0x00FF00, 0x18, {0, 63, 0}},
      {"Colorcube", "", 0x0000FF, 0x07, {0, 0, 63}},
      {"Colorcube", "", 0x80C040, 0x80 | 0x18 | 0x02, {36, 63, 18}},
      {"Colorcube", "", 0xFF000000, 0, {0, 0, 0}},  // the fourth byte is no colour
  };
  for (const Case& c : cases) {
    // Started anew for each case, since ShowThrough stops unless the dummy driver is current.
    StartGraphics("vga");
    TestSurface frame(320, 200);
    frame.Fill(c.Colour);
    ShowThrough(c.Driver, c.Options, frame);
    const std::string where = std::string(c.Driver) + " " + std::to_string(c.Colour);
    EXPECT_EQ(VgaMemory()[0], c.Index) << where;
    // The last byte of 320 * 200 shows that the fill reached the end of the screen.
    EXPECT_EQ(VgaMemory()[63999], c.Index) << where;
    EXPECT_EQ(DacEntry(c.Index), c.Shown) << where;
  }
}

TEST(FakeTrueColour, GrayscalePaletteRoundsHalvesToEven) {
  uint8_t colours[768];
  BuildGrayscalePalette(colours);
  // The level is entry * 63 / 192. The exact halves tell the rounding apart: 32 gives 10.5 and
  // goes down to 10, 96 gives 31.5 and goes up to 32, 160 gives 52.5 and goes down to 52.
  const std::pair<int, uint8_t> levels[] = {{0, 0}, {1, 0}, {2, 1}, {32, 10}, {96, 32}, {160, 52}, {191, 63}, {192, 63}};
  for (auto [entry, level] : levels) {
    EXPECT_EQ(colours[3 * entry], level) << entry;
    EXPECT_EQ(colours[3 * entry + 1], level) << entry;
    EXPECT_EQ(colours[3 * entry + 2], level) << entry;
  }
}

TEST(FakeTrueColour, OrderedDitherRunsWhiteWhiteBlackAcrossFrames) {
  StartGraphics("vga");
  // Four pixels keep the thresholds short enough to follow by hand, as they advance once per frame
  // pixel and not per screen pixel.
  TestSurface frame(4, 1);  // B + G + R = 300
  frame.Fill(0x646464);
  ShowThrough("BW", "BWDITHER", frame);
  // thresholds 0, 256, 512, 1, then the next frame goes on with 257, 513, 2, 258
  const uint8_t first[4] = {1, 1, 0, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(VgaMemory()[i], first[i]) << i;
  // No mode set in between, so the thresholds carry on: 300 is above 257, 2 and 258 but not above
  // 513.
  ShowFrame(frame);
  const uint8_t second[4] = {1, 0, 1, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(VgaMemory()[i], second[i]) << i;
  EXPECT_EQ(DacEntry(0), (Rgb{0, 0, 0}));
  EXPECT_EQ(DacEntry(1), (Rgb{63, 63, 63}));
  // a test call of the driver starts the thresholds again
  EXPECT_EQ(BwDriver->SetMode(320, 200, 32, false), 0);
  EXPECT_EQ(DitherBlue, 0u);
}

TEST(FakeTrueColour, EightColourDitherHasOneThresholdPerComponent) {
  StartGraphics("vga");
  TestSurface frame(9, 1);
  // Three different components make the bits of the index fall out at different pixels.
  frame.Fill(0xC89664);  // red 200, green 150, blue 100
  ShowThrough("BW", "COLDITHER", frame);
  // blue thresholds 0, 70, 140, 210, 25, 95, 165, 235, 50; green 0, 71, 142, 213, 29, 100, 171,
  // 242, 58; red 0, 72, 144, 216, 33, 105, 177, 249, 66
  const uint8_t expected[9] = {7, 7, 3, 0, 7, 7, 1, 0, 7};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(VgaMemory()[i], expected[i]) << i;
  EXPECT_EQ(DacEntry(1), (Rgb{63, 0, 0}));
  EXPECT_EQ(DacEntry(2), (Rgb{0, 63, 0}));
  EXPECT_EQ(DacEntry(4), (Rgb{0, 0, 63}));
  EXPECT_EQ(DacEntry(7), (Rgb{63, 63, 63}));
  // The frame never writes 15, yet the entry is white like 7, which has the same low three bits.
  EXPECT_EQ(DacEntry(15), (Rgb{63, 63, 63}));
}

TEST(FakeTrueColour, ModesAccepted) {
  struct Case {
    int32_t Width, Height, Depth;
    bool Accepted;
  };
  // Width 320 and depth 32 are not enough: height 240 is refused while 200 and 135 pass.
  const Case cases[] = {{320, 200, 32, true}, {320, 135, 32, true}, {320, 200, 8, false},
                        {320, 240, 32, false}, {640, 480, 32, false}, {320, 200, 24, false}};
  // Holds the addresses of the driver variables, so the record is read after StartGraphics has run
  // for the case.
  for (DriverRecord** driver : {&ColorcubeDriver, &GrayscaleDriver, &BwDriver}) {
    for (const Case& c : cases) {
      StartGraphics("vga");
      DriverRecord* d = *driver;
      EXPECT_EQ(d->SetMode(c.Width, c.Height, c.Depth, false), c.Accepted ? 0 : -1) << d->Name << " " << c.Height;
      // Even a test call makes an accepting driver current; a refusal must leave the dummy driver
      // in place.
      EXPECT_EQ(Display.Current, c.Accepted ? d : DummyDriver) << d->Name;
      if (c.Accepted) {
        EXPECT_EQ(Display.Height, uint32_t(c.Height));
        EXPECT_EQ(Display.ScreenDepth, 32u);
        EXPECT_FALSE(Display.Direct);
      }
    }
  }
}

TEST(FakeTrueColour, TallPixelsOnlyWithTheRealModeSet) {
  StartGraphics("vga");
  EXPECT_EQ(ColorcubeDriver->SetMode(320, 135, 32, false), 0);
  // The test call succeeds, but the adapter is still in text mode.
  EXPECT_EQ(CurrentDisplayMode().Kind, DisplayKind::Text);
  EXPECT_EQ(ColorcubeDriver->SetMode(320, 135, 32, true), 0);
  EXPECT_EQ(CurrentDisplayMode().Kind, DisplayKind::Vga256);
  // The low bits of CRTC register 9 hold the scan lines per row less one, so 2 means that each row
  // is drawn three times.
  EXPECT_EQ(AdapterCrtcRegister(9), 2);
}

TEST(FakeTrueColour, PaletteRequestEndsTheProgram) {
  StartGraphics("vga");
  TestSurface frame(320, 200);
  frame.Name = "picture";
  // Set outside ExpectFatal, so that the expected end can come only from the palette request. A
  // test call is enough, as it already makes the driver current.
  ColorcubeDriver->SetMode(320, 200, 32, false);
  ExpectFatal([&] { SetFramePalette(frame); }, "[Corvid]: This mode does not use the palette  [picture]");
}

TEST(FakeTrueColour, PaletteFilesOnTheRealModeSetOnly) {
  struct Case {
    const char* Driver;
    // The mixed-case row shows that the option word is matched without regard to case.
    const char* Options;
    const char* File;
    int Entry;
    Rgb Colour;
  };
  const Case cases[] = {
      {"Colorcube", "SAVEFTCPAL", "8bitftc.pal", 0, {0, 0, 0}},
      {"Colorcube", "SAVEFTCPAL", "8bitftc.pal", 255, {63, 63, 63}},
      {"Colorcube", "SAVEFTCPAL", "8bitftc.pal", 0xE0, {63, 0, 0}},
      {"Grayscale", "savEftcpal", "grayftc.pal", 32, {10, 10, 10}},
      {"Grayscale", "SAVEFTCPAL", "grayftc.pal", 192, {63, 63, 63}},
      {"BW", "SAVEFTCPAL", "bwtc.pal", 96, {63, 63, 63}},
      {"BW", "SAVEFTCPAL", "bwtc.pal", 95, {0, 0, 0}},
      {"BW", "SAVEFTCPAL BWDITHER", "bwtc.pal", 1, {63, 63, 63}},
      {"BW", "SAVEFTCPAL COLDITHER", "bwtc.pal", 6, {0, 63, 63}},
  };
  const auto home = std::filesystem::current_path();
  for (const Case& c : cases) {
    TempDir dir;
    // The drivers write to the current directory, so each case gets an empty one of its own.
    std::filesystem::current_path(dir.Path());
    StartGraphics("vga");
    ScopedEnv env("CORVID", c.Options);
    // Comparing with a std::string compares the text; two plain char pointers would compare
    // addresses.
    DriverRecord* d = c.Driver == std::string("Colorcube") ? ColorcubeDriver
                      : c.Driver == std::string("Grayscale") ? GrayscaleDriver : BwDriver;
    d->SetMode(320, 200, 32, false);
    EXPECT_FALSE(std::filesystem::exists(dir / c.File)) << "a test call writes nothing";
    d->SetMode(320, 200, 32, true);
    const std::string bytes = ReadFileBytes(dir / c.File);
    // Goes back before the ASSERT below, which could leave the test, and before the temporary
    // folder goes out of scope.
    std::filesystem::current_path(home);
    // 256 entries of three bytes. Checked first because entry 255 reads up to byte 767.
    ASSERT_EQ(bytes.size(), 768u) << c.File;
    const Rgb stored{uint8_t(bytes[3 * c.Entry]), uint8_t(bytes[3 * c.Entry + 1]), uint8_t(bytes[3 * c.Entry + 2])};
    EXPECT_EQ(stored, c.Colour) << c.File << " entry " << c.Entry;
  }
}

TEST(FakeTrueColour, NoPaletteFileWithoutTheOptionWord) {
  TempDir dir;
  const auto home = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  StartGraphics("vga");
  // A real mode set, so the absence of the option word is what keeps the folder empty.
  ColorcubeDriver->SetMode(320, 200, 32, true);
  std::filesystem::current_path(home);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(FakeTrueColour, PaletteFileThatCannotBeWrittenIsARunTimeError) {
  TempDir dir;
  std::filesystem::create_directory(dir / "8bitftc.pal");  // a folder where the file should go
  const auto home = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  StartGraphics("vga");
  ScopedEnv env("CORVID", "SAVEFTCPAL");
  // Needs the real mode set, since a test call would not try to write. RunCaptured returns after
  // the exit, so the directory can be put back before the checks.
  RunResult r = RunCaptured([] { ColorcubeDriver->SetMode(320, 200, 32, true); });
  std::filesystem::current_path(home);
  EXPECT_TRUE(r.Exited);
  EXPECT_EQ(r.Code, 2);
}
