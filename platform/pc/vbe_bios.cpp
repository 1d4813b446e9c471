// platform/pc/vbe_bios.cpp: the VBE BIOS of the emulated adapter: controller and mode information, mode set, bank window, protected-mode table, LFB mapping.
#include "platform/pc/vbe_bios.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/pc/adapter_state.h"
#include "platform/pc/pc.h"

namespace {
constexpr uint16_t VbeOk = 0x004F;
constexpr uint16_t VbeFailed = 0x014F;
constexpr uint16_t VbeInvalidInMode = 0x034F;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, uint16_t(v));
  Put16(p + 2, uint16_t(v >> 16));
}
// A real-mode far pointer: offset, then segment.
void PutFar(uint8_t* p, uint16_t segment, uint16_t offset) {
  Put16(p, offset);
  Put16(p + 2, segment);
}
void PutString(uint16_t offset, const std::string& text) {
  std::memcpy(RealModeAddress(VideoBiosSegment, offset), text.c_str(), text.size() + 1);
}

void SetAx(RealModeRegisters& r, uint16_t ax) { r.EAX = (r.EAX & 0xFFFF0000u) | ax; }

// The caller's buffer at ES:DI, or null when it would run past the first megabyte.
uint8_t* CallerBuffer(const RealModeRegisters& r, uint32_t bytes) {
  uint32_t linear = uint32_t(r.ES) * 16 + uint16_t(r.EDI);
  if (linear + bytes > ConventionalBytes) return nullptr;
  return ConventionalMemory() + linear;
}

int BytesPerPixel(const VbeModeSpec& m) { return (m.Bits + 7) / 8; }

const VbeModeSpec* FindMode(uint16_t number) {
  for (const VbeModeSpec& m : Adapter().Profile->Modes) {
    if (m.Number == number) return &m;
  }
  return nullptr;
}

bool HasLinearModes() {
  for (const VbeModeSpec& m : Adapter().Profile->Modes) {
    if (m.Linear) return true;
  }
  return false;
}

// 4F00h: the controller information block.
void ControllerInfo(RealModeRegisters& r) {
  const AdapterProfile& p = *Adapter().Profile;
  uint8_t* block = CallerBuffer(r, VbeInfoBytes);
  if (!block) {
    SetAx(r, VbeFailed);
    return;
  }
  bool extended = std::memcmp(block, "VBE2", 4) == 0 && p.VbeVersion >= 0x0200;
  std::memset(block, 0, extended ? 512 : 256);
  std::memcpy(block, "VESA", 4);
  Put16(block + 4, p.VbeVersion);
  PutFar(block + 6, VideoBiosSegment, VbeOemStringOffset);
  Put32(block + 10, 0);  // capabilities: a fixed 6-bit DAC
  PutFar(block + 14, VideoBiosSegment, VbeModeListOffset);
  Put16(block + 18, uint16_t(p.VideoRamBytes / 65536));
  if (extended) {
    Put16(block + 20, 0x0100);  // OEM software revision 1.0
    PutFar(block + 22, VideoBiosSegment, VbeVendorOffset);
    PutFar(block + 26, VideoBiosSegment, VbeProductOffset);
    PutFar(block + 30, VideoBiosSegment, VbeRevisionOffset);
  }
  SetAx(r, VbeOk);
}

