// tests/gfx/display_test.cpp: a known frame through every driver to the monitor's decoded picture, pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/core.h"
#include "gfx/drivers/vesa.h"
#include "platform/host.h"
#include "platform/monitor/monitor.h"
#include "tests/gfx/gfx_support.h"
#include "tests/support/support.h"

namespace {
// Shows known frames through the display drivers and compares the monitor's decoded picture with
// colours worked out independently here. Expected covers screens where a pixel depends on its own
// colour alone, while the two dither functions carry running thresholds in globals. ExpectPicture
// takes plain function pointers, so a test hands over the kind of screen through `current` and
// zeroes the thresholds beforehand. The graphics are started first, then options and depth wish
// are set, the mode is chosen, the driver name is checked, and the frame is shown and compared.
struct Rgb {
  uint8_t R, G, B;
  bool operator==(const Rgb&) const = default;
};
void PrintTo(const Rgb& c, std::ostream* o) { *o << int(c.R) << "," << int(c.G) << "," << int(c.B); }

// What the monitor makes of a colour register value (0-63) and of a 5- or 6-bit field.
uint8_t Wide6(uint32_t v) { return uint8_t((v * 255 + 31) / 63); }
// Adding half the divisor rounds to the nearest level: 16 gives (4080 + 15) / 31 = 132, and 31
// gives exactly 255.
uint8_t Wide5(uint32_t v) { return uint8_t((v * 255 + 15) / 31); }

// The cast drops what lies above the low eight bits, so the fourth byte of a pixel never reaches
// the red value.
uint8_t Red(uint32_t c) { return uint8_t(c >> 16); }
uint8_t Green(uint32_t c) { return uint8_t(c >> 8); }
uint8_t Blue(uint32_t c) { return uint8_t(c); }

// The picture a frame pixel should give on each kind of screen, from the screen formats and the
// fixed palettes: 3-3-2 cube levels 9r, 21g, 9b; 192 greys; black and white.
enum class Screen { Exact, Sixteen, Fifteen, Colorcube, Grayscale, ThresholdBw };
Rgb Expected(Screen screen, uint32_t c) {
  // The bytes are promoted before adding, so the sum runs from 0 to 765 without wrapping.
  const uint32_t sum = Red(c) + Green(c) + Blue(c);
  switch (screen) {
    case Screen::Exact: return {Red(c), Green(c), Blue(c)};
    case Screen::Sixteen: return {Wide5(Red(c) >> 3), Wide6(Green(c) >> 2), Wide5(Blue(c) >> 3)};
    case Screen::Fifteen: return {Wide5(Red(c) >> 3), Wide5(Green(c) >> 3), Wide5(Blue(c) >> 3)};
    // Red and blue keep three bits and green two, so each product tops out at 63. 0x80C040 gives 9
    // * 4 = 36, 21 * 3 = 63 and 9 * 2 = 18 as register values.
    case Screen::Colorcube: return {Wide6(9 * (Red(c) >> 5)), Wide6(21 * (Green(c) >> 6)), Wide6(9 * (Blue(c) >> 5))};
    case Screen::Grayscale: {
      // The integer division comes first and picks one of the entries 0-191; scaling the undivided
      // sum would give in-between levels. A sum of 384 gives entry 96, then 31.5, which rounds to
      // 32.
      const double level = (sum / 4) * 63.0 / 192.0;  // halves to the even level
      const uint8_t g = Wide6(uint32_t(std::nearbyint(level)));
      return {g, g, g};
    }
    case Screen::ThresholdBw: {
      // 384 is the first white sum: 0x808080 adds up to 384 and is white, 0x7F7F7F to 381 and is
      // black.
      const uint8_t v = sum >= 384 ? 255 : 0;
      return {v, v, v};
    }
  }
  // Reached only by a value that no case names; it gives black.
  return {};
}

Rgb Decoded(const DecodedPicture& p, uint32_t i) { return {p.Rgb[3 * i], p.Rgb[3 * i + 1], p.Rgb[3 * i + 2]}; }

// Every pixel of the decoded display against the expectation; the first few misses are reported.
void ExpectPicture(const std::string& where, uint32_t (*frame)(uint32_t), Rgb (*expected)(uint32_t i, uint32_t c)) {
  // An ASSERT here leaves this helper, not the calling test, which goes on with its next frame or
  // case.
  const DecodedPicture p = DecodeDisplay();
  ASSERT_EQ(p.Width, 320) << where;
  ASSERT_EQ(p.Height, 200) << where;
  int misses = 0;
  for (uint32_t i = 0; i < 64000 && misses < 5; ++i) {
    // `expected` must run once per pixel and in ascending order, because the dither functions
    // advance their thresholds on each call. A second call, say for the failure message, would put
    // the rest of the picture out of step.
    const Rgb want = expected(i, frame(i)), got = Decoded(p, i);
    if (!(want == got)) {
      ++misses;
      // The coordinates are streamed before std::hex and so stay decimal; PrintToString formats
      // the components on a stream of its own, so they are decimal too.
      ADD_FAILURE() << where << ": pixel " << i % 320 << "," << i / 320 << " of " << std::hex << frame(i)
                    << " shows " << testing::PrintToString(got) << ", not " << testing::PrintToString(want);
    }
  }
}

// ExpectedOnCurrent has to match a plain function pointer and cannot capture anything, so the
// screen kind reaches it through this variable. Set it before ExpectPicture runs.
Screen current;
Rgb ExpectedOnCurrent(uint32_t, uint32_t c) { return Expected(current, c); }

// The running thresholds of the two dithers, kept here pixel by pixel from the start of the mode.
uint32_t ditherT, ditherB, ditherG, ditherR;
Rgb ExpectedOrdered(uint32_t, uint32_t c) {
  // The comparison is strict, so a black pixel stays black even at threshold 0. It uses the
  // threshold before the step, which gives the first pixel of a mode threshold 0.
  const bool white = uint32_t(Red(c) + Green(c) + Blue(c)) > ditherT;
  ditherT += 256;
  // Taking off 767 rather than 768 shifts the pattern by one each time round: 0, 256, 512, then
  // 768 becomes 1, then 257. After the start the threshold stays within 1-767.
  if (ditherT > 767) ditherT -= 767;
  const uint8_t v = white ? 255 : 0;
  return {v, v, v};
}
Rgb ExpectedEightColour(uint32_t, uint32_t c) {
  const Rgb rgb{uint8_t(Red(c) > ditherR ? 255 : 0), uint8_t(Green(c) > ditherG ? 255 : 0),
                uint8_t(Blue(c) > ditherB ? 255 : 0)};
  // The three steps differ so that the components drift apart. Blue runs 0, 70, 140, 210, then 280
  // - 255 = 25; past the start the thresholds stay within 1-255.
  ditherB += 70;
  ditherG += 71;
  ditherR += 72;
  if (ditherB > 255) ditherB -= 255;
  if (ditherG > 255) ditherG -= 255;
  if (ditherR > 255) ditherR -= 255;
  return rgb;
}
}  // namespace

