// tests/gfx/vesa_test.cpp: the VBE support unit and the VESA drivers: converters, banked copy, mode search, detection, mode-set messages.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/core.h"
#include "gfx/drivers/vbe.h"
#include "gfx/drivers/vesa.h"
#include "gfx/drivers/vga.h"
#include "platform/pc/adapter.h"
#include "platform/pc/adapter_state.h"
#include "platform/pc/vbe_bios.h"
#include "tests/gfx/gfx_support.h"
#include "tests/support/support.h"

namespace {
// 32-bit frame pixels (0xXXRRGGBB) converted by a show routine into a buffer of our own.
std::vector<uint8_t> Convert(ShowRoutine show, std::initializer_list<uint32_t> pixels) {
  // One line, exactly as wide as the number of pixels given, so the surface ends with the last of
  // them.
  TestSurface frame(int32_t(pixels.size()), 1);
  uint32_t i = 0;
  for (uint32_t p : pixels) {
    // Low byte first, the order blue, green, red, fourth byte: 0xAB123456 is stored as 56 34 12
    // AB.
    for (int k = 0; k < 4; ++k) frame.Pixels.Data[4 * i + k] = uint8_t(p >> (8 * k));
    ++i;
  }
  // Sized for the widest format, four bytes a pixel, plus four guard bytes. A routine that writes
  // less leaves 0xEE behind its last pixel, and one that writes too much spoils the guard.
  std::vector<uint8_t> screen(4 * pixels.size() + 4, 0xEE);
  // Show routines take their target and length from these globals, not from arguments, so both
  // must be set before the call. FrameBuffer is cleared afterwards because the buffer belongs to
  // the caller from then on.
  FrameBuffer = screen.data();
  FrameWords = uint32_t(pixels.size());
  show(frame);
  FrameBuffer = nullptr;
  return screen;
}

// Screen words as they lie in memory, low byte first: 0xF800 becomes 00 F8.
std::vector<uint8_t> Words(std::initializer_list<uint16_t> words) {
  std::vector<uint8_t> bytes;
  for (uint16_t w : words) {
    bytes.push_back(uint8_t(w));
    bytes.push_back(uint8_t(w >> 8));
  }
  return bytes;
}

// Window positions asked of the protected-mode set-window routine; the window still moves.
std::vector<uint16_t> windowCalls;
// Notes the position and then passes the request on as interrupt 0x10, so a test can check both
// the order of the windows and the picture that arrives through them.
void CountingSetWindow(uint16_t bx, uint16_t dx) {
  windowCalls.push_back(dx);
  RealModeRegisters r{};
  r.EAX = 0x4F05;
  r.EBX = bx;
  r.EDX = dx;
  SimulateRealModeInt(0x10, r);
}

// A VGA adapter with 1 MiB of memory and windows placed in steps of 64 KiB. Callers keep the
// result in a static, because StartGraphics stores a pointer to the profile rather than a copy.
AdapterProfile CustomProfile(const char* name, uint16_t version, std::vector<VbeModeSpec> modes) {
  AdapterProfile p;
  p.Name = name;
  p.Vga = true;
  p.VbeVersion = version;
  p.VideoRamBytes = 1024 * 1024;
  p.GranularityKb = 64;
  p.Modes = std::move(modes);
  return p;
}
}  // namespace

