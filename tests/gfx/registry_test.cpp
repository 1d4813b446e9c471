// tests/gfx/registry_test.cpp: the driver list, the mode choice over the adapter profiles, "driverlist" and the units' banners.
#include <gtest/gtest.h>

#include "gfx/core.h"
#include "gfx/drivers/fake_truecolour.h"
#include "gfx/drivers/vesa.h"
#include "tests/gfx/gfx_support.h"
#include "tests/support/support.h"

namespace {
// The whole message expected for 32-bit frames when ScreenDepthWish is 0; the newline that follows
// it in the output is added where it is compared.
const std::string NotFound32 = "[Corvid]: Video mode not found (320x200x32)";
}

// Registration follows the start order of the units, so the VESA drivers stand after the VGA ones
// and the newer VESA driver comes first. Each row expects a shorter list than the row before it,
// so drivers left over from an earlier start would show.
TEST(Registry, DriversInRegistrationOrder) {
  struct Case {
    const char* Profile;
    std::vector<std::string> Names;
  };
  const Case cases[] = {
      {"vbe2", {"Dummy", "VGA", "Colorcube", "Grayscale", "BW", "VESA20", "VESA12"}},
      {"vbe12", {"Dummy", "VGA", "Colorcube", "Grayscale", "BW", "VESA12"}},
      {"vga", {"Dummy", "VGA", "Colorcube", "Grayscale", "BW"}},
      {"none", {"Dummy"}},
  };
  for (const Case& c : cases) {
    StartGraphics(c.Profile);
    EXPECT_EQ(DriverNames(), c.Names) << c.Profile;
    // Starting the units only registers drivers. Dummy stays current until a SetMode succeeds,
    // directly or through ChooseDisplayMode.
    EXPECT_EQ(Display.Current, DummyDriver);
    EXPECT_FALSE(Display.Accepted);
  }
}

TEST(Registry, ModeChoice) {
  struct Case {
    const char* Profile;
    const char* Options;
    uint32_t Wish;  // ScreenDepthWish
    int32_t Depth;  // of the frames
    const char* Chosen;  // null: the program ends with NotFound
    // Rows without a chosen driver hold 0 here, and it is not compared for them.
    int32_t ScreenDepth;
  };
  // Take vbe2 with wish 8 and 32-bit frames: VESA20 (priority 750) refuses to put them on an 8-bit
  // mode, VGA (500) takes no 32-bit frames, and of the three drivers at 100 the first registered,
  // Colorcube, gets the mode. It reports a screen depth of 32 although the screen has 256 colours.
  const Case cases[] = {
      {"vbe2", "", 0, 32, "VESA20", 32},
      {"vbe2", "Grayscale", 0, 32, "Grayscale", 32},   // forced over a higher priority
      {"vbe2", "bwdither", 0, 32, "BW", 32},           // "BW" occurs in it
      {"vbe2", "COLDITHER", 0, 32, "VESA20", 32},      // forces nothing
      {"vbe2", "VGA,VESA20", 0, 32, nullptr, 0},       // "VGA" comes first and refuses
      {"vbe2", "Dummy", 0, 32, nullptr, 0},
      {"vbe2", "VESA12", 0, 32, nullptr, 0},           // no 320 × 200 mode
      {"vbe2", "", 8, 32, "Colorcube", 32},            // a 256-colour screen for 32-bit frames
      {"vbe2", "", 24, 32, "VESA20", 24},
      {"vbe2", "", 16, 32, "VESA20", 16},
      {"vbe2", "", 15, 32, "VESA20", 15},
      {"vbe2", "", 0, 8, "VESA20", 8},
      {"vbe2-hicolor", "", 0, 32, "VESA20", 24},       // the search falls back from 32 to 24
      {"vbe2-hicolor", "", 16, 32, "VESA20", 16},
      {"vbe2-nolfb", "", 16, 32, "VESA20", 32},        // nothing at or below 16: the frames' own 32 bits
      {"vbe2-nolfb", "", 24, 32, "VESA20", 32},
      {"vbe2-nolfb", "", 15, 32, "VESA20", 32},
      {"vga", "", 16, 32, "Colorcube", 32},            // no VESA at all
      {"none", "", 16, 32, nullptr, 0},                // the message names the depth asked for
      {"none", "", 8, 32, nullptr, 0},
      {"vbe12", "", 0, 32, "Colorcube", 32},
      {"vga", "", 0, 32, "Colorcube", 32},
      {"vga", "", 0, 8, "VGA", 8},
      {"vga", "VESA20", 0, 32, "Colorcube", 32},       // a name that is not registered forces nothing
      {"none", "", 0, 32, nullptr, 0},
  };
  for (const Case& c : cases) {
    StartGraphics(c.Profile);
    // Must come after StartGraphics, which sets the wish back to 0.
    ScreenDepthWish = c.Wish;
    ScopedEnv env("CORVID", c.Options);
    const std::string where = std::string(c.Profile) + " [" + c.Options + "] " + std::to_string(c.Wish);
    RunResult r = RunCaptured([&] { ChooseDisplayMode(320, 200, c.Depth); });
    if (!c.Chosen) {
      if (c.Depth == 32) {
        // A wish other than 0 replaces the frames' depth in the message: on "none", wish 16 with
        // 32-bit frames gives 320x200x16, while wish 0 gives 320x200x32.
        const std::string asked = c.Wish ? "[Corvid]: Video mode not found (320x200x" + std::to_string(c.Wish) + ")" : NotFound32;
        EXPECT_EQ(r.Output, asked + "\n") << where;
      }
      EXPECT_TRUE(r.Exited) << where;
      EXPECT_EQ(r.Code, 1) << where;
      continue;
    }
    EXPECT_FALSE(r.Exited) << where << ": " << r.Output;
    ASSERT_TRUE(Display.Accepted) << where;
    EXPECT_EQ(Display.Current->Name, c.Chosen) << where;
    EXPECT_EQ(Display.ScreenDepth, uint32_t(c.ScreenDepth)) << where;
    EXPECT_EQ(Display.FrameDepth, uint32_t(c.Depth)) << where;
    // Callers show frames through the global ShowFrame, so it has to match the routine of the
    // driver that was chosen.
    EXPECT_EQ(ShowFrame, Display.Current->Show) << where;
  }
}

