// gfx/drivers/vbe.h: the VBE support unit: BIOS calls through the transfer buffer, mode look-up, mode set, the linear frame buffer, the bank window.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/pc.h"

#pragma pack(push, 1)
// The controller information block of function 4F00h. Real-mode pointers are offset (low word)
// and segment (high word).
struct VbeInfoBlock {
  char Signature[4];         // "VESA" (asked for with "VBE2")
  uint16_t Version;          // high byte major, low byte minor: 0200h is 2.0
  uint32_t OemString;        // zero-terminated text
  uint32_t Capabilities;
  uint32_t ModeList;         // 16-bit mode numbers ended by FFFFh
  uint16_t TotalMemory;      // 64 KiB units
  uint16_t OemSoftwareRevision;
  uint32_t OemVendorName;
  uint32_t OemProductName;
  uint32_t OemProductRevision;
  uint8_t Reserved[222];
  uint8_t OemData[256];
};
// The mode information block of function 4F01h.
struct ModeInfoBlock {
  uint16_t Attributes;  // bit 0 supported, bit 7 linear frame buffer
  uint8_t WindowAAttributes;
  uint8_t WindowBAttributes;
  uint16_t Granularity;  // KiB
  uint16_t WindowSize;
  uint16_t WindowASegment;
  uint16_t WindowBSegment;
  uint32_t WindowFunction;
  uint16_t BytesPerScanLine;
  uint16_t XResolution;
  uint16_t YResolution;
  uint8_t CharWidth;
  uint8_t CharHeight;
  uint8_t Planes;
  uint8_t BitsPerPixel;
  uint8_t Banks;
  uint8_t MemoryModel;
  uint8_t BankSize;
  uint8_t ImagePages;
  uint8_t Reserved1;
  uint8_t RedMaskSize;
  uint8_t RedFieldPosition;  // 0: the swapped order (red in the low bits)
  uint8_t GreenMaskSize;
  uint8_t GreenFieldPosition;
  uint8_t BlueMaskSize;
  uint8_t BlueFieldPosition;
  uint8_t ReservedMaskSize;
  uint8_t ReservedFieldPosition;
  uint8_t DirectColourInfo;
  uint32_t PhysicalBase;  // the linear frame buffer, 0 when there is none
  uint32_t OffScreenOffset;
  uint16_t OffScreenSize;
  uint8_t Reserved2[206];
};
#pragma pack(pop)
static_assert(sizeof(VbeInfoBlock) == 512);
static_assert(offsetof(VbeInfoBlock, Version) == 4 && offsetof(VbeInfoBlock, OemString) == 6);
static_assert(offsetof(VbeInfoBlock, ModeList) == 14 && offsetof(VbeInfoBlock, TotalMemory) == 18);
static_assert(sizeof(ModeInfoBlock) == 256);
static_assert(offsetof(ModeInfoBlock, Granularity) == 4 && offsetof(ModeInfoBlock, XResolution) == 18);
static_assert(offsetof(ModeInfoBlock, YResolution) == 20 && offsetof(ModeInfoBlock, BitsPerPixel) == 25);
static_assert(offsetof(ModeInfoBlock, RedFieldPosition) == 32 && offsetof(ModeInfoBlock, PhysicalBase) == 40);

constexpr uint16_t ModeSupported = 0x0001;
constexpr uint16_t ModeLinear = 0x0080;

// The extender's real-mode transfer buffer: every call that passes a buffer points ES:DI at it.
struct TransferBufferRef {
  uint16_t Segment;
  uint8_t* Address;
};
extern const TransferBufferRef TransferBuffer;

extern VbeInfoBlock VbeInfo;             // the last controller information
extern std::vector<uint16_t> VbeModeList;  // copied at detection, without the FFFFh
extern ModeInfoBlock ModeInfo;           // the last mode queried
// The copy of the protected-mode interface table (its first word: the offset of the set-window
// routine), or null.
extern uint8_t* PmInterface;
// Where the program sees the linear frame buffer mapped by MapLinearFrameBuffer, or null.
extern uint8_t* LinearFrameBuffer;

// The zero-terminated text at a real-mode pointer (offset low, segment high), at most 255
// characters and never beyond its segment.
std::string RealModeText(uint32_t pointer);
// VbeInfo's version as major.minor in decimal ("2.0").
std::string VbeVersionText();

// The real-mode interrupt through the DPMI host (0300h); the registers receive the results.
void RealModeInt(RealModeRegisters& regs, uint8_t number);
// The VBE version (0200h is 2.0), 0 when there is no VBE. Fills VbeInfo and VbeModeList.
uint16_t VbeDetect();
// The mode's information into ModeInfo; a failed call leaves zeros (not supported).
void GetModeInfo(uint16_t mode);
// The first mode of the list with this resolution and depth (with linear: only modes with a
// linear frame buffer), or -1.
int32_t FindMode(int32_t width, int32_t height, int32_t bits, bool linear);
// Sets the mode (bit 14 with linear, after mapping the frame buffer), fetches the
// protected-mode interface and announces the mode; failures are fatal.
void SetVbeMode(uint16_t mode, bool linear);
// Maps ModeInfo's linear frame buffer into the program: LinearFrameBuffer.
void MapLinearFrameBuffer();
// The protected-mode interface table of function 4F0Ah into PmInterface (null without one).
void FetchPmInterface();
// Bank window A to this position, in granularity units: the protected-mode routine of
// PmInterface when known, else the BIOS.
void SetWindow(uint16_t window);
// The BIOS function 4F05h issued from protected mode.
void SetWindowBios(uint16_t window);

// Start-up of the VBE support unit.
void VbeUnitStartup();