TEST(VesaConvert, EveryScreenFormat) {
  // pure red, pure green, pure blue, a mixed colour whose fourth byte must not show
  struct Case {
    const char* Name;
    ShowRoutine Show;
    std::vector<uint8_t> Screen;
  };
  // Colours lose their low bits. 0x123456 in 565 is red 0x12 >> 3 = 2, green 0x34 >> 2 = 13 and
  // blue 0x56 >> 3 = 10, and 2 << 11 | 13 << 5 | 10 is 0x11AA. Swapped, red and blue change
  // places: 0x51A2. The 32-bit converter writes 0 as the fourth byte, while LinearCopy takes the
  // 0xAB over unchanged.
  const Case cases[] = {
      {"565", LinearConvertXrgb8888ToRgb565, Words({0xF800, 0x07E0, 0x001F, 0x11AA})},
      {"565 swapped", LinearConvertXrgb8888ToBgr565, Words({0x001F, 0x07E0, 0xF800, 0x51A2})},
      {"1555", LinearConvertXrgb8888ToXrgb1555, Words({0x7C00, 0x03E0, 0x001F, 0x08CA})},
      {"1555 swapped", LinearConvertXrgb8888ToXbgr1555, Words({0x001F, 0x03E0, 0x7C00, 0x28C2})},
      {"24", LinearConvertXrgb8888ToRgb888, {0, 0, 255, 0, 255, 0, 255, 0, 0, 0x56, 0x34, 0x12}},
      {"24 swapped", LinearConvertXrgb8888ToBgr888, {255, 0, 0, 0, 255, 0, 0, 0, 255, 0x12, 0x34, 0x56}},
      {"32 swapped", LinearConvertXrgb8888ToXbgr8888,
       {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0x12, 0x34, 0x56, 0}},
      {"32", LinearCopy, {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0x56, 0x34, 0x12, 0xAB}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> screen = Convert(c.Show, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xAB123456});
    // The buffer is longer than the picture for the 15, 16 and 24-bit formats, so only the bytes
    // the format fills are compared.
    EXPECT_EQ(std::vector<uint8_t>(screen.begin(), screen.begin() + c.Screen.size()), c.Screen) << c.Name;
    EXPECT_EQ(screen[c.Screen.size()], 0xEE) << c.Name << ": nothing past the last pixel";
  }
}

// The second argument asks for red and blue swapped.
TEST(VesaConvert, ConverterByDepthAndOrder) {
  EXPECT_EQ(LinearConvert(16, true), LinearConvertXrgb8888ToBgr565);
  EXPECT_EQ(LinearConvert(16, false), LinearConvertXrgb8888ToRgb565);
  EXPECT_EQ(LinearConvert(15, true), LinearConvertXrgb8888ToXbgr1555);
  EXPECT_EQ(LinearConvert(24, false), LinearConvertXrgb8888ToRgb888);
  EXPECT_EQ(LinearConvert(32, true), LinearConvertXrgb8888ToXbgr8888);
  // Depths without a converter give null. An 8-bit mode needs none, as its frames are shown with
  // LinearCopy.
  EXPECT_EQ(LinearConvert(8, false), nullptr);
  EXPECT_EQ(LinearConvert(12, false), nullptr);
}

TEST(VesaConvert, ShowReadsNoMoreThanTheSurfaceHolds) {
  std::vector<uint8_t> screen(64, 0xEE);
  TestSurface small(2, 1);
  small.Fill(0xFFFFFF);
  FrameBuffer = screen.data();
  FrameWords = 16000;  // a 320 × 200 frame expected, a 2-pixel one given
  LinearConvertXrgb8888ToRgb565(small);
  LinearCopy(small);
  FrameBuffer = nullptr;
  // The 565 routine writes 2 * 2 = 4 bytes and LinearCopy 2 * 4 = 8, so byte 8 is the first that
  // must stay untouched. Going by FrameWords alone, either would run past the 64-byte buffer.
  EXPECT_EQ(screen[8], 0xEE);
}