// 4F01h: the mode information block.
void ModeInfo(RealModeRegisters& r) {
  const AdapterProfile& p = *Adapter().Profile;
  const VbeModeSpec* m = FindMode(uint16_t(r.ECX) & 0x01FF);
  uint8_t* block = CallerBuffer(r, VbeModeInfoBytes);
  if (!m || !block) {
    SetAx(r, VbeFailed);
    return;
  }
  std::memset(block, 0, VbeModeInfoBytes);
  int pitch = m->Width * BytesPerPixel(*m);
  // Supported, extended information, colour, graphics; bit 7 a linear frame buffer.
  Put16(block + 0, uint16_t(0x001B | (m->Linear ? 0x0080 : 0)));
  block[2] = 0x07;  // window A exists, is readable and writable
  block[3] = 0x00;  // no window B
  Put16(block + 4, p.GranularityKb);
  Put16(block + 6, 64);
  Put16(block + 8, 0xA000);
  Put16(block + 16, uint16_t(pitch));
  Put16(block + 18, m->Width);
  Put16(block + 20, m->Height);
  block[22] = 8;
  block[23] = 16;
  block[24] = 1;
  block[25] = m->Bits;
  block[26] = 1;
  block[27] = m->Bits == 8 ? 4 : 6;  // packed pixel or direct colour
  uint32_t page = uint32_t(pitch) * m->Height;
  uint32_t pages = page ? p.VideoRamBytes / page : 0;
  block[29] = uint8_t(pages > 256 ? 255 : pages == 0 ? 0 : pages - 1);
  block[30] = 1;
  if (m->Bits > 8) {
    // Mask sizes and field positions of red, green, blue and the reserved bits.
    struct Fields { uint8_t r, rp, g, gp, b, bp, x, xp; };
    Fields f = m->Bits == 15 ? Fields{5, 10, 5, 5, 5, 0, 1, 15}
               : m->Bits == 16 ? Fields{5, 11, 6, 5, 5, 0, 0, 0}
               : m->Bits == 24 ? Fields{8, 16, 8, 8, 8, 0, 0, 0}
                               : Fields{8, 16, 8, 8, 8, 0, 8, 24};
    if (p.Swapped) std::swap(f.rp, f.bp);  // red at bit 0, blue on top
    const uint8_t bytes[8] = {f.r, f.rp, f.g, f.gp, f.b, f.bp, f.x, f.xp};
    std::memcpy(block + 31, bytes, 8);
  }
  Put32(block + 40, m->Linear ? LinearFrameBufferBase : 0);
  SetAx(r, VbeOk);
}

// 4F02h: sets a VBE mode (bit 14 the linear frame buffer, bit 15 keeps video memory), or a BIOS
// mode below 100h.
void SetMode(RealModeRegisters& r) {
  AdapterState& a = Adapter();
  uint16_t bx = uint16_t(r.EBX);
  uint16_t number = bx & 0x01FF;
  bool linear = bx & 0x4000;
  bool clear = !(bx & 0x8000);
  if (number < 0x100) {
    SetAx(r, SetBiosMode(uint8_t(number | (clear ? 0 : 0x80))) ? VbeOk : VbeFailed);
    return;
  }
  const VbeModeSpec* m = FindMode(number);
  if (!m || (linear && !m->Linear)) {
    SetAx(r, VbeFailed);
    return;
  }
  DisplayMode mode;
  mode.Kind = DisplayKind::Vbe;
  mode.Number = number;
  mode.Width = m->Width;
  mode.Height = m->Height;
  mode.Bits = m->Bits;
  mode.Pitch = m->Width * BytesPerPixel(*m);
  mode.Linear = linear;
  mode.Swapped = a.Profile->Swapped && m->Bits > 8;
  if (clear) std::memset(a.VideoRam.data(), 0, a.VideoRam.size());
  if (m->Bits == 8) LoadDefaultPalette(a.Dac);
  LoadWindow(0);  // the window belongs to the new mode: nothing of the old one is written back
  ChangeMode(mode, m);
  SetAx(r, VbeOk);
}

// Sets window A to a position in granularity units (4F05h BH = 0 and the protected-mode routine).
uint16_t SetWindow(uint8_t window, uint16_t position) {
  if (!WindowInUse()) return VbeInvalidInMode;
  if (window != 0) return VbeFailed;  // there is no window B
  uint32_t offset = uint32_t(position) * Adapter().Profile->GranularityKb * 1024;
  return MoveWindow(offset) ? VbeOk : VbeFailed;
}

void WindowControl(RealModeRegisters& r) {
  uint8_t bh = uint8_t(r.EBX >> 8), bl = uint8_t(r.EBX);
  if (bh == 0) {
    SetAx(r, SetWindow(bl, uint16_t(r.EDX)));
  } else if (bh == 1 && bl == 0 && WindowInUse()) {
    r.EDX = (r.EDX & 0xFFFF0000u) | uint16_t(Adapter().WindowOffset / (Adapter().Profile->GranularityKb * 1024u));
    SetAx(r, VbeOk);
  } else {
    SetAx(r, VbeFailed);
  }
}

