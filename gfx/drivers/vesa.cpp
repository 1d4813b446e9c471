// gfx/drivers/vesa.cpp: the "VESA20" and "VESA12" drivers, their show routines (linear copy and conversions, banked copy) and the VESA support unit.
#include "gfx/drivers/vesa.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "gfx/drivers/vbe.h"
#include "gfx/drivers/vga.h"
#include "gfx/options.h"

static_assert(std::endian::native == std::endian::little, "frames and screens are little-endian");

DriverRecord* Vesa20Driver = nullptr;
DriverRecord* Vesa12Driver = nullptr;
uint32_t BankStep = 1;

namespace {
constexpr uint32_t WindowBytes = 65536;

// 32-bit words of the frame that are shown: never more than the surface holds.
uint32_t FrameWordsToShow(const Surface& surface) { return std::min(FrameWords, surface.Pixels.Size / 4); }

uint32_t LoadPixel(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// One pass from the 32-bit frame into the screen: Put writes the Bytes of one screen pixel.
template <uint32_t Bytes, void (*Put)(uint8_t* dst, uint32_t pixel)>
void ConvertFrame(const Surface& surface) {
  if (!FrameBuffer) return;
  const uint8_t* src = surface.Pixels.Data;
  uint8_t* dst = FrameBuffer;
  const uint32_t n = FrameWordsToShow(surface);
  for (uint32_t i = 0; i < n; ++i, src += 4, dst += Bytes) Put(dst, LoadPixel(src));
}

template <uint32_t (*Pack)(uint32_t)>
void Put16(uint8_t* dst, uint32_t p) {
  const uint16_t v = uint16_t(Pack(p));
  std::memcpy(dst, &v, 2);
}

// 24 bits: the colour of the first screen byte sits at bit First of the frame pixel, the third's
// at bit 16 - First.
template <int First>
void Put24(uint8_t* dst, uint32_t p) {
  dst[0] = uint8_t(p >> First);
  dst[1] = uint8_t(p >> 8);
  dst[2] = uint8_t(p >> (16 - First));
}

void PutXbgr8888(uint8_t* dst, uint32_t p) {
  const uint32_t v = ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
  std::memcpy(dst, &v, 4);
}

uint32_t PackRgb565(uint32_t p) { return ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F); }
uint32_t PackBgr565(uint32_t p) { return ((p << 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 19) & 0x001F); }
uint32_t PackXrgb1555(uint32_t p) { return ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F); }
uint32_t PackXbgr1555(uint32_t p) { return ((p << 7) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 19) & 0x001F); }

// FrameSize bytes through the window: whole 64 KiB positions, then the rest at the next one.
void BankedCopy(const Surface& surface, void (*setWindow)(uint16_t)) {
  const uint8_t* src = surface.Pixels.Data;
  uint8_t* window = VgaMemory();
  uint32_t remaining = std::min(FrameSize, surface.Pixels.Size);
  uint32_t position = 0;
  for (uint32_t blocks = remaining / WindowBytes; blocks; --blocks) {
    setWindow(uint16_t(position));
    std::memcpy(window, src, WindowBytes);
    src += WindowBytes;
    position += BankStep;
    remaining -= WindowBytes;
  }
  if (remaining) {
    setWindow(uint16_t(position));
    std::memcpy(window, src, remaining);
  }
}

// The window positions per 64 KiB of the mode in ModeInfo; a granularity of 0 counts as 64 KiB.
void TakeBankStep() {
  const uint32_t granularity = ModeInfo.Granularity ? ModeInfo.Granularity : 64;
  BankStep = 64 / granularity;
}

ShowRoutine BankedShow() { return PmInterface ? BankedCopyPm : BankedCopyBios; }
}  // namespace

void LinearCopy(const Surface& surface) {
  if (!FrameBuffer) return;
  const uint32_t bytes = FrameWordsToShow(surface) * 4;
  if (bytes) std::memcpy(FrameBuffer, surface.Pixels.Data, bytes);
}

void LinearConvertXrgb8888ToXbgr8888(const Surface& surface) { ConvertFrame<4, PutXbgr8888>(surface); }
void LinearConvertXrgb8888ToRgb888(const Surface& surface) { ConvertFrame<3, Put24<0>>(surface); }
void LinearConvertXrgb8888ToBgr888(const Surface& surface) { ConvertFrame<3, Put24<16>>(surface); }
void LinearConvertXrgb8888ToRgb565(const Surface& surface) { ConvertFrame<2, Put16<PackRgb565>>(surface); }
void LinearConvertXrgb8888ToBgr565(const Surface& surface) { ConvertFrame<2, Put16<PackBgr565>>(surface); }
void LinearConvertXrgb8888ToXrgb1555(const Surface& surface) { ConvertFrame<2, Put16<PackXrgb1555>>(surface); }
void LinearConvertXrgb8888ToXbgr1555(const Surface& surface) { ConvertFrame<2, Put16<PackXbgr1555>>(surface); }

ShowRoutine LinearConvert(int32_t depth, bool swapped) {
  switch (depth) {
    case 32: return swapped ? LinearConvertXrgb8888ToXbgr8888 : nullptr;
    case 24: return swapped ? LinearConvertXrgb8888ToBgr888 : LinearConvertXrgb8888ToRgb888;
    case 16: return swapped ? LinearConvertXrgb8888ToBgr565 : LinearConvertXrgb8888ToRgb565;
    case 15: return swapped ? LinearConvertXrgb8888ToXbgr1555 : LinearConvertXrgb8888ToXrgb1555;
    default: return nullptr;
  }
}