TEST(Display, FakeTrueColourPictures) {
  struct Case {
    const char* Options;
    const char* Driver;
    Rgb (*Expect)(uint32_t, uint32_t);
    // Read only through ExpectedOnCurrent; the dither rows carry Exact merely to fill the field.
    Screen Kind;
  };
  const Case cases[] = {
      {"", "Colorcube", ExpectedOnCurrent, Screen::Colorcube},
      {"Grayscale", "Grayscale", ExpectedOnCurrent, Screen::Grayscale},
      {"BW", "BW", ExpectedOnCurrent, Screen::ThresholdBw},
      {"BWDITHER", "BW", ExpectedOrdered, Screen::Exact},
      {"BW,COLDITHER", "BW", ExpectedEightColour, Screen::Exact},
  };
  TestSurface frame(320, 200);
  // The function that paints the frame is also the one given to ExpectPicture, so the two calls
  // must change together.
  frame.Paint(TestFrameColour);
  for (const char* profile : {"vga", "vbe2"}) {
    for (const Case& c : cases) {
      StartGraphics(profile);
      // Lives to the end of the loop body, so the option words stand while the mode is chosen and
      // both frames are shown.
      ScopedEnv env("CORVID", c.Options);
      ScreenDepthWish = std::string(profile) == "vbe2" ? 8 : 0;  // the fake drivers win either way
      ChooseDisplayMode(320, 200, 32);
      const std::string where = std::string(profile) + " " + c.Driver + " [" + c.Options + "]";
      // Checked before any picture, since a different driver would bring a run of pixel misses
      // that hide the cause.
      ASSERT_EQ(Display.Current->Name, c.Driver) << where;
      current = c.Kind;
      // Reset once per mode and not per frame. After 64000 pixels the ordered threshold stands at
      // 64000 * 256 mod 767 = 113, and the second frame has to go on from there.
      ditherT = ditherB = ditherG = ditherR = 0;
      for (int shown = 0; shown < 2; ++shown) {  // the dithers run on into the second frame
        ShowFrame(frame);
        ExpectPicture(where + " frame " + std::to_string(shown), TestFrameColour, c.Expect);
      }
    }
  }
}

