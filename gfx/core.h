// gfx/core.h: the display driver record, the library's display state and the mode choice.
//
// Drivers register in one fixed order at start-up: "Dummy" (0, this unit), then the table of
// gfx/drivers/drivers.cpp: "VGA" (500), "Colorcube", "Grayscale", "BW" (100 each), "VESA20"
// (750), "VESA12" (250).
// Every real driver's record starts as a copy of the Dummy record.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "gfx/block.h"
#include "gfx/fatal.h"  // FatalError, which every user of the library calls
#include "gfx/surface.h"

struct DriverRecord {
  uint8_t* FrameBuffer = nullptr;  // display memory the show routine writes directly, or null
  uint32_t Priority = 0;           // higher wins, compared unsigned
  int32_t Width = 0;               // the accepted mode
  int32_t Height = 0;
  int32_t Depth = 0;               // bits per pixel of the screen (8, 15, 16, 24, 32)
  bool Direct = false;             // FrameBuffer is valid display memory
  std::string Name;                // also the option word that forces the driver

  // Called by the mode choice, first as a test (really false: the display stays untouched),
  // then once for real. Refuses with −1 and no change; accepting sets Accepted and Current,
  // fills Width, Height, Depth, FrameBuffer, Direct and the three slots below, programs the
  // hardware when really, and ends with SyncDisplayState.
  int32_t (*SetMode)(int32_t width, int32_t height, int32_t depth, bool really) = nullptr;
  // Called once per frame with the finished frame surface: converts it to the screen.
  void (*Show)(const Surface& surface) = nullptr;
  // Loads the 256 colours of the surface's Palette into the display.
  void (*SetPalette)(const Surface& surface) = nullptr;
  // Loads 256 colours from a 768-byte block (red, green, blue, 0-63 each).
  void (*SetRawPalette)(const MemoryBlock& block) = nullptr;

  DriverRecord* Next = nullptr;
};

struct DisplayState {
  DriverRecord* Drivers = nullptr;
  DriverRecord* Current = nullptr;
  bool Direct = false;
  bool Accepted = false;
  uint32_t FrameDepth = 0;
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint32_t ScreenDepth = 0;
  uint32_t ScreenLineBytes = 0;
  uint32_t FrameLineBytes = 0;
  uint32_t ScreenPixelBytes = 0;
};

extern DisplayState Display;
extern DriverRecord* DummyDriver;

// Kept in line with the current driver by SyncDisplayState.
extern uint8_t* FrameBuffer;
extern uint32_t FrameSize;   // bytes of one composed frame
extern uint32_t FrameWords;  // FrameSize / 4
constexpr int LineTableSize = 601;
extern uint32_t LineOffset[LineTableSize];  // byte offset of frame line i
extern uint32_t RowStart[LineTableSize];    // pixel index of line i
extern void (*ShowFrame)(const Surface& surface);
extern void (*SetFramePalette)(const Surface& surface);
extern void (*SetFrameRawPalette)(const MemoryBlock& block);

// The screen depth the user asked for on the command line, when it differs from the frames'
// 32 bits: 8 puts the frames on a 256-colour screen through the fake true-colour drivers, 15,
// 16 and 24 ask the VESA driver to start its search at that depth. 0: the frame depth.
extern uint32_t ScreenDepthWish;

// Appends the driver to the list; with "driverlist" writes its line (name in 13 columns, priority).
void RegisterDriver(DriverRecord* driver);
// A new driver record: a copy of the Dummy record, never freed.
DriverRecord* NewDriverRecord();
void SyncDisplayState();
// The common part of every driver's accepting SetMode: Accepted, the record's Width, Height,
// Depth, FrameBuffer and Direct (display memory given), and Current := the record.
void TakeMode(DriverRecord& driver, int32_t width, int32_t height, int32_t depth, uint8_t* frameBuffer);
// Opens the display mode for frames of this size and depth through the chosen driver, or ends
// the program.
void ChooseDisplayMode(int32_t width, int32_t height, int32_t depth);

// Start-up of the graphics library core: banner, "driverlist" heading, the Dummy driver.
void CoreUnitStartup();
