// platform/pc/adapter_state.h: the adapter's internal state, shared by the VGA, the VBE BIOS and the reset.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/pc/adapter.h"

struct AdapterState {
  const AdapterProfile* Profile = nullptr;
  DisplayMode Mode;
  const VbeModeSpec* Vbe = nullptr;  // the VBE mode set, null in a BIOS mode
  uint8_t Dac[768] = {};
  uint8_t DacWriteIndex = 0;
  uint8_t DacWriteComponent = 0;
  uint8_t DacReadIndex = 0;
  uint8_t DacReadComponent = 0;
  uint8_t CrtcIndex = 0;
  uint8_t Crtc[32] = {};
  std::vector<uint8_t> VideoRam;
  uint32_t WindowOffset = 0;  // video RAM offset shown in the window at A0000h
};
AdapterState& Adapter();
// The power-on state with the named profile (an unknown name: one warning, then vbe2).
void ResetAdapter(const char* profileName);
// The video devices' reset is done: the watching monitor takes its power-on state.
void TellWatcherOfReset();

// True in a VBE mode shown through the bank window (not the linear frame buffer).
bool WindowInUse();
// Moves the bank window to a video RAM offset: the old window is written back, the new bank
// loaded. False (nothing changes) when the offset lies outside video RAM.
bool MoveWindow(uint32_t offset);
// Loads the window from video RAM at that offset without writing the old one back (mode sets).
void LoadWindow(uint32_t offset);
// Sets the display mode and tells the watching monitor.
void ChangeMode(const DisplayMode& mode, const VbeModeSpec* vbe);

// The colour registers after the BIOS sets a 256-colour mode (mode 13h and the 8-bit VBE modes).
void LoadDefaultPalette(uint8_t* dac);

// BIOS function 00h (platform/pc/video.cpp): false when the adapter does not know the mode.
bool SetBiosMode(uint8_t request);

// The VBE BIOS (int 10h AH = 4Fh) and its devices (platform/pc/vbe_bios.cpp).
void VbeService(struct RealModeRegisters& regs);
void RegisterVbeBios();
void ResetVbeBios();
