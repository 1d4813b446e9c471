// platform/pc/adapter.cpp: the adapter profiles, the adapter's state and its bank window over video RAM.
#include "platform/pc/adapter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host.h"
#include "platform/pc/adapter_state.h"
#include "platform/pc/pc.h"

namespace {
constexpr uint32_t MiB = 1024 * 1024;

std::vector<VbeModeSpec> TrueColourModes(bool linear, std::initializer_list<uint8_t> bits) {
  std::vector<VbeModeSpec> modes;
  for (uint8_t b : bits) {
    // A depth other than 8, 15, 16 or 24 falls through to the 32-bit mode number.
    uint16_t number = b == 8 ? VbeMode320x200x8 : b == 15 ? VbeMode320x200x15 : b == 16 ? VbeMode320x200x16
                      : b == 24 ? VbeMode320x200x24 : VbeMode320x200x32;
    modes.push_back({number, 320, 200, b, linear});
  }
  return modes;
}

std::vector<VbeModeSpec> Vbe12Modes(bool linear) {
  return {{VbeMode640x400x8, 640, 400, 8, linear},
          {VbeMode640x480x8, 640, 480, 8, linear},
          {VbeMode800x600x8, 800, 600, 8, linear},
          {VbeMode1024x768x8, 1024, 768, 8, linear}};
}

std::vector<AdapterProfile> BuildProfiles() {
  std::vector<VbeModeSpec> full = TrueColourModes(true, {8, 15, 16, 24, 32});
  for (const VbeModeSpec& m : Vbe12Modes(true)) full.push_back(m);
  // The values are positional and must follow the field order of AdapterProfile: name, VGA, VBE
  // version, video RAM, swapped, granularity in KB, modes. The first two entries differ only in
  // name and in the swapped flag.
  return {
      {"vbe2", true, 0x0200, 4 * MiB, false, 64, full},
      {"vbe2-swapped", true, 0x0200, 4 * MiB, true, 64, full},
      {"vbe2-nolfb", true, 0x0200, 1 * MiB, false, 64, TrueColourModes(false, {8, 32})},
      {"vbe2-hicolor", true, 0x0200, 1 * MiB, false, 64, TrueColourModes(true, {24, 16, 15})},
      {"vbe12", true, 0x0102, 1 * MiB, false, 4, Vbe12Modes(false)},
      {"vga", true, 0, 0, false, 64, {}},
      {"none", false, 0, 0, false, 64, {}},
  };
}

// Profile stays null until ResetAdapter has run, which is why the public readers call
// EnsureMachine before they touch the state. Adapter() and WindowInUse() do not, so their callers
// need a machine that is already set up.
AdapterState state;
AdapterWatcher watcher;
}  // namespace

void WatchAdapter(AdapterWatcher w) { watcher = w; }

void TellWatcherOfReset() {
  if (watcher.Reset) watcher.Reset();
}

const std::vector<AdapterProfile>& AdapterProfiles() {
  // Built on the first call and never changed afterwards, so the pointers that FindAdapterProfile
  // hands out, and the one kept in the state, stay valid.
  static const std::vector<AdapterProfile> profiles = BuildProfiles();
  return profiles;
}

const AdapterProfile* FindAdapterProfile(std::string_view name) {
  for (const AdapterProfile& p : AdapterProfiles()) {
    if (name == p.Name) return &p;
  }
  return nullptr;
}

AdapterState& Adapter() { return state; }

const AdapterProfile& CurrentAdapterProfile() {
  EnsureMachine();
  return *state.Profile;
}

DisplayMode CurrentDisplayMode() {
  EnsureMachine();
  // Works on a copy: the height derived below never reaches the stored mode.
  DisplayMode m = state.Mode;
  if (m.Kind == DisplayKind::Vga256) {
    // Mode 13h is 400 scan lines; the maximum scan line register says how many make a pixel line.
    int scan = (state.Crtc[9] & 0x1F) + 1;
    // Register value 1 gives 2 scan lines a pixel line and 200 lines; value 3 gives 4, so 400 / 4
    // = 100. Value 2 gives 3, where the division would yield 133, so 135 is set explicitly. Value
    // 0 also reports 200.
    m.Height = scan == 3 ? 135 : scan > 3 ? 400 / scan : 200;
  }
  return m;
}

