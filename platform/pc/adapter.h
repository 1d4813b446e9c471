// platform/pc/adapter.h: the emulated display adapter as the monitor and the tests see it: profile, mode, DAC, CRTC, video RAM.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The VGA window (mode 13h display memory, the VBE bank window) in conventional memory.
constexpr uint32_t VgaWindowAddress = 0xA0000;
constexpr uint32_t VgaWindowBytes = 0x10000;
// Where the linear frame buffer of the VBE 2.0 profiles lies in the physical address space.
constexpr uint32_t LinearFrameBufferBase = 0xE0000000;

// One mode that an adapter's VBE BIOS offers.
struct VbeModeSpec {
  uint16_t Number = 0;
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t Bits = 0;
  bool Linear = false;  // a linear frame buffer is available (besides the bank window)
};

// A configuration of the adapter, chosen by adapter= of CORVID_HOST.
struct AdapterProfile {
  const char* Name = "";
  bool Vga = false;           // answers int 10h 1A00h with a VGA colour display, offers mode 13h
  uint16_t VbeVersion = 0;    // 0: no VBE BIOS; 0200h is 2.0
  uint32_t VideoRamBytes = 0; // video RAM behind the VBE modes
  bool Swapped = false;       // direct-colour modes put red at bit 0 and blue on top
  uint16_t GranularityKb = 64;
  std::vector<VbeModeSpec> Modes;
};

// The profiles, in the order of the design table; null for an unknown name.
const std::vector<AdapterProfile>& AdapterProfiles();
const AdapterProfile* FindAdapterProfile(std::string_view name);
// The profile of the machine now (taken from the host settings at ResetMachine; an unknown
// name gives one warning line on standard error and the default profile, vbe2).
const AdapterProfile& CurrentAdapterProfile();

// The mode numbers of the 320 × 200 VBE modes and the VBE 1.2 modes.
constexpr uint16_t VbeMode320x200x8 = 0x130;
constexpr uint16_t VbeMode320x200x15 = 0x10D;
constexpr uint16_t VbeMode320x200x16 = 0x10E;
constexpr uint16_t VbeMode320x200x24 = 0x10F;
constexpr uint16_t VbeMode320x200x32 = 0x131;
constexpr uint16_t VbeMode640x400x8 = 0x100;
constexpr uint16_t VbeMode640x480x8 = 0x101;
constexpr uint16_t VbeMode800x600x8 = 0x103;
constexpr uint16_t VbeMode1024x768x8 = 0x105;

enum class DisplayKind { Text, Vga256, Vbe };

// What the adapter displays now.
struct DisplayMode {
  DisplayKind Kind = DisplayKind::Text;
  uint16_t Number = 0x03;  // BIOS mode (03h, 13h) or VBE mode number
  int Width = 0;           // pixels; for mode 13h the visible lines follow the CRTC (200 or 135)
  int Height = 0;
  int Bits = 0;
  int Pitch = 0;           // bytes per scan line
  bool Linear = false;     // VBE mode set with bit 14: shown from the linear frame buffer
  bool Swapped = false;
};
DisplayMode CurrentDisplayMode();

// The 256 colour registers, red, green, blue per entry, each 0-63.
const uint8_t* AdapterDac();
// A CRT controller register (index 9, maximum scan line: 1 after mode 13h, 2 for the 135-line
// variant).
uint8_t AdapterCrtcRegister(uint8_t index);

// The adapter's video RAM behind the VBE modes (the linear frame buffer maps onto it; the bank
// window at A0000h is a view of it at AdapterWindowOffset).
uint8_t* AdapterVideoRam();
size_t AdapterVideoRamBytes();
uint32_t AdapterWindowOffset();
// In a banked VBE mode, writes the window at A0000h back to video RAM (the monitor does this
// before every scan-out, bank switches before they load the new bank).
void AdapterFlushWindow();

// The monitor that scans the adapter out is told when the picture changes its form: at each mode
// set, and at the power-on reset after the adapter's own. The machine's wiring registers it; the
// adapter knows nothing else of it.
struct AdapterWatcher {
  void (*ModeChanged)() = nullptr;
  void (*Reset)() = nullptr;
};
void WatchAdapter(AdapterWatcher watcher);
