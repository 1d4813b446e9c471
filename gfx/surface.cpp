// gfx/surface.cpp: creating surfaces and the bulk operations on them: clear, copy, clipped put, palette take-over.
#include "gfx/surface.h"

#include <cstring>

#include "gfx/fatal.h"
#include "platform/pc/output.h"

void Surface::Destroy() {
  FreeBlock(Pixels);
  FreeBlock(Palette);
  FreeBlock(AuxData);
  Initialised = false;
}

void Surface::Reset() {
  Pixels = Palette = AuxData = EmptyBlock;
  Width = Height = Depth = Frames = 0;
  Recompute();
  Name.clear();
}

void Surface::Recompute() {
  uint32_t w = uint32_t(Width), h = uint32_t(Height), d = uint32_t(Depth);
  Pitch = (w * d) / 8;
  FrameBytes = (w * h * d) / 8;
  PixelCount = w * h;
}

bool Create(Surface& surface, int32_t width, int32_t height, int32_t depth, int32_t frames) {
  surface.Reset();
  surface.Initialised = true;
  surface.Width = width;
  surface.Height = height;
  surface.Depth = depth;
  surface.Frames = frames;
  surface.Recompute();
  // Widened so that a large request cannot wrap into a small allocation.
  int64_t n = int64_t(width) * height * (depth / 8) * frames;
  if (n > 0) {
    if (n > int64_t(UINT32_MAX)) HeapExhausted(uint64_t(n));
    surface.Pixels = AllocateBlock(uint32_t(n));
    ClearSurface(surface);
  }
  return true;
}

void ClearSurface(Surface& surface) {
  if (surface.Pixels.Data) std::memset(surface.Pixels.Data, 0, surface.Pixels.Size);
}

void CopySurface(const Surface& source, Surface& destination) {
  // A picture that failed to load, or one larger than the surface it is copied into, moves
  // only what both blocks hold.
  uint32_t n = source.FrameBytes;
  if (n > source.Pixels.Size) n = source.Pixels.Size;
  if (n > destination.Pixels.Size) n = destination.Pixels.Size;
  if (n) std::memcpy(destination.Pixels.Data, source.Pixels.Data, n);
}

void PutSurface(int32_t x, int32_t y, const Surface& picture, Surface& destination) {
  if (picture.Depth != destination.Depth) FatalError("[Corvid]: Surfacedepth mismatch (put)");
  const Surface& p = picture;
  Surface& d = destination;
  if (x >= d.Width || y >= d.Height || x + p.Width <= 0 || y + p.Height <= 0) return;
  if (!p.Pixels.Data || !d.Pixels.Data) return;  // a picture that failed to load has nothing to put

  const int32_t x0 = x, y0 = y;
  int32_t columns = p.Width, rows = p.Height;
  int64_t first = 0;
  if (x < 0) {
    first = -x;
    columns += x;
    x = 0;
  }
  if (x0 + p.Width > d.Width) columns = d.Width - x;
  if (y < 0) {
    first += int64_t(-y) * p.Width;
    rows += y;
    y = 0;
  }
  if (y0 + p.Height > d.Height) rows = d.Height - y;

  const uint32_t b = uint32_t(p.Depth) / 8;
  const uint8_t* src = p.Pixels.Data + first * b;
  uint8_t* dst = d.Pixels.Data + uint64_t(y) * d.Pitch + uint64_t(x) * b;
  const size_t lineBytes = size_t(columns) * b;
  const size_t srcStep = size_t(p.Width) * b;
  for (int32_t row = 0; row < rows; ++row) {
    std::memcpy(dst, src, lineBytes);
    src += srcStep;
    dst += d.Pitch;
  }
}

void TakePalette(Surface& surface, const Surface& source) {
  FreeBlock(surface.AuxData);
  FreeBlock(surface.Palette);
  surface.AuxData = DuplicateBlock(source.AuxData);
  surface.Palette = DuplicateBlock(source.Palette);
}
