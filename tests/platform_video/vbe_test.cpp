// tests/platform_video/vbe_test.cpp: the VBE BIOS of the emulated adapter: information blocks, mode set, bank window, PM table, LFB mapping, decoding.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/pc/adapter.h"
#include "platform/pc/pc.h"
#include "tests/platform_video/video_support.h"

namespace {
// Calls the emulated video BIOS the way a real-mode program does, through interrupt 10h, and
// checks the registers, information blocks, video RAM and decoded pictures that result. VbeCall
// aims ES:DI at the transfer buffer, and the small readers here take little-endian fields and far
// pointers out of the block left there. That block is good only until the next call writes over
// it. Mode, bank and video RAM are shared machine state, so each test picks its profile with
// UseAdapter before anything else.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | uint32_t(Get16(p + 2)) << 16; }
// A real-mode far pointer is stored with the offset in the first word and the segment in the
// second.
const uint8_t* FarPointer(const uint8_t* p) { return RealModeAddress(Get16(p + 2), Get16(p)); }
uint32_t FarLinear(const uint8_t* p) { return uint32_t(Get16(p + 2)) * 16 + Get16(p); }
uint8_t* Transfer() { return TransferBufferAddress(); }
uint8_t* Window() { return ConventionalMemory() + VgaWindowAddress; }

// EDI stays 0, so blocks are written at the very start of the transfer segment, where Transfer()
// reads them. Functions that take no buffer ignore ES.
RealModeRegisters VbeCall(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  RealModeRegisters r{};
  r.EAX = ax;
  r.EBX = bx;
  r.ECX = cx;
  r.EDX = dx;
  r.ES = TransferSegment;
  SimulateRealModeInt(0x10, r);
  return r;
}
uint16_t Ax(const RealModeRegisters& r) { return uint16_t(r.EAX); }

// 4F01h into the transfer buffer.
const uint8_t* ModeInfo(uint16_t mode) {
  // The buffer is cleared so that a field the BIOS leaves out reads as 0 and not as a value from
  // an earlier call.
  std::memset(Transfer(), 0, 256);
  EXPECT_EQ(Ax(VbeCall(0x4F01, 0, mode)), 0x004F) << std::hex << mode;
  return Transfer();
}

std::vector<uint16_t> ModeListOf(const uint8_t* info) {
  std::vector<uint16_t> list;
  // The list ends with the word FFFFh. The limit of 100 entries stops the walk if that end marker
  // is missing, so the test fails by comparison and does not run on through memory.
  for (const uint8_t* p = FarPointer(info + 14); Get16(p) != 0xFFFF && list.size() < 100; p += 2) list.push_back(Get16(p));
  return list;
}

constexpr uint16_t M8 = VbeMode320x200x8, M15 = VbeMode320x200x15, M16 = VbeMode320x200x16,
                   M24 = VbeMode320x200x24, M32 = VbeMode320x200x32;
}  // namespace

