// gfx/drivers/fake_truecolour.h: "Colorcube", "Grayscale" and "BW": 32-bit frames on the VGA's 256-colour mode through fixed palettes.
#pragma once
#include <cstdint>

#include "gfx/core.h"
#include "gfx/surface.h"

extern DriverRecord* ColorcubeDriver;
extern DriverRecord* GrayscaleDriver;
extern DriverRecord* BwDriver;

// The running thresholds of the two "BW" dithers: 0 whenever "BW" accepts a mode, then they run
// on across pixels, lines and frames.
extern uint32_t DitherBlue;
extern uint32_t DitherGreen;
extern uint32_t DitherRed;

// The fixed palettes, 768 bytes each (red, green, blue per entry, 0-63). Entries that the
// matching show routine never produces are black.
void BuildColorcubePalette(uint8_t* colours);       // index 32r + 8g + b: 9r, 21g, 9b
void BuildGrayscalePalette(uint8_t* colours);       // 0-192: i × 63 / 192, halves to even
void BuildThresholdBwPalette(uint8_t* colours);     // 0-95 black, 96-192 white
void BuildOrderedBwPalette(uint8_t* colours);       // 0 black, 1 white
void BuildEightColourPalette(uint8_t* colours);     // bit 0 red, bit 1 green, bit 2 blue

// The show routines: one pass over the frame's pixels, one index byte each into VGA memory.
void ShowColorcube(const Surface& surface);    // RRRGGBBB
void ShowGrayscale(const Surface& surface);    // (B + G + R) / 4, 0-191
void ShowThresholdBw(const Surface& surface);  // the same index under the black/white palette
void ShowOrderedBw(const Surface& surface);    // white when B + G + R is above the running threshold
void ShowEightColour(const Surface& surface);  // one running threshold per component

// Each accepts 320 × 200 or 320 × 135 with 32-bit frames.
int32_t ColorcubeSetMode(int32_t width, int32_t height, int32_t depth, bool really);
int32_t GrayscaleSetMode(int32_t width, int32_t height, int32_t depth, bool really);
int32_t BwSetMode(int32_t width, int32_t height, int32_t depth, bool really);

// Registers "Colorcube", "Grayscale" and "BW" (priority 100 each), each when a VGA is present.
void RegisterFakeTrueColourDrivers();
