// gfx/drivers/vbe.cpp: the VBE support unit: detection, mode information, mode set, the mapped linear frame buffer and the bank window.
#include "gfx/drivers/vbe.h"

#include <cstring>
#include <string>

#include "gfx/block.h"
#include "gfx/core.h"
#include "gfx/options.h"

const TransferBufferRef TransferBuffer{TransferSegment, TransferBufferAddress()};
VbeInfoBlock VbeInfo;
std::vector<uint16_t> VbeModeList;
ModeInfoBlock ModeInfo;
uint8_t* PmInterface = nullptr;
uint8_t* LinearFrameBuffer = nullptr;

namespace {
constexpr uint16_t VbeOk = 0x004F;
constexpr uint32_t TransferClearBytes = 2048;
MemoryBlock pmInterfaceCopy;  // owns the table PmInterface points at

uint16_t Ax(const RealModeRegisters& regs) { return uint16_t(regs.EAX); }

// A real-mode far pointer as stored in the BIOS blocks: offset in the low word, segment high.
uint16_t PointerSegment(uint32_t p) { return uint16_t(p >> 16); }
uint16_t PointerOffset(uint32_t p) { return uint16_t(p); }

// A BIOS call that passes the transfer buffer: cleared registers and buffer, ES:DI at its start.
RealModeRegisters TransferCall(uint32_t eax) {
  RealModeRegisters regs{};
  regs.EAX = eax;
  regs.ES = TransferBuffer.Segment;
  regs.EDI = 0;
  std::memset(TransferBuffer.Address, 0, TransferClearBytes);
  return regs;
}
}  // namespace

std::string RealModeText(uint32_t pointer) {
  std::string text;
  const uint16_t segment = PointerSegment(pointer);
  for (uint32_t offset = PointerOffset(pointer); offset <= 0xFFFF && text.size() < 255; ++offset) {
    const char ch = char(*RealModeAddress(segment, uint16_t(offset)));
    if (ch == 0) break;
    text += ch;
  }
  return text;
}

std::string VbeVersionText() {
  return std::to_string(VbeInfo.Version >> 8) + "." + std::to_string(VbeInfo.Version & 0xFF);
}

void RealModeInt(RealModeRegisters& regs, uint8_t number) { SimulateRealModeInt(number, regs); }

uint16_t VbeDetect() {
  RealModeRegisters regs = TransferCall(0x4F00);
  std::memcpy(TransferBuffer.Address, "VBE2", 4);
  RealModeInt(regs, 0x10);
  std::memcpy(&VbeInfo, TransferBuffer.Address, sizeof VbeInfo);
  VbeModeList.clear();
  if (Ax(regs) != VbeOk || std::memcmp(VbeInfo.Signature, "VESA", 4) != 0) return 0;
  // The list may lie in the transfer buffer, which the next call overwrites: copy it now. It
  // ends at FFFFh, or at the end of its segment when the BIOS forgot the end mark.
  const uint16_t segment = PointerSegment(VbeInfo.ModeList);
  for (uint32_t offset = PointerOffset(VbeInfo.ModeList); offset + 1 <= 0xFFFF; offset += 2) {
    const uint8_t* p = RealModeAddress(segment, uint16_t(offset));
    const uint16_t mode = uint16_t(p[0] | p[1] << 8);
    if (mode == 0xFFFF) break;
    VbeModeList.push_back(mode);
  }
  return VbeInfo.Version;
}

void GetModeInfo(uint16_t mode) {
  RealModeRegisters regs = TransferCall(0x4F01);
  regs.ECX = mode;
  RealModeInt(regs, 0x10);
  std::memcpy(&ModeInfo, TransferBuffer.Address, sizeof ModeInfo);
}

int32_t FindMode(int32_t width, int32_t height, int32_t bits, bool linear) {
  for (uint16_t mode : VbeModeList) {
    GetModeInfo(mode);
    if (linear && ModeInfo.PhysicalBase == 0) continue;
    if (ModeInfo.XResolution == width && ModeInfo.YResolution == height && ModeInfo.BitsPerPixel == bits) {
      return mode;
    }
  }
  return -1;
}

