// gfx/drivers/vesa.h: the VESA support unit with the "VESA20" and "VESA12" drivers and their show routines.
#pragma once
#include <cstdint>

#include "gfx/core.h"
#include "gfx/drivers/vbe.h"  // VbeUnitStartup, started before the VGA hardware unit
#include "gfx/surface.h"

extern DriverRecord* Vesa20Driver;
extern DriverRecord* Vesa12Driver;

// Bank positions per 64 KiB of the current banked mode: 65536 / granularity.
extern uint32_t BankStep;

// ---- Show routines (frames of FrameWords 32-bit words; each reads the surface from its start).
// The frame unchanged into the linear frame buffer: 8 bits, and 32 bits in the normal order.
void LinearCopy(const Surface& surface);
// 32-bit frames into the screen's pixel format. Formats are named by the pixel's value read as a
// little-endian number, highest field first: the frame's Xrgb8888 is 0xXXRRGGBB (bytes B, G, R, X);
// Xbgr8888 the bytes R, G, B, 0; Rgb888 the bytes B, G, R and Bgr888 R, G, B; 16 bits 5-6-5 and
// 15 bits 1-5-5-5 with red high (normal order) or low (swapped).
void LinearConvertXrgb8888ToXbgr8888(const Surface& surface);
void LinearConvertXrgb8888ToRgb888(const Surface& surface);
void LinearConvertXrgb8888ToBgr888(const Surface& surface);
void LinearConvertXrgb8888ToRgb565(const Surface& surface);
void LinearConvertXrgb8888ToBgr565(const Surface& surface);
void LinearConvertXrgb8888ToXrgb1555(const Surface& surface);
void LinearConvertXrgb8888ToXbgr1555(const Surface& surface);
// The converter for a screen depth and order; null where the frame needs none (8 bits, and 32
// bits in the normal order: LinearCopy) or no routine exists.
using ShowRoutine = void (*)(const Surface& surface);
ShowRoutine LinearConvert(int32_t depth, bool swapped);
// FrameSize bytes through the 64 KiB window at A0000h, moving it with the protected-mode
// routine or with the BIOS call.
void BankedCopyPm(const Surface& surface);
void BankedCopyBios(const Surface& surface);

// ---- The drivers.
int32_t Vesa20SetMode(int32_t width, int32_t height, int32_t depth, bool really);
int32_t Vesa12SetMode(int32_t width, int32_t height, int32_t depth, bool really);

// Start-up of the VESA support unit: detects VBE, registers "VESA20" and "VESA12".
void VesaSupportStartup();