TEST(VesaDrivers, ShowRoutineChosenForTheMode) {
  struct Case {
    const char* Profile;
    uint32_t Wish;
    int32_t Depth;
    int32_t ScreenDepth;
    ShowRoutine Show;
    bool Direct;
  };
  // ScreenDepth decides the converter and the profile its colour order. Where frame and screen
  // agree in depth and order, plain LinearCopy is enough; without a linear frame buffer the banked
  // copy takes over.
  const Case cases[] = {
      {"vbe2", 0, 32, 32, LinearCopy, true},
      {"vbe2", 24, 32, 24, LinearConvertXrgb8888ToRgb888, true},
      {"vbe2", 16, 32, 16, LinearConvertXrgb8888ToRgb565, true},
      {"vbe2", 15, 32, 15, LinearConvertXrgb8888ToXrgb1555, true},
      {"vbe2", 0, 8, 8, LinearCopy, true},
      {"vbe2-swapped", 0, 32, 32, LinearConvertXrgb8888ToXbgr8888, true},
      {"vbe2-swapped", 24, 32, 24, LinearConvertXrgb8888ToBgr888, true},
      {"vbe2-swapped", 16, 32, 16, LinearConvertXrgb8888ToBgr565, true},
      {"vbe2-swapped", 15, 32, 15, LinearConvertXrgb8888ToXbgr1555, true},
      {"vbe2-swapped", 0, 8, 8, LinearCopy, true},
      {"vbe2-hicolor", 0, 32, 24, LinearConvertXrgb8888ToRgb888, true},  // no 32-bit mode: 24 found first
      {"vbe2-nolfb", 0, 32, 32, BankedCopyBios, false},
      {"vbe2-nolfb", 0, 8, 8, BankedCopyBios, false},
  };
  for (const Case& c : cases) {
    StartGraphics(c.Profile);
    ScreenDepthWish = c.Wish;
    const std::string where = std::string(c.Profile) + " " + std::to_string(c.Wish) + " " + std::to_string(c.Depth);
    RunResult r = RunCaptured([&] { ChooseDisplayMode(320, 200, c.Depth); });
    ASSERT_FALSE(r.Exited) << where << ": " << r.Output;
    EXPECT_EQ(Display.Current, Vesa20Driver) << where;
    EXPECT_EQ(Display.ScreenDepth, uint32_t(c.ScreenDepth)) << where;
    EXPECT_EQ(ShowFrame, c.Show) << where;
    EXPECT_EQ(Display.Direct, c.Direct) << where;
    // A banked mode has no address for the whole screen, so FrameBuffer stays null and the copy
    // goes through the window.
    EXPECT_EQ(FrameBuffer != nullptr, c.Direct) << where;
    // The palette slot depends on the screen's depth, not the frame's: above 8 bits a call is
    // accepted without touching the DAC.
    EXPECT_EQ(SetFramePalette, c.ScreenDepth == 8 ? SurfacePaletteToDac : PaletteNotUsed) << where;
    // Read from the adapter rather than from Display, which shows that the mode was really set and
    // not only recorded.
    EXPECT_EQ(CurrentDisplayMode().Kind, DisplayKind::Vbe) << where;
    EXPECT_EQ(CurrentDisplayMode().Bits, c.ScreenDepth) << where;
    EXPECT_EQ(CurrentDisplayMode().Linear, c.Direct) << where;
  }
}

TEST(VesaDrivers, FindModeFallsBackFrom32To24) {
  StartGraphics("vbe2-hicolor");
  // FindMode itself looks for the exact depth only. Going on from 32 to 24 is the work of the
  // driver's SetMode, as the trial call below shows.
  EXPECT_EQ(FindMode(320, 200, 32, false), -1);
  EXPECT_EQ(FindMode(320, 200, 24, false), VbeMode320x200x24);
  EXPECT_EQ(FindMode(320, 200, 16, true), VbeMode320x200x16);
  EXPECT_EQ(Vesa20Driver->SetMode(320, 200, 32, false), 0);
  EXPECT_EQ(Vesa20Driver->Depth, 24);
  EXPECT_EQ(Display.FrameDepth, 0u) << "the frames' depth is the mode choice's to set";
  StartGraphics("vbe2-nolfb");
  // The last argument of FindMode insists on a linear frame buffer; with false a banked mode will
  // do.
  EXPECT_EQ(FindMode(320, 200, 32, true), -1) << "no linear frame buffer";
  EXPECT_EQ(FindMode(320, 200, 32, false), VbeMode320x200x32);
}

TEST(VesaDrivers, RefusalsAndDepthMessages) {
  // 320 × 200 at 24, 16 and 15 bits, banked only
  static const AdapterProfile banked = CustomProfile(
      "banked-hicolor", 0x0200,
      {{VbeMode320x200x24, 320, 200, 24, false}, {VbeMode320x200x16, 320, 200, 16, false}});
  StartGraphics(banked);
  // The search finds no 32-bit mode and settles on 24, but banked copying has no conversion. That
  // ends the program even in a trial call, where other refusals return -1.
  ExpectFatal([] { Vesa20Driver->SetMode(320, 200, 32, false); },
              "[VESA 2.0, Banked]: Depth not supported (only 8 and 32, not 24bpp)");
  StartGraphics(banked);
  // The wish makes the search begin at 16, so it meets the 16-bit mode and the message names that
  // depth instead of 24.
  ScreenDepthWish = 16;
  ExpectFatal([] { ChooseDisplayMode(320, 200, 32); },
              "[VESA 2.0, Banked]: Depth not supported (only 8 and 32, not 16bpp)");

  StartGraphics("vbe2");
  ScreenDepthWish = 8;  // 32-bit frames never go to the 8-bit mode
  EXPECT_EQ(Vesa20Driver->SetMode(320, 200, 32, false), -1);
  EXPECT_EQ(Display.Current, DummyDriver);
  // Reset by hand, since the calls below go on without a new StartGraphics and would otherwise
  // still ask for an 8-bit screen.
  ScreenDepthWish = 0;
  // 24 bits can be the depth of the screen but not of the frames.
  EXPECT_EQ(Vesa20Driver->SetMode(320, 200, 24, false), -1) << "no 24-bit frames";
  EXPECT_EQ(Vesa20Driver->SetMode(640, 350, 32, false), -1);

  StartGraphics("vbe12");
  // The 1.2 driver takes 8-bit frames only and has no 320 × 200 mode, so the size is at fault here
  // and the depth in the next call.
  EXPECT_EQ(Vesa12Driver->SetMode(320, 200, 8, false), -1);
  EXPECT_EQ(Vesa12Driver->SetMode(640, 480, 32, false), -1);
  EXPECT_EQ(Display.Current, DummyDriver);
  // An accepted trial already makes the driver current, while the refusals before it left Dummy in
  // place.
  EXPECT_EQ(Vesa12Driver->SetMode(1024, 768, 8, false), 0);
  EXPECT_EQ(Display.Current, Vesa12Driver);
  // a mode of the table that the adapter does not have
  static const AdapterProfile few = CustomProfile("few", 0x0102, {{VbeMode640x480x8, 640, 480, 8, false}});
  StartGraphics(few);
  EXPECT_EQ(Vesa12Driver->SetMode(640, 400, 8, false), -1);
  EXPECT_EQ(Vesa12Driver->SetMode(640, 480, 8, false), 0);
}

