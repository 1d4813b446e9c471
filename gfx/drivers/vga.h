// gfx/drivers/vga.h: the VGA hardware routines, the "VGA" driver and the VGA hardware unit.
#pragma once
#include <cstdint>

#include "gfx/block.h"
#include "gfx/core.h"
#include "gfx/surface.h"

// The 64 KiB of VGA display memory at A0000h; in mode 13h byte y × 320 + x is pixel (x, y).
uint8_t* VgaMemory();
constexpr uint32_t VgaMemoryBytes = 65536;

// ---- Hardware routines (also used by the fake true-colour drivers and the 8-bit VESA modes).
// The BIOS display combination code (int 10h 1A00h): an active display code of 8 or more.
bool VgaPresent();
// BIOS mode 13h: 320 × 200, 256 colours.
void SetMode13();
// CRT controller maximum scan line (index 9): 2 draws each line of mode 13h three scan lines
// high (the 320 × 135 variant), 0 two.
void SetTallPixels(bool on);
// 768 bytes (red, green, blue per entry, 0-63) into the colour registers from entry 0.
void LoadDac(const uint8_t* colours);
// The surface's Palette (blue, green, red, 0 per entry) into the colour registers: the
// SetPalette slot of every 8-bit mode.
void SurfacePaletteToDac(const Surface& surface);
// LoadDac on the block's 768 bytes: the SetRawPalette slot of every 8-bit mode.
void RawPaletteToDac(const MemoryBlock& block);
// The SetPalette slot of modes without a palette: ends the program.
[[noreturn]] void PaletteNotUsed(const Surface& surface);

// ---- The "VGA" driver (320 × 200 or 320 × 135 at 8 bits, priority 500).
extern DriverRecord* VgaDriver;
int32_t VgaSetMode(int32_t width, int32_t height, int32_t depth, bool really);
// The 8-bit frame, 64000 bytes (never more than the surface holds), to display memory.
void VgaShow(const Surface& surface);

// Banner, then "VGA" when a VGA is present.
void VgaHardwareStartup();
