// platform/pc/video.cpp: the VGA of the emulated adapter: BIOS video modes 03h and 13h, the display combination code, the DAC and CRTC ports.
#include <cmath>
#include <cstring>

#include "platform/pc/adapter_state.h"
#include "platform/host.h"
#include "platform/pc/output.h"
#include "platform/pc/pc.h"

namespace {
uint8_t Low(uint32_t r) { return uint8_t(r); }
uint8_t High(uint32_t r) { return uint8_t(r >> 8); }
void SetLow(uint32_t& r, uint8_t v) { r = (r & ~0xFFu) | v; }
}  // namespace

// The colour registers that the BIOS loads when it sets a 256-colour mode: 16 text colours, a
// grey ramp, then 24 hues at falling brightness.
void LoadDefaultPalette(uint8_t* dac) {
  for (int i = 0; i < 16; ++i) {
    int bright = (i & 8) ? 21 : 0;
    dac[3 * i + 0] = uint8_t(((i & 4) ? 42 : 0) + bright);
    dac[3 * i + 1] = uint8_t(((i & 2) ? 42 : 0) + bright);
    dac[3 * i + 2] = uint8_t(((i & 1) ? 42 : 0) + bright);
  }
  dac[3 * 6 + 1] = 21;  // colour 6 is brown
  for (int i = 0; i < 16; ++i) dac[3 * (16 + i)] = dac[3 * (16 + i) + 1] = dac[3 * (16 + i) + 2] = uint8_t(i * 63 / 15);
  for (int i = 32; i < 256; ++i) {
    int k = i - 32, hue = k % 24, level = k / 24;  // 24 hues, up to 10 brightness steps
    double h = hue / 4.0, v = 63.0 * (10 - level) / 10.0;
    double x = v * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
    double rgb[6][3] = {{v, x, 0}, {x, v, 0}, {0, v, x}, {0, x, v}, {x, 0, v}, {v, 0, x}};
    for (int c = 0; c < 3; ++c) dac[3 * i + c] = uint8_t(std::lround(rgb[int(h) % 6][c]));
  }
}

// Function 00h: the BIOS modes this adapter knows; others are ignored. Bit 7 of the mode keeps
// display memory.
bool SetBiosMode(uint8_t request) {
  AdapterState& a = Adapter();
  uint8_t mode = request & 0x7F;
  bool clear = !(request & 0x80);
  DisplayMode m;
  if (mode == 0x03) {
    m.Kind = DisplayKind::Text;
    m.Number = 0x03;
    a.Crtc[9] = 0x0F;
    EndPartialLine();  // the terminal is the screen again
  } else if (mode == 0x13 && a.Profile->Vga) {
    m.Kind = DisplayKind::Vga256;
    m.Number = 0x13;
    m.Width = 320;
    m.Height = 200;
    m.Bits = 8;
    m.Pitch = 320;
    a.Crtc[9] = 0x01;  // each pixel line two scan lines high: 200 lines
    LoadDefaultPalette(a.Dac);
    if (clear) std::memset(ConventionalMemory() + VgaWindowAddress, 0, VgaWindowBytes);
  } else {
    return false;
  }
  a.WindowOffset = 0;
  ChangeMode(m, nullptr);
  return true;
}

namespace {

void Int10(RealModeRegisters& r) {
  AdapterState& a = Adapter();
  switch (High(r.EAX)) {
    case 0x00:
      SetBiosMode(Low(r.EAX));
      break;
    case 0x0F:  // current mode: AL mode, AH columns, BH page
      r.EAX = (r.EAX & 0xFFFF0000u) | (a.Mode.Kind == DisplayKind::Vga256 ? 0x2813u : 0x5003u);
      r.EBX &= ~0xFF00u;
      break;
    case 0x1A:  // display combination code: BL active display 08h (VGA, colour), BH none
      if (Low(r.EAX) == 0x00 && a.Profile->Vga) {
        SetLow(r.EAX, 0x1A);
        r.EBX = (r.EBX & 0xFFFF0000u) | 0x0008u;
      }
      break;
    case 0x4F:
      VbeService(r);
      break;
    default:
      break;
  }
}

// The DAC: 3C8h write index, 3C7h read index, 3C9h data (red, green, blue, then the next entry).
void DacWrite(uint16_t port, uint8_t value) {
  AdapterState& a = Adapter();
  if (!a.Profile->Vga) return;
  if (port == 0x3C8) {
    a.DacWriteIndex = value;
    a.DacWriteComponent = 0;
  } else if (port == 0x3C7) {
    a.DacReadIndex = value;
    a.DacReadComponent = 0;
  } else {
    a.Dac[3 * a.DacWriteIndex + a.DacWriteComponent] = value & 0x3F;
    if (++a.DacWriteComponent == 3) {
      a.DacWriteComponent = 0;
      ++a.DacWriteIndex;  // wraps from 255 to 0
    }
  }
}

uint8_t DacRead(uint16_t port) {
  AdapterState& a = Adapter();
  if (!a.Profile->Vga) return 0xFF;
  if (port == 0x3C8) return a.DacWriteIndex;
  if (port != 0x3C9) return 0xFF;
  uint8_t v = a.Dac[3 * a.DacReadIndex + a.DacReadComponent];
  if (++a.DacReadComponent == 3) {
    a.DacReadComponent = 0;
    ++a.DacReadIndex;
  }
  return v;
}

// The CRT controller: 3D4h index, 3D5h data.
void CrtcWrite(uint16_t port, uint8_t value) {
  AdapterState& a = Adapter();
  if (!a.Profile->Vga) return;
  if (port == 0x3D4) a.CrtcIndex = value & 0x1F;
  else a.Crtc[a.CrtcIndex] = value;
}

uint8_t CrtcRead(uint16_t port) {
  AdapterState& a = Adapter();
  if (!a.Profile->Vga) return 0xFF;
  return port == 0x3D4 ? a.CrtcIndex : a.Crtc[a.CrtcIndex];
}

void ResetVideo() {
  ResetAdapter(Host().Adapter.c_str());
  ResetVbeBios();
  TellWatcherOfReset();
}
}  // namespace

void RegisterVideoDevices() {
  InstallInterruptService(0x10, Int10);
  for (uint16_t port : {0x3C7, 0x3C8, 0x3C9}) InstallPortHandler(port, DacWrite, DacRead);
  for (uint16_t port : {0x3D4, 0x3D5}) InstallPortHandler(port, CrtcWrite, CrtcRead);
  RegisterVbeBios();
  AddResetHook(ResetVideo);
}
