// gfx/surface.h: Surface, the one picture type: loaded pictures, frame buffers and palette records.
//
// Pixel formats: 8 bits an index (or a grey level); 16 bits a little-endian word, blue 0-4,
// green 5-9, red 10-14, attribute bit 15; 24 bits blue, green, red; 32 bits blue, green, red and
// a fourth byte that carries no colour (0xXXRRGGBB read little-endian). Lines top first, left to
// right, Pitch bytes apart. Palette entries are blue, green, red, 0: `Palette` holds the colour
// register values 0-63, `AuxData` the same colours at full range 0-255.
#pragma once
#include <cstdint>
#include <string>

#include "gfx/block.h"

struct Surface {
  MemoryBlock Pixels;
  MemoryBlock Palette;
  MemoryBlock AuxData;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Depth = 0;
  int32_t Frames = 0;
  uint32_t PixelCount = 0;
  uint32_t Pitch = 0;
  uint32_t FrameBytes = 0;
  std::string Name;
  bool Initialised = true;

  virtual ~Surface() = default;
  // Releases the three blocks and marks the record as no longer initialised.
  virtual void Destroy();
  // Forgets the blocks without releasing them; sizes 0, name empty.
  virtual void Reset();
  // PixelCount, Pitch and FrameBytes from Width, Height and Depth (unsigned 32-bit arithmetic).
  void Recompute();
};

// A new cleared surface of frames × width × height pixels of depth bits. Always true.
bool Create(Surface& surface, int32_t width, int32_t height, int32_t depth, int32_t frames);
// Every byte of the pixel block 0.
void ClearSurface(Surface& surface);
// The source's first frame (FrameBytes) to the start of the destination's pixels; no checks.
void CopySurface(const Surface& source, Surface& destination);
// The picture's first frame into the destination at (x, y), clipped; depths must match.
void PutSurface(int32_t x, int32_t y, const Surface& picture, Surface& destination);
// The surface takes copies of the source's AuxData and Palette; pixels untouched.
void TakePalette(Surface& surface, const Surface& source);