TEST(VesaDrivers, OldBiosesRegisterNeitherOrOneDriver) {
  // The version holds the major number in the high byte and the minor in the low one, so 0x0101 is
  // 1.1, too old for either driver. The banners still report version and memory.
  static const AdapterProfile v11 = CustomProfile("v11", 0x0101, {{VbeMode640x480x8, 640, 480, 8, false}});
  StartGraphics(v11);
  EXPECT_EQ(DriverNames(), (std::vector<std::string>{"Dummy", "VGA", "Colorcube", "Grayscale", "BW"}));
  const std::vector<BannerLine> tail(Banners.end() - 5, Banners.end());
  EXPECT_EQ(tail, (std::vector<BannerLine>{{"VESA-support unit used", 2},
                                           {"  VESA 2.0 Not found", 2},
                                           {"  VESA versions lower than 1.2 is not supported", 2},
                                           {"  Driver:  VESA 1.1, 1024kb", 2},
                                           {"  OEM:     Corvid virtual display adapter", 2}}));
}

TEST(VesaDrivers, ModeSetBanners) {
  StartGraphics("vbe2");
  ChooseDisplayMode(320, 200, 32);
  // Mode-set lines have level 1, start-up lines level 2. They are read from the end because the
  // start-up lines are still in front of them.
  EXPECT_EQ(Banners[Banners.size() - 2], (BannerLine{"LFB located at 3584Mb", 1}));
  EXPECT_EQ(Banners.back(), (BannerLine{"[VESA 2.0] 320x200x32 LFB: Yes PM-Int: Yes", 1}));
  StartGraphics("vbe12");
  ChooseDisplayMode(800, 600, 8);
  EXPECT_EQ(Banners.back(), (BannerLine{"[VESA 1.2] 800x600x8 LFB: No PM-Int: No", 1}));
  EXPECT_EQ(Display.Current, Vesa12Driver);
  EXPECT_EQ(ShowFrame, BankedCopyBios);
}

TEST(VesaDrivers, ModeSetFailures) {
  StartGraphics("vbe2");
  // No mode has this number, so width, height and depth in the message are all 0.
  ExpectFatal([] { SetVbeMode(0x1FF, false); }, "[VESA]: Mode not found (0x0x0bpp)");
  StartGraphics("vbe2-nolfb");
  // The mode exists on this adapter; it is the request for a linear frame buffer that fails.
  ExpectFatal([] { SetVbeMode(VbeMode320x200x32, true); }, "[VESA]: LFB NOT supported");
  StartGraphics("vbe2");
  // A mapper reports failure by returning 0. It is installed after the start and before the mode
  // choice, which asks for the mapping.
  InstallPhysicalMapper([](uint32_t, uint32_t) -> uintptr_t { return 0; });
  ExpectFatal([] { ChooseDisplayMode(320, 200, 32); }, "[VESA]: Error mapping LFB (stupid DPMI-server)");
  RegisterVbeBios();  // the adapter's own mapper again
}

