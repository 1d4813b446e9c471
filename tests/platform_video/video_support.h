// tests/platform_video/video_support.h: helpers of the adapter tests: BIOS calls, a machine with a chosen profile, PNG reading.
#pragma once
#include <cstdint>
#include <string>

#include "platform/monitor/monitor.h"
#include "platform/pc/pc.h"
#include "tests/support/support.h"  // UseAdapter: a powered-on headless machine with a profile

// int 10h with AX and BX (the rest of the register set cleared); the registers that come back.
RealModeRegisters Int10(uint16_t ax, uint16_t bx = 0);
// Loads DAC entry `index` through the ports.
void SetDacEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
// Pixel (x, y) of a decoded picture as 0xRRGGBB.
uint32_t PixelAt(const DecodedPicture& p, int x, int y);
// Reads an 8-bit RGB PNG file; Width 0 when it cannot be read.
DecodedPicture ReadPng(const std::string& path);