void PmSetWindow(uint16_t bx, uint16_t dx) {
  if ((bx >> 8) == 0) SetWindow(uint8_t(bx), dx);
}

// Service 0800h: the linear frame buffer's physical range maps onto video RAM; nothing else does.
uintptr_t MapLinearFrameBuffer(uint32_t physical, uint32_t size) {
  AdapterState& a = Adapter();
  if (!a.Profile || !HasLinearModes() || size == 0 || physical < LinearFrameBufferBase) return 0;
  uint64_t offset = uint64_t(physical) - LinearFrameBufferBase;
  if (offset + size > a.VideoRam.size()) return 0;
  return reinterpret_cast<uintptr_t>(a.VideoRam.data() + offset);
}

// The ROM contents: strings, the mode list, the protected-mode table and its code entries.
void WriteRom() {
  const AdapterProfile& p = *Adapter().Profile;
  PutString(VbeOemStringOffset, "Corvid virtual display adapter");
  PutString(VbeVendorOffset, "Corvid");
  PutString(VbeProductOffset, std::string("Virtual PC display (") + p.Name + ")");
  PutString(VbeRevisionOffset, "1.0");
  uint8_t* list = RealModeAddress(VideoBiosSegment, VbeModeListOffset);
  for (const VbeModeSpec& m : p.Modes) {
    Put16(list, m.Number);
    list += 2;
  }
  Put16(list, 0xFFFF);
  // Table: offsets of set window, set display start, set palette and the port/memory list,
  // then each entry's code (the routine signature and its number), then the empty lists.
  uint8_t* table = RealModeAddress(VideoBiosSegment, VbePmTableOffset);
  const uint8_t routines[3] = {PmRoutineSetWindow, PmRoutineDisplayStart, PmRoutinePalette};
  uint16_t at = 8;
  for (int i = 0; i < 3; ++i, at += 5) {
    Put16(table + 2 * i, at);
    std::memcpy(table + at, RoutineSignature, 4);
    table[at + 4] = routines[i];
  }
  Put16(table + 6, at);
  Put16(table + at, 0xFFFF);      // no I/O ports
  Put16(table + at + 2, 0xFFFF);  // no memory areas
}
constexpr uint16_t PmTableBytes = 8 + 3 * 5 + 4;
}  // namespace

void VbeService(RealModeRegisters& r) {
  const AdapterProfile& p = *Adapter().Profile;
  if (p.VbeVersion == 0) return;  // no VBE BIOS: AX comes back unchanged
  switch (uint8_t(r.EAX)) {
    case 0x00: ControllerInfo(r); break;
    case 0x01: ModeInfo(r); break;
    case 0x02: SetMode(r); break;
    case 0x03: {
      const DisplayMode& m = Adapter().Mode;
      r.EBX = (r.EBX & 0xFFFF0000u) | uint16_t(m.Number | (m.Linear ? 0x4000 : 0));
      SetAx(r, VbeOk);
      break;
    }
    case 0x05: WindowControl(r); break;
    case 0x0A:
      if (p.VbeVersion < 0x0200) return;  // a VBE 1.2 BIOS does not know the function
      if (uint8_t(r.EBX) != 0) {
        SetAx(r, VbeFailed);
        break;
      }
      r.ES = VideoBiosSegment;
      r.EDI = (r.EDI & 0xFFFF0000u) | VbePmTableOffset;
      r.ECX = (r.ECX & 0xFFFF0000u) | PmTableBytes;
      SetAx(r, VbeOk);
      break;
    default: SetAx(r, VbeFailed); break;
  }
}

void RegisterVbeBios() {
  InstallProtectedModeRoutine(PmRoutineSetWindow, PmSetWindow);
  InstallPhysicalMapper(MapLinearFrameBuffer);
}

void ResetVbeBios() {
  if (Adapter().Profile->VbeVersion != 0) WriteRom();
}