// The words do two jobs: "BW", also as a part of "BWDITHER", forces the driver, and the dither
// words then select its show routine. COLDITHER forces nothing by itself, so it appears here only
// beside a word that does.
TEST(Registry, BlackAndWhiteShowFollowsTheDitherWords) {
  struct Case {
    const char* Options;
    void (*Show)(const Surface&);
  };
  // BWDITHER outranks COLDITHER: the last row gives both and still expects the ordered
  // black-and-white routine.
  const Case cases[] = {{"BW", ShowThresholdBw}, {"BWDITHER", ShowOrderedBw}, {"BW COLDITHER", ShowEightColour},
                        {"BWDITHER COLDITHER", ShowOrderedBw}};
  for (const Case& c : cases) {
    StartGraphics("vga");
    ScopedEnv env("CORVID", c.Options);
    ChooseDisplayMode(320, 200, 32);
    EXPECT_EQ(Display.Current, BwDriver) << c.Options;
    EXPECT_EQ(ShowFrame, c.Show) << c.Options;
  }
}

TEST(Registry, DriverList) {
  struct Case {
    const char* Profile;
    const char* Lines;
  };
  // Names are padded to 13 characters, so "Dummy" is followed by eight spaces and "Drivername" by
  // three.
  const Case cases[] = {
      {"vga",
       "\nCorvid-TC Driverlist:\nDrivername   Priority\nDummy        0\nVGA          500\n"
       "Colorcube    100\nGrayscale    100\nBW           100\n"},
      {"none", "\nCorvid-TC Driverlist:\nDrivername   Priority\nDummy        0\n"},
      {"vbe2",
       "\nCorvid-TC Driverlist:\nDrivername   Priority\nDummy        0\nVGA          500\n"
       "Colorcube    100\nGrayscale    100\nBW           100\nVESA20       750\nVESA12       250\n"},
  };
  for (const Case& c : cases) {
    // Set before StartGraphics, because the lines are printed while the drivers register. The
    // other spelling in LongNamesAreWrittenWhole shows that case does not matter.
    ScopedEnv env("CORVID", "DriverList");
    EXPECT_EQ(StartGraphics(c.Profile), c.Lines) << c.Profile;
    // With the word still set, the mode choice prints one newline and ends the program with code 0
    // instead of trying a driver.
    RunResult r = RunCaptured([] { ChooseDisplayMode(320, 200, 32); });
    EXPECT_TRUE(r.Exited);
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Output, "\n");
    EXPECT_FALSE(Display.Accepted) << "no mode is set";
  }
}