const uint8_t* AdapterDac() {
  EnsureMachine();
  return state.Dac;
}

uint8_t AdapterCrtcRegister(uint8_t index) {
  EnsureMachine();
  // The index is checked against the 32 stored registers; anything beyond reads as 0xFF.
  return index < sizeof state.Crtc ? state.Crtc[index] : 0xFF;
}

uint8_t* AdapterVideoRam() {
  EnsureMachine();
  // ResetAdapter reassigns this vector, so a pointer should not be kept across a reset. Profiles
  // without VBE have zero bytes here.
  return state.VideoRam.data();
}

size_t AdapterVideoRamBytes() {
  EnsureMachine();
  return state.VideoRam.size();
}

uint32_t AdapterWindowOffset() {
  EnsureMachine();
  return state.WindowOffset;
}

bool WindowInUse() { return state.Mode.Kind == DisplayKind::Vbe && !state.Mode.Linear; }

void AdapterFlushWindow() {
  EnsureMachine();
  // The offset test also covers empty video RAM and keeps the subtraction below from wrapping.
  if (!WindowInUse() || state.WindowOffset >= state.VideoRam.size()) return;
  // Near the end only the remainder is copied: with 1 MiB of video RAM and offset 0xF8000, 0x8000
  // bytes go back instead of 0x10000.
  size_t bytes = std::min<size_t>(VgaWindowBytes, state.VideoRam.size() - state.WindowOffset);
  std::memcpy(state.VideoRam.data() + state.WindowOffset, ConventionalMemory() + VgaWindowAddress, bytes);
}

bool MoveWindow(uint32_t offset) {
  if (offset >= state.VideoRam.size()) return false;
  // The flush must come first, because it uses the old WindowOffset and the old window contents,
  // and LoadWindow replaces both.
  AdapterFlushWindow();
  LoadWindow(offset);
  return true;
}

void LoadWindow(uint32_t offset) {
  // Unlike MoveWindow, an offset out of range falls back to 0 here. With empty video RAM nothing
  // is then copied and the whole window is cleared.
  if (offset >= state.VideoRam.size()) offset = 0;
  state.WindowOffset = offset;
  uint8_t* window = ConventionalMemory() + VgaWindowAddress;
  size_t bytes = std::min<size_t>(VgaWindowBytes, state.VideoRam.size() - offset);
  std::memcpy(window, state.VideoRam.data() + offset, bytes);
  std::memset(window + bytes, 0, VgaWindowBytes - bytes);  // past the end of video RAM nothing answers
}

void ChangeMode(const DisplayMode& mode, const VbeModeSpec* vbe) {
  state.Mode = mode;
  state.Vbe = vbe;
  // Told last, so a watcher that reads the adapter from its callback finds the new mode already in
  // place.
  if (watcher.ModeChanged) watcher.ModeChanged();
}

// The power-on state: the profile of the host settings, text mode 3, video RAM cleared.
void ResetAdapter(const char* profileName) {
  const AdapterProfile* p = FindAdapterProfile(profileName);
  if (!p) {
    static std::string warned;  // one line per name, not one per reset
    // Only the latest unknown name is remembered, so switching between two unknown names warns at
    // each change.
    if (warned != profileName) HostWarning("unknown adapter, using vbe2", profileName);
    warned = profileName;
    p = FindAdapterProfile("vbe2");
  }
  state.Profile = p;
  // Assigned directly, not through ChangeMode, so the watcher hears nothing while the state is
  // half reset; TellWatcherOfReset is a separate call for afterwards.
  state.Mode = DisplayMode{};
  state.Vbe = nullptr;
  std::memset(state.Dac, 0, sizeof state.Dac);
  state.DacWriteIndex = state.DacWriteComponent = state.DacReadIndex = state.DacReadComponent = 0;
  state.CrtcIndex = 0;
  std::memset(state.Crtc, 0, sizeof state.Crtc);
  state.Crtc[9] = 0x0F;  // text mode: 16 scan lines a character row
  // Both resizes to the new profile's amount and zeroes every byte, including those kept from the
  // previous profile.
  state.VideoRam.assign(p->VideoRamBytes, 0);
  state.WindowOffset = 0;
}
