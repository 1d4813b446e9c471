// gfx/drivers/vga.cpp: the standard VGA: presence test, mode 13h, colour registers, tall pixels, and the "VGA" driver.
#include "gfx/drivers/vga.h"

#include <algorithm>
#include <cstring>

#include "gfx/options.h"
#include "platform/pc/pc.h"

// Drives a standard VGA through BIOS calls and port writes. Start-up probes for the adapter and,
// if it finds one, registers a driver record whose slots point at the routines here. Setting a
// mode fills that record before programming the hardware, and showing a frame copies it straight
// into display memory. The mode setter dereferences the record, so registration must have
// succeeded first.
DriverRecord* VgaDriver = nullptr;

namespace {
constexpr uint16_t DacWriteIndex = 0x3C8;
constexpr uint16_t DacData = 0x3C9;
constexpr uint16_t CrtcIndex = 0x3D4;
constexpr uint16_t CrtcData = 0x3D5;
constexpr uint8_t CrtcMaximumScanLine = 9;
constexpr uint32_t Mode13Bytes = 320 * 200;

void VideoBios(RealModeRegisters& regs) { SimulateRealModeInt(0x10, regs); }
}  // namespace

uint8_t* VgaMemory() { return RealModeAddress(0xA000, 0); }

bool VgaPresent() {
  RealModeRegisters regs{};
  regs.EAX = 0x1A00;
  VideoBios(regs);
  // The cast is signed, so codes 80h to FFh turn negative and fail: FFh reads as -1. BX starts at
  // zero, so a BIOS that leaves it untouched fails too.
  return int8_t(regs.EBX & 0xFF) >= 8;
}

void SetMode13() {
  RealModeRegisters regs{};
  regs.EAX = 0x0013;
  VideoBios(regs);
}

void SetTallPixels(bool on) {
  // The index port selects which register the next data write reaches, so this order is fixed.
  OutPort(CrtcIndex, CrtcMaximumScanLine);
  OutPort(CrtcData, on ? 2 : 0);
}

void LoadDac(const uint8_t* colours) {
  OutPort(DacWriteIndex, 0);
  OutPortString(DacData, colours, 768);
}

void SurfacePaletteToDac(const Surface& surface) {
  uint8_t colours[768] = {};  // a palette block shorter than 256 entries leaves the rest black
  const uint8_t* entry = surface.Palette.Data;
  const uint32_t entries = std::min<uint32_t>(surface.Palette.Size / 4, 256);
  for (uint32_t i = 0; i < entries; ++i, entry += 4) {
    // Red and blue swap places: entry 1 occupies bytes 4 to 6, and byte 6 (red) lands in
    // colours[3], byte 4 (blue) in colours[5].
    colours[3 * i] = entry[2];
    colours[3 * i + 1] = entry[1];
    colours[3 * i + 2] = entry[0];
  }
  LoadDac(colours);
}

void RawPaletteToDac(const MemoryBlock& block) {
  // A shorter block is padded with black, because LoadDac reads 768 bytes regardless.
  if (block.Size >= 768) {
    LoadDac(block.Data);
    return;
  }
  uint8_t colours[768] = {};
  if (block.Size) std::memcpy(colours, block.Data, block.Size);
  LoadDac(colours);
}

void PaletteNotUsed(const Surface& surface) {
  FatalError("[Corvid]: This mode does not use the palette  [" + surface.Name + "]");
}

int32_t VgaSetMode(int32_t width, int32_t height, int32_t depth, bool really) {
  if (width != 320 || (height != 200 && height != 135) || depth != 8) return -1;
  DriverRecord& d = *VgaDriver;
  TakeMode(d, 320, height, 8, VgaMemory());
  d.Show = VgaShow;
  d.SetPalette = SurfacePaletteToDac;
  // With really false the record describes the mode but the hardware is left alone. Tall pixels
  // come after the mode set, which reprograms the CRT controller.
  if (really) {
    SetMode13();
    if (height == 135) SetTallPixels(true);
  }
  SyncDisplayState();
  return 0;
}

void VgaShow(const Surface& surface) {
  // The 135-line variant's frame is smaller than 64000 bytes: only what the surface holds goes.
  const uint32_t bytes = std::min(Mode13Bytes, surface.Pixels.Size) & ~3u;
  if (bytes) std::memcpy(VgaMemory(), surface.Pixels.Data, bytes);
}

namespace {
void RegisterVga() {
  if (!VgaPresent()) {
    UnitBanner("  VGA Not found", 2);
    return;
  }
  VgaDriver = NewDriverRecord();
  VgaDriver->Name = "VGA";
  VgaDriver->SetMode = VgaSetMode;
  VgaDriver->SetPalette = SurfacePaletteToDac;
  VgaDriver->SetRawPalette = RawPaletteToDac;
  VgaDriver->Priority = 500;
  RegisterDriver(VgaDriver);
  UnitBanner("  VGA Detected", 2);
}
}  // namespace

void VgaHardwareStartup() {
  UnitBanner("VGA Hardware unit used", 2);
  // Stays null when no VGA is found.
  VgaDriver = nullptr;
  RegisterVga();
}