void BankedCopyPm(const Surface& surface) { BankedCopy(surface, SetWindow); }
void BankedCopyBios(const Surface& surface) { BankedCopy(surface, SetWindowBios); }

int32_t Vesa20SetMode(int32_t width, int32_t height, int32_t depth, bool really) {
  // The frames are 8-bit indices or 32-bit colours; no screen format takes any other.
  if (depth != 8 && depth != 32) return -1;
  int32_t bits = depth;
  if (depth == 32 && ScreenDepthWish != 0 && ScreenDepthWish != 32) {
    if (ScreenDepthWish == 8) return -1;  // 32-bit frames are never put on an 8-bit screen
    bits = int32_t(ScreenDepthWish);
  }
  int32_t mode = FindMode(width, height, bits, false);
  while (mode == -1 && bits > 15) {
    bits = bits == 32 ? 24 : bits == 24 ? 16 : bits == 16 ? 15 : 0;
    if (bits == 0) return -1;
    mode = FindMode(width, height, bits, false);
  }
  // A wished depth with no mode at or below it still takes a mode of the frames' own 32 bits
  // before the fake true-colour drivers get their turn.
  if (mode == -1 && bits != depth) {
    bits = depth;
    mode = FindMode(width, height, bits, false);
  }
  if (mode == -1) return -1;
  GetModeInfo(uint16_t(mode));
  if (!(ModeInfo.Attributes & ModeSupported)) return -1;

  DriverRecord& d = *Vesa20Driver;
  const bool linear = ModeInfo.Attributes & ModeLinear;
  // A linear mode's frame buffer is given when the mode is really set (below); a test keeps it.
  TakeMode(d, width, height, bits, linear ? d.FrameBuffer : nullptr);
  if (linear) {
    const bool swapped = ModeInfo.RedFieldPosition == 0;
    d.Show = (bits == 8 || (bits == 32 && !swapped)) ? LinearCopy : LinearConvert(bits, swapped);
    if (!d.Show) FatalError("[VESA 2.0, LFB]: Depth not supported (" + std::to_string(bits) + "bpp)");
  } else {
    if (bits != 32 && bits != 8) {
      FatalError("[VESA 2.0, Banked]: Depth not supported (only 8 and 32, not " + std::to_string(bits) + "bpp)");
    }
    d.Show = BankedShow();
    TakeBankStep();
  }
  if (bits == 8) {
    d.SetPalette = SurfacePaletteToDac;
    d.SetRawPalette = RawPaletteToDac;
  } else {
    d.SetPalette = PaletteNotUsed;
  }
  if (really) {
    SetVbeMode(uint16_t(mode), linear);
    if (linear) {
      d.Direct = true;
      d.FrameBuffer = LinearFrameBuffer;
    }
  }
  SyncDisplayState();
  return 0;
}

int32_t Vesa12SetMode(int32_t width, int32_t height, int32_t depth, bool really) {
  struct FixedMode {
    int32_t Width, Height, Depth;
    uint16_t Mode;
  };
  static constexpr FixedMode modes[] = {
      {640, 400, 8, 0x100}, {640, 480, 8, 0x101}, {800, 600, 8, 0x103}, {1024, 768, 8, 0x105}};
  const FixedMode* m = std::find_if(std::begin(modes), std::end(modes), [&](const FixedMode& f) {
    return f.Width == width && f.Height == height && f.Depth == depth;
  });
  if (m == std::end(modes)) return -1;
  GetModeInfo(m->Mode);
  if (!(ModeInfo.Attributes & ModeSupported)) return -1;

  DriverRecord& d = *Vesa12Driver;
  TakeMode(d, width, height, depth, nullptr);
  d.Show = BankedShow();
  TakeBankStep();
  d.SetPalette = SurfacePaletteToDac;
  d.SetRawPalette = RawPaletteToDac;
  if (really) SetVbeMode(m->Mode, false);
  SyncDisplayState();
  return 0;
}

namespace {
DriverRecord* RegisterVesa(const char* name, int32_t (*setMode)(int32_t, int32_t, int32_t, bool), uint32_t priority) {
  DriverRecord* d = NewDriverRecord();
  d->Name = name;
  d->SetMode = setMode;
  d->Priority = priority;
  RegisterDriver(d);
  return d;
}
}  // namespace

void VesaSupportStartup() {
  UnitBanner("VESA-support unit used", 2);
  Vesa20Driver = Vesa12Driver = nullptr;
  const uint16_t version = VbeDetect();
  if (version == 0) {
    UnitBanner("  VESA/SVGA Not found", 2);
    return;
  }
  if (version >= 0x0200) {
    Vesa20Driver = RegisterVesa("VESA20", Vesa20SetMode, 750);
    UnitBanner("  VESA 2.0 available", 2);
  } else {
    UnitBanner("  VESA 2.0 Not found", 2);
  }
  if (version >= 0x0102) {
    Vesa12Driver = RegisterVesa("VESA12", Vesa12SetMode, 250);
    UnitBanner("  VESA 1.2 available", 2);
  } else {
    UnitBanner("  VESA versions lower than 1.2 is not supported", 2);
  }
  UnitBanner("  Driver:  VESA " + VbeVersionText() + ", " + std::to_string(uint32_t(VbeInfo.TotalMemory) * 64) + "kb", 2);
  UnitBanner("  OEM:     " + RealModeText(VbeInfo.OemString), 2);
}