TEST(VbeInfo, BlockFieldsAndModeListPerProfile) {
  // Memory is counted in blocks of 64 KiB: 64 is 4 MiB and 16 is 1 MiB. The order of the modes
  // matters, as the whole list is compared.
  struct Case { const char* profile; uint16_t version; uint16_t memory64k; std::vector<uint16_t> modes; };
  const std::vector<Case> cases = {
      {"vbe2", 0x0200, 64, {M8, M15, M16, M24, M32, 0x100, 0x101, 0x103, 0x105}},
      {"vbe2-swapped", 0x0200, 64, {M8, M15, M16, M24, M32, 0x100, 0x101, 0x103, 0x105}},
      {"vbe2-nolfb", 0x0200, 16, {M8, M32}},
      {"vbe2-hicolor", 0x0200, 16, {M24, M16, M15}},
      {"vbe12", 0x0102, 16, {0x100, 0x101, 0x103, 0x105}},
  };
  for (const Case& c : cases) {
    for (bool askVbe2 : {true, false}) {
      UseAdapter(c.profile);
      std::memset(Transfer(), 0, 2048);
      // A caller that wants the VBE 2.0 block writes "VBE2" into the buffer first. The fields
      // checked here must be the same with and without that request.
      if (askVbe2) std::memcpy(Transfer(), "VBE2", 4);
      ASSERT_EQ(Ax(VbeCall(0x4F00)), 0x004F) << c.profile;
      const uint8_t* info = Transfer();
      EXPECT_EQ(std::memcmp(info, "VESA", 4), 0) << c.profile;
      EXPECT_EQ(Get16(info + 4), c.version) << c.profile;
      EXPECT_EQ(Get16(info + 18), c.memory64k) << c.profile;
      EXPECT_EQ(ModeListOf(info), c.modes) << c.profile;
      EXPECT_GT(std::strlen(reinterpret_cast<const char*>(FarPointer(info + 6))), 0u) << c.profile;
      // Both pointers lead outside the transfer buffer, which later calls overwrite.
      for (int field : {6, 14}) {
        uint32_t at = FarLinear(info + field);
        EXPECT_TRUE(at < TransferSegment * 16u || at >= TransferSegment * 16u + TransferBytes) << c.profile;
      }
    }
  }
}

TEST(VbeInfo, AdaptersWithoutVbeDoNotAnswer) {
  for (const char* profile : {"vga", "none"}) {
    UseAdapter(profile);
    std::memset(Transfer(), 0, 512);
    EXPECT_NE(Ax(VbeCall(0x4F00)), 0x004F) << profile;
    // The buffer was cleared before the call, so a signature found here could only have been
    // written by a BIOS that should not be there.
    EXPECT_NE(std::memcmp(Transfer(), "VESA", 4), 0) << profile;
    EXPECT_EQ(MapPhysicalRegion(LinearFrameBufferBase, 65536), 0u) << profile;
  }
}