// The first mode set picks its copy routine while PmInterface is still null and leaves the pointer
// filled, so only a second one can pick BankedCopyPm. Code that sets a mode once keeps copying
// through the BIOS.
TEST(VesaDrivers, ProtectedModeWindowFromTheSecondModeSetOn) {
  StartGraphics("vbe2-nolfb");
  EXPECT_EQ(PmInterface, nullptr);
  ChooseDisplayMode(320, 200, 32);
  EXPECT_EQ(ShowFrame, BankedCopyBios);
  ASSERT_NE(PmInterface, nullptr);
  Vesa20Driver->SetMode(320, 200, 32, true);
  EXPECT_EQ(ShowFrame, BankedCopyPm);
  StartGraphics("vbe12");  // VBE 1.2 has no protected-mode interface
  ChooseDisplayMode(640, 480, 8);
  Vesa12Driver->SetMode(640, 480, 8, true);
  EXPECT_EQ(PmInterface, nullptr);
  EXPECT_EQ(ShowFrame, BankedCopyBios);
}

// A window holds 65536 bytes. 640 × 480 at 8 bits is 307200 bytes: four full windows and a rest of
// 45056. Positions count in units of the granularity, so with 4 KiB each window is 65536 / 4096 =
// 16 further on: 0, 16, 32, 48, 64.
TEST(BankedCopy, WholeWindowsThenTheRest) {
  struct Case {
    const char* Profile;
    int32_t Width, Height, Depth;
    std::vector<uint16_t> Windows;
  };
  const Case cases[] = {
      {"vbe2-nolfb", 320, 200, 8, {0}},               // 64000 bytes: one rest at window 0
      {"vbe2-nolfb", 320, 200, 32, {0, 1, 2, 3}},     // 256000: three windows, 59392 at 3
      {"vbe12", 640, 400, 8, {0, 16, 32, 48}},        // 4 KiB granularity: 16 positions a window
      {"vbe12", 640, 480, 8, {0, 16, 32, 48, 64}},
  };
  for (const Case& c : cases) {
    StartGraphics(c.Profile);
    const std::string where = std::string(c.Profile) + " " + std::to_string(c.Width) + "x" + std::to_string(c.Depth);
    ChooseDisplayMode(c.Width, c.Height, c.Depth);
    TestSurface frame(c.Width, c.Height, c.Depth);
    // i * 131 alone repeats every 256 bytes and would make all windows alike. Adding i >> 16
    // shifts the values from window to window, so a part copied to the wrong one is noticed.
    for (uint32_t i = 0; i < frame.Pixels.Size; ++i) frame.Pixels.Data[i] = uint8_t(i * 131 + (i >> 16));
    ASSERT_EQ(FrameSize, frame.Pixels.Size) << where;

    ShowFrame(frame);  // through the BIOS
    // What went through the window is flushed before the video memory is compared, here and again
    // after BankedCopyPm.
    AdapterFlushWindow();
    EXPECT_EQ(std::memcmp(AdapterVideoRam(), frame.Pixels.Data, FrameSize), 0) << where;
    // The copy leaves the window at its last position. The offset is in bytes, so it does not
    // depend on the granularity: four windows end at 3 * 65536.
    EXPECT_EQ(AdapterWindowOffset(), (c.Windows.size() - 1) * 65536) << where;

    // Cleared so that the second comparison cannot pass on bytes left by the first copy.
    std::memset(AdapterVideoRam(), 0, FrameSize);
    // VBE 1.2 has no protected-mode table: one of our own leads to the same routine
    uint8_t table[7] = {2, 0, 0, 0, 0, 0, PmRoutineSetWindow};
    // Fills bytes 2 to 5, directly before the routine number in byte 6.
    std::memcpy(table + 2, RoutineSignature, 4);
    // The adapter's pointer, perhaps null, is put back after the copy, because table lives only
    // for this pass of the loop.
    uint8_t* const biosTable = PmInterface;
    if (!PmInterface) PmInterface = table;
    // The list is shared by all cases and would still hold the positions of the one before.
    windowCalls.clear();
    InstallProtectedModeRoutine(PmRoutineSetWindow, CountingSetWindow);
    BankedCopyPm(frame);
    RegisterVbeBios();  // the adapter's own routine again
    PmInterface = biosTable;
    AdapterFlushWindow();
    EXPECT_EQ(windowCalls, c.Windows) << where;
    EXPECT_EQ(std::memcmp(AdapterVideoRam(), frame.Pixels.Data, FrameSize), 0) << where;
  }
}
