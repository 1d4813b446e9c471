// gfx/core.cpp: the driver registry, the Dummy driver, the display state and the mode choice.
#include "gfx/core.h"

#include <deque>

#include "gfx/options.h"
#include "platform/pc/output.h"

// Keeps the list of display drivers, picks one for the requested mode and publishes its settings.
// CoreUnitStartup must run first, since other records are copied from the Dummy record.
// ChooseDisplayMode then tests the registered drivers; an accepting one makes itself
// Display.Current through TakeMode, and SyncDisplayState copies that record into Display and the
// globals used for drawing. If none accepts, the Dummy stays current and its real mode set ends
// the program.
DisplayState Display;
DriverRecord* DummyDriver = nullptr;
uint8_t* FrameBuffer = nullptr;
uint32_t FrameSize = 0;
uint32_t FrameWords = 0;
uint32_t LineOffset[LineTableSize];
uint32_t RowStart[LineTableSize];
void (*ShowFrame)(const Surface&) = nullptr;
void (*SetFramePalette)(const Surface&) = nullptr;
void (*SetFrameRawPalette)(const MemoryBlock&) = nullptr;
uint32_t ScreenDepthWish = 0;

namespace {
int32_t DummySetMode(int32_t width, int32_t height, int32_t depth, bool really) {
  if (!really) return -1;
  // 32-bit frames for a screen of another depth: the message names the depth the user asked for.
  const uint32_t shown = depth == 32 && ScreenDepthWish != 0 ? ScreenDepthWish : uint32_t(depth);
  FatalError("[Corvid]: Video mode not found (" + std::to_string(width) + "x" + std::to_string(height) + "x" +
             std::to_string(shown) + ")");
}

void DummyShow(const Surface& surface) {
  FatalError("[Corvid]: No target/flip for surface defined [" + surface.Name + "]");
}

void DummySetRawPalette(const MemoryBlock&) { FatalError("[Corvid]: ... no!"); }
}  // namespace

void RegisterDriver(DriverRecord* driver) {
  driver->Next = nullptr;
  // Appending at the tail keeps registration order, which decides between equal priorities.
  if (!Display.Drivers) {
    Display.Drivers = driver;
  } else {
    DriverRecord* last = Display.Drivers;
    while (last->Next) last = last->Next;
    last->Next = driver;
  }
  if (HasOption("driverlist")) {
    std::string line = driver->Name;
    // Pads short names only; a longer name is written whole, with the priority right behind it.
    if (line.size() < 13) line.resize(13, ' ');
    WriteLine(line + std::to_string(driver->Priority));
  }
}

DriverRecord* NewDriverRecord() {
  // Every record lives until the program ends; the deque keeps them reachable (and in place)
  // when the units start up again, as the tests make them do.
  static std::deque<DriverRecord> records;
  // A slot that a driver leaves unset keeps the Dummy's fatal routine.
  DriverRecord& record = records.emplace_back(*DummyDriver);
  // The Dummy heads the list, so its copied Next may already point at another driver.
  record.Next = nullptr;
  return &record;
}

void SyncDisplayState() {
  DisplayState& s = Display;
  if (!s.Accepted) s.Current = DummyDriver;
  const DriverRecord& c = *s.Current;
  s.Width = uint32_t(c.Width);
  s.Height = uint32_t(c.Height);
  FrameBuffer = c.FrameBuffer;
  s.ScreenDepth = uint32_t(c.Depth);
  s.Direct = c.Direct;
  // 15 / 8 would give 1, but a 15-bit pixel takes two bytes.
  s.ScreenPixelBytes = s.ScreenDepth == 15 ? 2 : s.ScreenDepth / 8;
  s.ScreenLineBytes = s.Width * s.ScreenPixelBytes;
  s.FrameLineBytes = s.Width * (s.FrameDepth / 8);
  FrameSize = s.FrameLineBytes * s.Height;
  FrameWords = FrameSize / 4;
  for (uint32_t i = 0; i < LineTableSize; ++i) {
    LineOffset[i] = i * s.Width * (s.FrameDepth / 8);
    RowStart[i] = i * s.Width;
  }
  ShowFrame = c.Show;
  SetFramePalette = c.SetPalette;
  SetFrameRawPalette = c.SetRawPalette;
}

void TakeMode(DriverRecord& driver, int32_t width, int32_t height, int32_t depth, uint8_t* frameBuffer) {
  Display.Accepted = true;
  driver.Direct = frameBuffer != nullptr;
  driver.FrameBuffer = frameBuffer;
  driver.Width = width;
  driver.Depth = depth;
  driver.Height = height;
  // The globals still describe the previous driver until the caller runs SyncDisplayState.
  Display.Current = &driver;
}

void ChooseDisplayMode(int32_t width, int32_t height, int32_t depth) {
  if (HasOption("driverlist")) {
    WriteLine("");
    ExitProgram(0);
  }
  for (DriverRecord* d = Display.Drivers; d; d = d->Next) {
    if (HasOption(d->Name)) {
      // Forcing a driver drops any mode accepted earlier in the loop. If the forced one refuses,
      // the Dummy is current and the real call below is fatal.
      Display.Accepted = false;
      SyncDisplayState();
      d->SetMode(width, height, depth, false);
      break;
    }
    // Current changes as drivers accept, so each is measured against the best so far. If Colorcube
    // (100) has accepted, Grayscale (100) is not asked, but VESA20 (750) is.
    if (Display.Current->Priority < d->Priority) d->SetMode(width, height, depth, false);
  }
  // Must precede the real call, whose closing SyncDisplayState computes the frame sizes from
  // FrameDepth.
  Display.FrameDepth = uint32_t(depth);
  Display.Current->SetMode(width, height, depth, true);
  SyncDisplayState();
}

void CoreUnitStartup() {
  UnitBanner("Corvid TC-unit used", 2);
  if (HasOption("driverlist")) {
    WriteLine("");
    WriteLine("Corvid-TC Driverlist:");
    WriteLine("Drivername   Priority");
  }
  // Empties the driver list too, so a repeated start-up does not append to the old one.
  Display = DisplayState{};
  static DriverRecord dummy;
  dummy = DriverRecord{};
  dummy.Name = "Dummy";
  dummy.SetMode = DummySetMode;
  dummy.Show = DummyShow;
  dummy.SetPalette = DummyShow;
  dummy.SetRawPalette = DummySetRawPalette;
  DummyDriver = &dummy;
  RegisterDriver(DummyDriver);
  Display.Current = DummyDriver;
  Display.Accepted = false;
  SyncDisplayState();
}
