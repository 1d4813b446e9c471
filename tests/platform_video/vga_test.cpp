// tests/platform_video/vga_test.cpp: the VGA of the emulated adapter: mode set, DAC, CRTC, display combination code.
#include <gtest/gtest.h>

#include "platform/pc/adapter.h"
#include "platform/pc/pc.h"
#include "tests/platform_video/video_support.h"

namespace {
// Points straight into the emulated machine's conventional memory, so a test writes pixels there
// as a program would, one byte a pixel in mode 13h at offset y × 320 + x.
uint8_t* Vga() { return ConventionalMemory() + VgaWindowAddress; }
}  // namespace

TEST(Vga, Mode13hPixelsShowThroughTheDac) {
  UseAdapter("vga");
  Int10(0x0013);
  DisplayMode m = CurrentDisplayMode();
  EXPECT_EQ(m.Kind, DisplayKind::Vga256);
  EXPECT_EQ(m.Width, 320);
  EXPECT_EQ(m.Height, 200);
  EXPECT_EQ(AdapterCrtcRegister(9), 1);
  EXPECT_EQ(AdapterDac()[3 * 15], 63);  // the BIOS colours: entry 15 is white, 0 black
  EXPECT_EQ(AdapterDac()[0], 0);
  SetDacEntry(5, 63, 0, 32);
  SetDacEntry(6, 1, 62, 31);  // the index has moved on by itself
  Vga()[1] = 5;
  // Offset 63999 is the last byte of the 320 × 200 picture, so the first row and the bottom right
  // corner are both covered.
  Vga()[199 * 320 + 319] = 6;
  DecodedPicture p = DecodeDisplay();
  ASSERT_EQ(p.Width, 320);
  ASSERT_EQ(p.Height, 200);
  // 6-bit components widen as round(v × 255 / 63).
  EXPECT_EQ(PixelAt(p, 1, 0), 0xFF0082u);
  // Entry 6 is (1, 62, 31): 4.05 rounds to 04, 250.95 to FB and 125.48 to 7D. A shift left by two
  // would give F8 for 62.
  EXPECT_EQ(PixelAt(p, 319, 199), 0x04FB7Du);
  // The DAC itself keeps the 6-bit value; widening happens only in the decoded picture.
  EXPECT_EQ(AdapterDac()[3 * 6 + 1], 62);
}

TEST(Vga, DacIndexWrapsAndComponentsKeepSixBits) {
  UseAdapter("vga");
  OutPort(0x3C8, 255);
  const uint8_t bytes[6] = {0xFF, 1, 2, 3, 4, 5};
  // Six bytes fill two entries: the first three go to entry 255, where 0xFF is cut to 63, and the
  // rest to entry 0.
  OutPortString(0x3C9, bytes, 6);
  EXPECT_EQ(AdapterDac()[765], 63);
  EXPECT_EQ(AdapterDac()[767], 2);
  EXPECT_EQ(AdapterDac()[0], 3);  // entry 255 is followed by entry 0
  EXPECT_EQ(AdapterDac()[2], 5);
  // Port 0x3C7 sets the index for reading, and the first read after it gives the red component.
  OutPort(0x3C7, 255);
  EXPECT_EQ(InPort(0x3C9), 63);
}

TEST(Vga, ModeSetClearsDisplayMemoryUnlessBitSevenIsGiven) {
  UseAdapter("vga");
  Vga()[100] = 7;
  // 0x93 is mode 13h with bit 7 set, so the byte written before must survive it.
  Int10(0x0093);
  EXPECT_EQ(Vga()[100], 7);
  Int10(0x0013);
  EXPECT_EQ(Vga()[100], 0);
}

TEST(Vga, MaximumScanLineGivesTheTallPixelVariant) {
  UseAdapter("vga");
  Int10(0x0013);
  // 0x42 and 0x41 add bit 6 to the values 2 and 1 and must leave the height as it was.
  struct Case { uint8_t value; int lines; } cases[] = {{2, 135}, {1, 200}, {0x42, 135}, {0x41, 200}};
  for (const Case& c : cases) {
    OutPort(0x3D4, 9);
    OutPort(0x3D5, c.value);
    EXPECT_EQ(CurrentDisplayMode().Height, c.lines) << int(c.value);
    EXPECT_EQ(DecodeDisplay().Height, c.lines) << int(c.value);
  }
  // The loop ends on 200 lines, so the register goes back to 2 first; otherwise the check below
  // would pass without any reset.
  OutPort(0x3D4, 9);
  OutPort(0x3D5, 2);
  Int10(0x0013);  // a new mode set restores 200 lines
  EXPECT_EQ(CurrentDisplayMode().Height, 200);
}

TEST(Vga, TextModeDecodesToNothing) {
  UseAdapter("vga");
  Int10(0x0013);
  Int10(0x0003);
  EXPECT_EQ(CurrentDisplayMode().Kind, DisplayKind::Text);
  DecodedPicture p = DecodeDisplay();
  EXPECT_EQ(p.Width, 0);
  EXPECT_EQ(p.Height, 0);
  EXPECT_TRUE(p.Rgb.empty());
}

TEST(Vga, DisplayCombinationCodeOnlyWithAVga) {
  for (const char* profile : {"vga", "vbe2", "vbe12", "vbe2-nolfb"}) {
    UseAdapter(profile);
    RealModeRegisters r = Int10(0x1A00);
    // AL comes back as 1Ah when the BIOS knows the function, and BL 08h stands for a VGA with a
    // colour display.
    EXPECT_EQ(r.EAX & 0xFF, 0x1Au) << profile;
    EXPECT_EQ(r.EBX & 0xFF, 0x08u) << profile;
  }
  UseAdapter("none");
  RealModeRegisters r = Int10(0x1A00);
  EXPECT_NE(r.EAX & 0xFF, 0x1Au);
  EXPECT_EQ(r.EBX & 0xFF, 0u);
  Int10(0x0013);  // no VGA: mode 13h does not exist
  EXPECT_EQ(CurrentDisplayMode().Kind, DisplayKind::Text);
}

TEST(Vga, UnknownProfileFallsBackToTheDefault) {
  // Capturing has to start before UseAdapter, which is expected to name the rejected profile on
  // standard error.
  testing::internal::CaptureStderr();
  UseAdapter("hercules-ish");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::string(CurrentAdapterProfile().Name), "vbe2");
  EXPECT_NE(err.find("hercules-ish"), std::string::npos);
}