TEST(Registry, LongNamesAreWrittenWhole) {
  ScopedEnv env("CORVID", "driverlist");
  StartGraphics("none");
  // RegisterDriver prints the line itself, so only this one registration is captured; the heading
  // and the Dummy line belong to the start-up before it.
  RunResult r = RunCaptured([] {
    DriverRecord* d = NewDriverRecord();
    d->Name = "AVeryLongDriverName";
    // Above the largest signed 32-bit number, so the priority must be printed as unsigned. The
    // name has 19 characters, more than the padded column, and the number follows it without a
    // space.
    d->Priority = 4000000000u;
    RegisterDriver(d);
  });
  EXPECT_EQ(r.Output, "AVeryLongDriverName4000000000\n");
}

TEST(Registry, DummySlotsEndTheProgram) {
  StartGraphics("none");
  TestSurface frame(320, 200);
  // The message puts the surface's name in brackets, which tells the caller which surface had no
  // target.
  frame.Name = "work";
  ExpectFatal([&] { ShowFrame(frame); }, "[Corvid]: No target/flip for surface defined [work]");
  ExpectFatal([&] { SetFramePalette(frame); }, "[Corvid]: No target/flip for surface defined [work]");
  ExpectFatal([] { SetFrameRawPalette(EmptyBlock); }, "[Corvid]: ... no!");
  // The last argument separates a trial from a real mode set: with false Dummy returns -1, so that
  // a search can go on, and with true it ends the program.
  EXPECT_EQ(DummyDriver->SetMode(320, 200, 32, false), -1);
  ExpectFatal([] { DummyDriver->SetMode(640, 480, 8, true); }, "[Corvid]: Video mode not found (640x480x8)");
}

// For 320 × 200 frames of 32 bits a line takes 320 * 4 = 1280 bytes, the frame 1280 * 200 = 256000
// bytes, and FrameWords counts it in units of four bytes: 64000.
TEST(Registry, SyncedStateFollowsTheChosenMode) {
  StartGraphics("vga");
  ChooseDisplayMode(320, 200, 32);
  EXPECT_EQ(Display.Width, 320u);
  EXPECT_EQ(Display.Height, 200u);
  EXPECT_EQ(Display.FrameLineBytes, 1280u);
  EXPECT_EQ(FrameSize, 256000u);
  EXPECT_EQ(FrameWords, 64000u);
  EXPECT_EQ(LineOffset[600], 600u * 1280);
  EXPECT_EQ(RowStart[199], 199u * 320);
}

TEST(Banners, EveryUnitAndDriverLine) {
  struct Case {
    const char* Profile;
    std::vector<BannerLine> Lines;
  };
  const std::vector<BannerLine> vgaLines = {
      {"Corvid TC-unit used", 2},
      {"DXVBE unit used", 2},
      {"VGA Hardware unit used", 2},
      {"  VGA Detected", 2},
      {"  Fake TC (8-bit colorcube) available", 2},
      {"  Fake TC (192-intensities) available", 2},
      {"  Fake TC (Black/White) available", 2},
      {"VESA-support unit used", 2},
  };
  // Works on a copy of vgaLines, so one row's tail does not end up in another's.
  auto with = [&](std::vector<BannerLine> tail) {
    std::vector<BannerLine> lines = vgaLines;
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
  };
  const Case cases[] = {
      {"vga", with({{"  VESA/SVGA Not found", 2}})},
      {"none",
       {{"Corvid TC-unit used", 2},
        {"DXVBE unit used", 2},
        {"VGA Hardware unit used", 2},
        {"  VGA Not found", 2},
        {"VESA-support unit used", 2},
        {"  VESA/SVGA Not found", 2}}},
      {"vbe2", with({{"  VESA 2.0 available", 2}, {"  VESA 1.2 available", 2}, {"  Driver:  VESA 2.0, 4096kb", 2}})},
      {"vbe12",
       with({{"  VESA 2.0 Not found", 2}, {"  VESA 1.2 available", 2}, {"  Driver:  VESA 1.2, 1024kb", 2}})},
  };
  for (const Case& c : cases) {
    StartGraphics(c.Profile);
    std::vector<BannerLine> got = Banners;
    // the OEM line closes the VESA lines; its text is the adapter's own
    if (!got.empty() && got.back().Text.rfind("  OEM:     ", 0) == 0) {
      EXPECT_EQ(got.back().Level, 2);
      // The prefix alone has 11 characters, so at least one character must come from the adapter.
      EXPECT_GT(got.back().Text.size(), 11u);
      got.pop_back();
    }
    EXPECT_EQ(got, c.Lines) << c.Profile;
  }
}