void MapLinearFrameBuffer() {
  if (ModeInfo.PhysicalBase == 0) FatalError("[VESA]: LFB NOT supported");
  const uint32_t physical = ModeInfo.PhysicalBase;
  // A 15-bit pixel takes two bytes: the size counts whole bytes per pixel.
  const uint32_t size =
      uint32_t(ModeInfo.XResolution) * ModeInfo.YResolution * ((ModeInfo.BitsPerPixel + 7u) / 8) + 1024;
  const uintptr_t linear = MapPhysicalRegion(physical, size);
  LinearFrameBuffer = linear ? reinterpret_cast<uint8_t*>(linear - ProgramBaseAddress()) : nullptr;
  if (!LinearFrameBuffer) FatalError("[VESA]: Error mapping LFB (stupid DPMI-server)");
  UnitBanner("LFB located at " + std::to_string(physical / 1048576) + "Mb", 1);
}

void FetchPmInterface() {
  FreeBlock(pmInterfaceCopy);
  PmInterface = nullptr;
  RealModeRegisters regs{};
  regs.EAX = 0x4F0A;
  regs.EBX = 0;
  RealModeInt(regs, 0x10);
  if (Ax(regs) != VbeOk) return;
  const uint16_t size = uint16_t(regs.ECX);
  if (size < 2) return;  // not even the routine's offset
  pmInterfaceCopy = AllocateBlock(size);
  for (uint32_t i = 0; i < size; ++i) {  // byte by byte: the offset wraps inside its segment
    pmInterfaceCopy.Data[i] = *RealModeAddress(regs.ES, uint16_t(regs.EDI + i));
  }
  // The set-window routine's entry must lie inside the table, else the BIOS call serves.
  const uint32_t routine = uint32_t(pmInterfaceCopy.Data[0] | pmInterfaceCopy.Data[1] << 8);
  if (routine + sizeof RoutineSignature + 1 > size) {
    FreeBlock(pmInterfaceCopy);
    return;
  }
  PmInterface = pmInterfaceCopy.Data;
}

void SetVbeMode(uint16_t mode, bool linear) {
  GetModeInfo(mode);
  const std::string desc = std::to_string(ModeInfo.XResolution) + "x" + std::to_string(ModeInfo.YResolution) + "x" +
                           std::to_string(ModeInfo.BitsPerPixel);
  if (!(ModeInfo.Attributes & ModeSupported)) FatalError("[VESA]: Mode not found (" + desc + "bpp)");
  if (linear) MapLinearFrameBuffer();
  RealModeRegisters regs{};
  regs.EAX = 0x4F02;
  regs.EBX = mode | (linear ? 0x4000 : 0);
  RealModeInt(regs, 0x10);
  if (Ax(regs) != VbeOk) FatalError("[VESA]: Error initializing mode (" + desc + "bpp)");
  FetchPmInterface();
  UnitBanner("[VESA " + VbeVersionText() + "] " + desc + " LFB: " + (linear ? "Yes" : "No") +
                 " PM-Int: " + (PmInterface ? "Yes" : "No"),
             1);
}

void SetWindowBios(uint16_t window) {
  RealModeRegisters regs{};
  regs.EAX = 0x4F05;
  regs.EBX = 0;
  regs.EDX = window;
  ProtectedModeInt(0x10, regs);
}

void SetWindow(uint16_t window) {
  if (!PmInterface) {
    SetWindowBios(window);
    return;
  }
  const uint16_t offset = uint16_t(PmInterface[0] | PmInterface[1] << 8);
  CallProtectedModeRoutine(PmInterface + offset, 0, window);
}

void VbeUnitStartup() {
  UnitBanner("DXVBE unit used", 2);
  FreeBlock(pmInterfaceCopy);
  PmInterface = nullptr;
}