TEST(Display, VesaPicturesOverProfilesAndDepths) {
  struct Case {
    const char* Profile;
    uint32_t Depth;  // of the command line: 8, 15, 16, 24 or 32
    const char* Driver;
    Screen Kind;
  };
  // The picture need not follow the wished depth: vbe2-nolfb still expects exact colours at 16 and
  // 15, and vbe12 expects Colorcube at all five depths.
  const Case cases[] = {
      {"vbe2", 32, "VESA20", Screen::Exact},          {"vbe2", 24, "VESA20", Screen::Exact},
      {"vbe2", 16, "VESA20", Screen::Sixteen},        {"vbe2", 15, "VESA20", Screen::Fifteen},
      {"vbe2", 8, "Colorcube", Screen::Colorcube},    {"vbe2-swapped", 32, "VESA20", Screen::Exact},
      {"vbe2-swapped", 24, "VESA20", Screen::Exact},  {"vbe2-swapped", 16, "VESA20", Screen::Sixteen},
      {"vbe2-swapped", 15, "VESA20", Screen::Fifteen}, {"vbe2-swapped", 8, "Colorcube", Screen::Colorcube},
      {"vbe2-nolfb", 32, "VESA20", Screen::Exact},    {"vbe2-nolfb", 24, "VESA20", Screen::Exact},  // banked 32
      {"vbe2-nolfb", 16, "VESA20", Screen::Exact},    {"vbe2-nolfb", 15, "VESA20", Screen::Exact},
      {"vbe2-nolfb", 8, "Colorcube", Screen::Colorcube},
      {"vbe2-hicolor", 32, "VESA20", Screen::Exact},  // 24 bits on the screen
      {"vbe2-hicolor", 24, "VESA20", Screen::Exact},  {"vbe2-hicolor", 16, "VESA20", Screen::Sixteen},
      {"vbe2-hicolor", 15, "VESA20", Screen::Fifteen}, {"vbe2-hicolor", 8, "Colorcube", Screen::Colorcube},
      {"vbe12", 32, "Colorcube", Screen::Colorcube},  {"vbe12", 24, "Colorcube", Screen::Colorcube},
      {"vbe12", 16, "Colorcube", Screen::Colorcube},  {"vbe12", 15, "Colorcube", Screen::Colorcube},
      {"vbe12", 8, "Colorcube", Screen::Colorcube},
  };
  TestSurface frame(320, 200);
  frame.Paint(TestFrameColour);
  for (const Case& c : cases) {
    StartGraphics(c.Profile);
    ScreenDepthWish = c.Depth == 32 ? 0 : c.Depth;  // as the show does with its command line
    ChooseDisplayMode(320, 200, 32);
    const std::string where = std::string(c.Profile) + " at " + std::to_string(c.Depth);
    ASSERT_EQ(Display.Current->Name, c.Driver) << where;
    current = c.Kind;
    // One frame is enough here, as none of these expectations depends on earlier pixels.
    ShowFrame(frame);
    ExpectPicture(where, TestFrameColour, ExpectedOnCurrent);
  }
}