TEST(VbeModeInfo, FieldsInNormalAndSwappedOrder) {
  struct Case {
    const char* profile;
    uint16_t mode;
    uint16_t attributes, granularity, pitch, width, height;
    uint8_t bits, model;
    uint8_t fields[8];  // red size/position, green, blue, reserved
    uint32_t base;
  };
  // The pitch is width times bytes per pixel: 320 × 4 = 1280, and 15 bits still take two bytes,
  // 640. Swapped profiles exchange the positions of red and blue and leave green alone. Profiles
  // without a linear frame buffer have base 0 and lack attribute bit 7, so 9Bh becomes 1Bh.
  const Case cases[] = {
      {"vbe2", M32, 0x9B, 64, 1280, 320, 200, 32, 6, {8, 16, 8, 8, 8, 0, 8, 24}, LinearFrameBufferBase},
      {"vbe2", M24, 0x9B, 64, 960, 320, 200, 24, 6, {8, 16, 8, 8, 8, 0, 0, 0}, LinearFrameBufferBase},
      {"vbe2", M16, 0x9B, 64, 640, 320, 200, 16, 6, {5, 11, 6, 5, 5, 0, 0, 0}, LinearFrameBufferBase},
      {"vbe2", M15, 0x9B, 64, 640, 320, 200, 15, 6, {5, 10, 5, 5, 5, 0, 1, 15}, LinearFrameBufferBase},
      {"vbe2", M8, 0x9B, 64, 320, 320, 200, 8, 4, {0, 0, 0, 0, 0, 0, 0, 0}, LinearFrameBufferBase},
      {"vbe2", 0x105, 0x9B, 64, 1024, 1024, 768, 8, 4, {0, 0, 0, 0, 0, 0, 0, 0}, LinearFrameBufferBase},
      {"vbe2-swapped", M32, 0x9B, 64, 1280, 320, 200, 32, 6, {8, 0, 8, 8, 8, 16, 8, 24}, LinearFrameBufferBase},
      {"vbe2-swapped", M24, 0x9B, 64, 960, 320, 200, 24, 6, {8, 0, 8, 8, 8, 16, 0, 0}, LinearFrameBufferBase},
      {"vbe2-swapped", M16, 0x9B, 64, 640, 320, 200, 16, 6, {5, 0, 6, 5, 5, 11, 0, 0}, LinearFrameBufferBase},
      {"vbe2-swapped", M15, 0x9B, 64, 640, 320, 200, 15, 6, {5, 0, 5, 5, 5, 10, 1, 15}, LinearFrameBufferBase},
      {"vbe2-nolfb", M32, 0x1B, 64, 1280, 320, 200, 32, 6, {8, 16, 8, 8, 8, 0, 8, 24}, 0},
      {"vbe12", 0x101, 0x1B, 4, 640, 640, 480, 8, 4, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    UseAdapter(c.profile);
    const uint8_t* m = ModeInfo(c.mode);
    std::string where = std::string(c.profile) + " mode " + std::to_string(c.mode);
    EXPECT_EQ(Get16(m + 0), c.attributes) << where;
    EXPECT_EQ(m[2], 0x07) << where;
    EXPECT_EQ(Get16(m + 4), c.granularity) << where;
    EXPECT_EQ(Get16(m + 6), 64) << where;
    EXPECT_EQ(Get16(m + 8), 0xA000) << where;
    EXPECT_EQ(Get16(m + 16), c.pitch) << where;
    EXPECT_EQ(Get16(m + 18), c.width) << where;
    EXPECT_EQ(Get16(m + 20), c.height) << where;
    EXPECT_EQ(m[25], c.bits) << where;
    EXPECT_EQ(m[27], c.model) << where;
    // Bytes 31 to 38 are four pairs of mask size and bit position, in the order red, green, blue,
    // reserved.
    EXPECT_EQ(std::vector<uint8_t>(m + 31, m + 39), std::vector<uint8_t>(c.fields, c.fields + 8)) << where;
    EXPECT_EQ(Get32(m + 40), c.base) << where;
  }
}

TEST(VbeModeInfo, ModesNotOfferedFail) {
  struct Case { const char* profile; uint16_t mode; } cases[] = {
      {"vbe2-hicolor", M32}, {"vbe2-hicolor", M8}, {"vbe2-nolfb", M16}, {"vbe12", M8}, {"vbe2", 0x107}};
  for (const Case& c : cases) {
    UseAdapter(c.profile);
    std::memset(Transfer(), 0, 256);
    // In 014Fh the low byte 4Fh says that the function exists and the high byte 1 that this call
    // failed.
    EXPECT_EQ(Ax(VbeCall(0x4F01, 0, c.mode)), 0x014F) << c.profile;
    EXPECT_EQ(Get16(Transfer()), 0) << c.profile;  // attributes stay 0: not supported
  }
}

TEST(VbeSetMode, LinearAndBankedRequestsAndRefusals) {
  struct Case { const char* profile; uint16_t bx; bool accepted; bool linear; };
  // Bit 14 (4000h) of BX asks for the linear frame buffer. A profile without one must refuse such
  // a request even for a mode it offers banked, and not quietly fall back.
  const Case cases[] = {
      {"vbe2", uint16_t(M32 | 0x4000), true, true},   {"vbe2", M32, true, false},
      {"vbe2-hicolor", uint16_t(M24 | 0x4000), true, true},
      {"vbe2-hicolor", uint16_t(M32 | 0x4000), false, false},  // not offered
      {"vbe2-nolfb", M8, true, false},                {"vbe2-nolfb", uint16_t(M8 | 0x4000), false, false},
      {"vbe12", 0x103, true, false},                  {"vbe12", uint16_t(0x103 | 0x4000), false, false},
      {"vbe12", M8, false, false},
  };
  for (const Case& c : cases) {
    UseAdapter(c.profile);
    RealModeRegisters r = VbeCall(0x4F02, c.bx);
    DisplayMode m = CurrentDisplayMode();
    if (c.accepted) {
      EXPECT_EQ(Ax(r), 0x004F) << c.profile << " " << c.bx;
      EXPECT_EQ(m.Kind, DisplayKind::Vbe);
      // The mask strips the request flags, leaving the mode number alone, while function 4F03h
      // below reports the number with its linear flag.
      EXPECT_EQ(m.Number, c.bx & 0x1FF);
      EXPECT_EQ(m.Linear, c.linear);
      EXPECT_EQ(uint16_t(VbeCall(0x4F03).EBX), c.bx);
    } else {
      EXPECT_NE(Ax(r), 0x004F) << c.profile << " " << c.bx;
      // UseAdapter leaves the machine in text mode, and a refused mode set must not change that.
      EXPECT_EQ(m.Kind, DisplayKind::Text) << c.profile << " " << c.bx;
    }
  }
}

TEST(VbeSetMode, ClearsVideoMemoryUnlessBitFifteenIsGiven) {
  UseAdapter("vbe2");
  // A 32-bit frame of 320 × 200 ends at byte 256000, so byte 300000 is off screen: the clear has
  // to cover more than the visible picture.
  AdapterVideoRam()[300000] = 9;
  VbeCall(0x4F02, uint16_t(M32 | 0x4000 | 0x8000));
  EXPECT_EQ(AdapterVideoRam()[300000], 9);
  VbeCall(0x4F02, uint16_t(M32 | 0x4000));
  EXPECT_EQ(AdapterVideoRam()[300000], 0);
  Window()[5] = 1;
  VbeCall(0x4F02, M8);  // banked: the window shows the cleared bank 0
  EXPECT_EQ(Window()[5], 0);
  // An 8-bit mode set loads the BIOS colours: entry 15 is white.
  EXPECT_EQ(std::vector<uint8_t>(AdapterDac() + 45, AdapterDac() + 48), (std::vector<uint8_t>{63, 63, 63}));
}

namespace {
// Moves window A through the BIOS or through the routine of the protected-mode table.
using WindowMover = void (*)(uint16_t position);
void MoveByBios(uint16_t position) { EXPECT_EQ(Ax(VbeCall(0x4F05, 0, 0, position)), 0x004F); }
// Function 4F0Ah returns a table at ES:DI with its length in CX. The table is copied first, as a
// program would do, and its first word is the offset of the window routine inside it. The routine
// is then called in the copy, so it must work wherever it is placed.
void MoveByPmRoutine(uint16_t position) {
  RealModeRegisters r = VbeCall(0x4F0A);
  ASSERT_EQ(Ax(r), 0x004F);
  ASSERT_GE(uint16_t(r.ECX), 8);
  std::vector<uint8_t> table(RealModeAddress(r.ES, uint16_t(r.EDI)), RealModeAddress(r.ES, uint16_t(r.EDI)) + uint16_t(r.ECX));
  uint16_t entry = Get16(table.data());
  // At least five bytes of code must follow the entry offset, or the call below would start
  // outside the copy.
  ASSERT_LT(entry + 5u, table.size() + 1);
  CallProtectedModeRoutine(table.data() + entry, 0, position);
}
}  // namespace

TEST(VbeBanking, WindowWritesLandAtBankTimesGranularity) {
  // The position counts in units of the granularity and not in whole windows: 17 × 4096 = 69632 on
  // the VBE 1.2 profile, 3 × 65536 = 196608 on the one without a linear buffer.
  struct Case { const char* profile; uint16_t mode; uint32_t granularity; WindowMover move; uint16_t position; };
  const Case cases[] = {
      {"vbe2-nolfb", M32, 65536, MoveByBios, 3},  {"vbe2-nolfb", M32, 65536, MoveByPmRoutine, 3},
      {"vbe12", 0x105, 4096, MoveByBios, 17},     {"vbe2", M8, 65536, MoveByPmRoutine, 2},
  };
  for (const Case& c : cases) {
    UseAdapter(c.profile);
    ASSERT_EQ(Ax(VbeCall(0x4F02, c.mode)), 0x004F);
    Window()[0] = 0x11;  // bank 0
    c.move(c.position);
    Window()[0] = 0x22;
    // The window's last byte is checked too, to show that all 64 KiB move and not only the start.
    Window()[65535] = 0x33;
    c.move(0);  // switching writes the window back and loads bank 0 again
    uint32_t at = c.position * c.granularity;
    EXPECT_EQ(AdapterVideoRam()[0], 0x11) << c.profile;
    EXPECT_EQ(AdapterVideoRam()[at], 0x22) << c.profile;
    EXPECT_EQ(AdapterVideoRam()[at + 65535], 0x33) << c.profile;
    EXPECT_EQ(Window()[0], 0x11) << c.profile;
    // Going back shows that a bank is loaded again from video RAM, and it leaves the window at
    // `at` for the offset check.
    c.move(c.position);
    EXPECT_EQ(Window()[0], 0x22) << c.profile;
    EXPECT_EQ(AdapterWindowOffset(), at) << c.profile;
  }
}

TEST(VbeBanking, RefusedWindowMoves) {
  UseAdapter("vbe2-nolfb");
  EXPECT_EQ(Ax(VbeCall(0x4F05, 0, 0, 1)), 0x034F);  // text mode has no bank window
  VbeCall(0x4F02, M8);
  // Banks 0 to 15 of 64 KiB fill 1 MiB, so 16 is the first one past the end.
  EXPECT_EQ(Ax(VbeCall(0x4F05, 0, 0, 16)), 0x014F);  // past the 1 MiB of video RAM
  EXPECT_EQ(Ax(VbeCall(0x4F05, 1, 0, 1)), 0x014F);   // window B does not exist
  EXPECT_EQ(AdapterWindowOffset(), 0u);
  VbeCall(0x4F05, 0, 0, 5);
  // BH = 1 turns the call into a query, and the window position comes back in DX.
  EXPECT_EQ(uint16_t(VbeCall(0x4F05, 0x0100).EDX), 5);
  UseAdapter("vbe12");
  EXPECT_NE(Ax(VbeCall(0x4F0A)), 0x004F);  // VBE 1.2 has no protected-mode table
}

TEST(VbeMapping, TheLinearFrameBufferMapsOntoVideoRam) {
  UseAdapter("vbe2");
  uintptr_t lfb = MapPhysicalRegion(LinearFrameBufferBase, 320 * 200 * 4 + 1024);
  EXPECT_EQ(lfb, reinterpret_cast<uintptr_t>(AdapterVideoRam()));
  // An address inside the frame buffer maps to the same distance inside video RAM.
  EXPECT_EQ(MapPhysicalRegion(LinearFrameBufferBase + 4096, 4096), lfb + 4096);
  // The buffer is 4 MiB long, so one byte more is refused as a whole and not shortened.
  EXPECT_EQ(MapPhysicalRegion(LinearFrameBufferBase, 4 * 1024 * 1024 + 1), 0u);
  // This range would wrap past 4 GiB: FFFFF000h + 2000h is 1000h in 32 bits, which a plain
  // comparison of its end could let through.
  EXPECT_EQ(MapPhysicalRegion(0xFFFFF000u, 0x2000), 0u);
  EXPECT_EQ(MapPhysicalRegion(0xA0000, 65536), 0u);
  EXPECT_EQ(MapPhysicalRegion(LinearFrameBufferBase, 0), 0u);
  for (const char* profile : {"vbe2-nolfb", "vbe12"}) {
    UseAdapter(profile);
    EXPECT_EQ(MapPhysicalRegion(LinearFrameBufferBase, 65536), 0u) << profile;
  }
}

TEST(VbeDecode, EachDepthAndOrderGivesTheSamePicture) {
  // One pixel of red 255, green 128, blue 8 as each mode stores it.
  struct Case { const char* profile; uint16_t mode; std::vector<uint8_t> pixel; uint32_t rgb; };
  const std::vector<Case> cases = {
      {"vbe2", M32, {8, 128, 255, 0}, 0xFF8008},
      {"vbe2-swapped", M32, {255, 128, 8, 0}, 0xFF8008},
      {"vbe2", M24, {8, 128, 255}, 0xFF8008},
      {"vbe2-swapped", M24, {255, 128, 8}, 0xFF8008},
      // 16 bits: R>>3 = 31, G>>2 = 32, B>>3 = 1: F801h + 0400h; widened 5/6-bit values.
      {"vbe2", M16, {0x01, 0xFC}, 0xFF8208},
      {"vbe2-swapped", M16, {0x1F, 0x0C}, 0xFF8208},
      // 15 bits: R 31, G 16, B 1.
      {"vbe2", M15, {0x01, 0x7E}, 0xFF8408},
      {"vbe2-swapped", M15, {0x1F, 0x06}, 0xFF8408},
  };
  for (const Case& c : cases) {
    UseAdapter(c.profile);
    ASSERT_EQ(Ax(VbeCall(0x4F02, uint16_t(c.mode | 0x4000))), 0x004F);
    auto* lfb = reinterpret_cast<uint8_t*>(MapPhysicalRegion(LinearFrameBufferBase, 320 * 200 * 4));
    ASSERT_NE(lfb, nullptr);
    // A pixel in the last line shows a wrong pitch at once, since the error grows with the line
    // number. In 32 bits this is byte 63682 × 4 = 254728.
    size_t at = (199 * 320 + 2) * c.pixel.size();  // pixel (2, 199)
    std::memcpy(lfb + at, c.pixel.data(), c.pixel.size());
    DecodedPicture p = DecodeDisplay();
    ASSERT_EQ(p.Width, 320);
    ASSERT_EQ(p.Height, 200);
    EXPECT_EQ(PixelAt(p, 2, 199), c.rgb) << c.profile << " " << c.pixel.size();
    // The neighbour to the left must stay black, which catches a decoder that is off by a pixel or
    // by a byte.
    EXPECT_EQ(PixelAt(p, 1, 199), 0u);
  }
}

TEST(VbeDecode, BankedModesShowWhatTheWindowHolds) {
  UseAdapter("vbe2-nolfb");
  ASSERT_EQ(Ax(VbeCall(0x4F02, M32)), 0x004F);
  // Pixel 50000 of a 32-bit frame is byte 200000: bank 3, offset 3392.
  MoveByBios(3);
  const uint8_t blue[4] = {255, 0, 0, 0};
  // 200000 - 196608 = 3392 is the offset in the window. Blue is the lowest byte of a pixel on this
  // profile.
  std::memcpy(Window() + 200000 - 3 * 65536, blue, 4);
  DecodedPicture p = DecodeDisplay();  // the scan-out writes the window back first
  EXPECT_EQ(PixelAt(p, 50000 % 320, 50000 / 320), 0x0000FFu);

  UseAdapter("vbe12");
  ASSERT_EQ(Ax(VbeCall(0x4F02, 0x100)), 0x004F);
  SetDacEntry(7, 63, 63, 0);
  MoveByBios(16);  // 64 KiB in 4 KiB units
  // 65536 = 102 × 640 + 256 gives the line and column at one byte a pixel.
  Window()[0] = 7;  // byte 65536: line 102, column 256 of 640
  p = DecodeDisplay();
  ASSERT_EQ(p.Width, 640);
  ASSERT_EQ(p.Height, 400);
  EXPECT_EQ(PixelAt(p, 256, 102), 0xFFFF00u);
}

TEST(VbeBios, BuffersRunningPastTheFirstMegabyteAreRefused) {
  UseAdapter("vbe2");
  RealModeRegisters r{};
  r.EAX = 0x4F01;
  r.ECX = M32;
  // FFFFh × 16 + FF80h = 10FF70h, beyond the 1 MiB at 100000h, so neither the mode block nor the
  // larger information block may be written there.
  r.ES = 0xFFFF;
  r.EDI = 0xFF80;
  SimulateRealModeInt(0x10, r);
  EXPECT_EQ(uint16_t(r.EAX), 0x014F);
  r.EAX = 0x4F00;
  SimulateRealModeInt(0x10, r);
  EXPECT_EQ(uint16_t(r.EAX), 0x014F);
}
