// image/convert.cpp: the scaler: nearest-neighbour resampling with a depth conversion in the same pass.
#include "image/convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/core.h"
#include "gfx/options.h"

namespace {
// One converter per pair of depths, named by the pixel's value read as a little-endian number
// (Rgb888: bytes B, G, R; Argb1555: blue in bits 0-4, attribute bit 15): Source and Target bytes
// a pixel, and the pixel conversion.
struct Index8ToIndex8 {
  static constexpr uint32_t Source = 1, Target = 1;
  void operator()(const uint8_t* s, uint8_t* d) const { *d = *s; }
};
struct Index8ToXrgb8888 {
  static constexpr uint32_t Source = 1, Target = 4;
  uint32_t Colours[256] = {};  // AuxData entries (blue, green, red, 0); missing ones black
  explicit Index8ToXrgb8888(const MemoryBlock& aux) {
    const uint32_t n = aux.Data ? std::min<uint32_t>(aux.Size / 4, 256) : 0;
    if (n) std::memcpy(Colours, aux.Data, 4 * size_t(n));
  }
  void operator()(const uint8_t* s, uint8_t* d) const { std::memcpy(d, &Colours[*s], 4); }
};
struct Argb1555ToArgb1555 {
  static constexpr uint32_t Source = 2, Target = 2;
  void operator()(const uint8_t* s, uint8_t* d) const { std::memcpy(d, s, 2); }
};
struct Argb1555ToXrgb8888 {
  static constexpr uint32_t Source = 2, Target = 4;
  void operator()(const uint8_t* s, uint8_t* d) const {
    const uint32_t p = uint32_t(s[0]) | uint32_t(s[1]) << 8;  // the attribute bit 15 is dropped
    d[0] = uint8_t((p & 31) << 3);
    d[1] = uint8_t(((p >> 5) & 31) << 3);
    d[2] = uint8_t(((p >> 10) & 31) << 3);
    d[3] = 0;
  }
};
struct Rgb888ToXrgb8888 {
  static constexpr uint32_t Source = 3, Target = 4;
  void operator()(const uint8_t* s, uint8_t* d) const {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = 0;
  }
};
struct Xrgb8888ToXrgb8888 {
  static constexpr uint32_t Source = 4, Target = 4;
  void operator()(const uint8_t* s, uint8_t* d) const { std::memcpy(d, s, 4); }
};

// True when the source's pixel block really holds its Width × Height pixels of b bytes, Pitch
// bytes a line.
bool HoldsPixels(const Surface& s, uint32_t b) {
  if (s.Width <= 0 || s.Height <= 0 || !s.Pixels.Data) return false;
  const uint64_t line = uint64_t(s.Width) * b;
  return s.Pitch >= line && (uint64_t(s.Height) - 1) * s.Pitch + line <= s.Pixels.Size;
}

// Fills the cleared target t from s. The source position is a running 16.16 sum per line and per
// column, so source pixel (x × xstep) >> 16 of line (y × ystep) >> 16 lands at (x, y).
template <class Convert>
void Resample(const Surface& s, Surface& t, const Convert& convert) {
  if (!HoldsPixels(s, Convert::Source)) return;  // nothing to read: the cleared picture
  const uint32_t w = uint32_t(t.Width), h = uint32_t(t.Height);
  // 64-bit steps: exact for every width a 32-bit request can name.
  const uint64_t xstep = (uint64_t(s.Width) << 16) / w, ystep = (uint64_t(s.Height) << 16) / h;
  const uint8_t* const source = s.Pixels.Data;
  const uint64_t pitch = s.Pitch;
  uint8_t* d = t.Pixels.Data;
  uint64_t ypos = 0;
  for (uint32_t y = 0; y < h; ++y, ypos += ystep) {
    const uint8_t* line = source + (ypos >> 16) * pitch;
    uint64_t xpos = 0;
    for (uint32_t x = 0; x < w; ++x, xpos += xstep, d += Convert::Target)
      convert(line + (xpos >> 16) * Convert::Source, d);
  }
}

template <class Convert>
void CreateAndResample(const Surface& s, Surface& t, int32_t w, int32_t h, int32_t depth, const Convert& convert) {
  Create(t, w, h, depth, 1);
  Resample(s, t, convert);
}

// round(v), halves to even; 0 (not a size) when v is no 32-bit number.
int32_t RoundedSize(double v) {
  const double r = std::nearbyint(v);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return 0;
  return int32_t(r);
}
}  // namespace

void ConvertSurface(Surface& surface, int32_t width, int32_t height, int32_t depth) {
  Surface& s = surface;
  if (depth == -1) depth = s.Depth;
  if (height == -1) height = s.Height;
  if (width == -1) width = s.Width;
  if (height == -2) height = RoundedSize(double(width) / s.Width * s.Height);
  if (width == -2) width = RoundedSize(double(height) / s.Height * s.Width);

  Surface t;
  if (width > 0 && height > 0) {
    const int32_t from = s.Depth;
    if (from == 8 && depth == 8) CreateAndResample(s, t, width, height, depth, Index8ToIndex8{});
    else if (from == 8 && depth == 32) CreateAndResample(s, t, width, height, depth, Index8ToXrgb8888(s.AuxData));
    else if (from == 16 && depth == 16) CreateAndResample(s, t, width, height, depth, Argb1555ToArgb1555{});
    else if (from == 16 && depth == 32) CreateAndResample(s, t, width, height, depth, Argb1555ToXrgb8888{});
    else if (from == 24 && depth == 32) CreateAndResample(s, t, width, height, depth, Rgb888ToXrgb8888{});
    else if (from == 32 && depth == 32) CreateAndResample(s, t, width, height, depth, Xrgb8888ToXrgb8888{});
  }
  if (IsEmpty(t.Pixels)) FatalError("Scaler NOT implemented yet");
  if (depth == 8) {
    t.AuxData = DuplicateBlock(s.AuxData);
    t.Palette = DuplicateBlock(s.Palette);
  }
  ReplaceContents(s, t);
  t.Destroy();
}

void ReplaceContents(Surface& surface, Surface& source) {
  if (&surface == &source) return;
  FreeBlock(surface.Pixels);
  FreeBlock(surface.AuxData);
  FreeBlock(surface.Palette);
  surface.Width = source.Width;
  surface.Height = source.Height;
  surface.Depth = source.Depth;
  surface.Frames = source.Frames;
  surface.Recompute();
  surface.Pixels = DuplicateBlock(source.Pixels);
  surface.AuxData = DuplicateBlock(source.AuxData);
  surface.Palette = DuplicateBlock(source.Palette);
}

void ImagePreprocessingStartup() { UnitBanner("Image preprocessing unit used", 2); }