TEST(Display, IndexedFramesThroughThePalette) {
  struct Case {
    const char* Profile;
    int32_t Width, Height;
    const char* Driver;
  };
  const Case cases[] = {{"vbe2", 320, 200, "VESA20"},
                        {"vbe2-nolfb", 320, 200, "VESA20"},
                        {"vga", 320, 200, "VGA"},
                        {"vbe12", 640, 480, "VESA12"}};
  for (const Case& c : cases) {
    StartGraphics(c.Profile);
    ChooseDisplayMode(c.Width, c.Height, 8);
    ASSERT_EQ(Display.Current->Name, c.Driver) << c.Profile;
    TestSurface frame(c.Width, c.Height, 8);
    // 256 entries of four bytes.
    frame.Palette = AllocateBlock(1024);
    for (uint32_t i = 0; i < 256; ++i) {  // blue, green, red, 0
      // Components stay within 0-63, and red and blue together make all 256 entries distinct, so a
      // wrong index shows up as a wrong colour. Index 200 gets blue 8, green 55, red 50.
      frame.Palette.Data[4 * i] = uint8_t(i % 64);
      frame.Palette.Data[4 * i + 1] = uint8_t(63 - i % 64);
      frame.Palette.Data[4 * i + 2] = uint8_t(i / 4);
    }
    // 7 is odd, so 256 pixels in a run pass through all the indices; i / 640 adds a further shift
    // as the picture goes down. Pixel 1000 gets 7001 mod 256 = 89.
    for (uint32_t i = 0; i < frame.PixelCount; ++i) frame.Pixels.Data[i] = uint8_t(i * 7 + i / 640);
    // The palette belongs to the mode just chosen and goes in before the frame, so the picture is
    // decoded with these colours.
    SetFramePalette(frame);
    ShowFrame(frame);
    const DecodedPicture p = DecodeDisplay();
    ASSERT_EQ(p.Width, c.Width) << c.Profile;
    ASSERT_EQ(p.Height, c.Height) << c.Profile;
    int misses = 0;
    for (uint32_t i = 0; i < frame.PixelCount && misses < 5; ++i) {
      const uint8_t k = frame.Pixels.Data[i];
      // The palette holds blue first, Rgb red first, so the order turns round here. Index 89
      // expects register values 22, 38, 25, each widened to 0-255.
      const Rgb want{Wide6(k / 4u), Wide6(63 - k % 64u), Wide6(k % 64u)};
      if (!(Decoded(p, i) == want)) {
        ++misses;
        ADD_FAILURE() << c.Profile << ": pixel " << i << " index " << int(k);
      }
    }
  }
}

TEST(Display, DefaultAdapterTakesTheShowsRequestAt32Bits) {
  // The temporary HostSettings lasts until the end of this statement, so the pointer is good for
  // the length of the call.
  StartGraphics(HostSettings{}.Adapter.c_str());
  ChooseDisplayMode(320, 200, 32);
  EXPECT_EQ(Display.Current->Name, "VESA20");
  EXPECT_EQ(Display.ScreenDepth, 32u);
  // Compares function addresses: the copy routine in use must be the linear one.
  EXPECT_EQ(ShowFrame, LinearCopy);
}
