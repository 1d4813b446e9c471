// platform/pc/vbe_bios.h: the layout of the VBE BIOS's blocks and ROM data as the emulated adapter writes them.
#pragma once
#include <cstdint>

// Where the video BIOS keeps its strings, mode list and protected-mode table: the option ROM
// segment, outside the extender's transfer buffer.
constexpr uint16_t VideoBiosSegment = 0xC000;
constexpr uint16_t VbeOemStringOffset = 0x0100;
constexpr uint16_t VbeVendorOffset = 0x0140;
constexpr uint16_t VbeProductOffset = 0x0160;
constexpr uint16_t VbeRevisionOffset = 0x01A0;
constexpr uint16_t VbeModeListOffset = 0x0200;
constexpr uint16_t VbePmTableOffset = 0x0400;

// The routine numbers behind the protected-mode table's entries.
constexpr uint8_t PmRoutineSetWindow = 1;
constexpr uint8_t PmRoutineDisplayStart = 2;
constexpr uint8_t PmRoutinePalette = 3;

// The controller information block (512 bytes in the VBE 2.0 form, 256 before).
constexpr uint32_t VbeInfoBytes = 512;
constexpr uint32_t VbeModeInfoBytes = 256;
