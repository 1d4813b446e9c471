// effects/portable_kernels.cpp: the Portable kernel set: the plain loops of every effects pass, and the rest of the passes of the wider sets.
//
// Plain loops and the compiler's vector types (64 and 16 bytes: pminub and paddb), built once per
// vector unit (VectorClones); a table with an arithmetic form is computed, any other is looked
// up byte by byte, which no baseline vector unit does. effects/reference.cpp holds the plain
// byte-by-byte loops all the sets are tested against.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "effects/kernels.h"
#include "effects/warp_blocks.h"

namespace {

using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Bytes64 = uint8_t __attribute__((vector_size(64)));

// Blue, green and red of four pixels; the fourth bytes are left alone.
constexpr Bytes16 ColourBytes = {255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0};
constexpr Bytes64 ColourBytes64 = {255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0,
                                   255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0,
                                   255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0,
                                   255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0};
constexpr Bytes64 FourthBytes64 = ~ColourBytes64;

template <typename V>
inline V Load(const uint8_t* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename V>
inline void Store(uint8_t* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

// a + b per byte, limited to 255: min(a, 255 − b) + b never wraps.
template <typename V>
inline V AddClamped(V a, V b) {
  const V room = ~b;
  return (a < room ? a : room) + b;
}

inline uint8_t AddClampedByte(uint8_t a, uint8_t b) { return uint8_t(a + b > 255 ? 255 : a + b); }

// d := a with blue, green and red of the source pixels added, each limited to 255 (the fourth
// byte a's); d may be a itself.
VectorClones void AddColourPixels(uint8_t* d, const uint8_t* a, const uint8_t* s, size_t pixels) {
  size_t i = 0;
  // Four pixels at a time until the destination is 64-byte aligned (frame surfaces start 16 bytes
  // into a page), so that the 64-byte values below do not cross cache lines.
  for (; i + 4 <= pixels && reinterpret_cast<uintptr_t>(d + 4 * i) % 64 != 0; i += 4)
    Store(d + 4 * i, AddClamped(Load<Bytes16>(a + 4 * i), Load<Bytes16>(s + 4 * i) & ColourBytes));
  for (; i + 16 <= pixels; i += 16) {  // written out: 64-byte values do not cross a call in the baseline copy
    Bytes64 x, y;
    std::memcpy(&x, a + 4 * i, 64);
    std::memcpy(&y, s + 4 * i, 64);
    // min(x, room) + y, the room above x found by a subtraction: the form that stays fast in
    // every copy (bench/RESULTS.md, "The colour addition's form"). The fourth bytes' room is 255.
    y &= ColourBytes64;
    const Bytes64 room = (ColourBytes64 - y) | FourthBytes64;
    x = (x < room ? x : room) + y;
    std::memcpy(d + 4 * i, &x, 64);
  }
  for (; i + 4 <= pixels; i += 4)
    Store(d + 4 * i, AddClamped(Load<Bytes16>(a + 4 * i), Load<Bytes16>(s + 4 * i) & ColourBytes));
  for (; i < pixels; ++i) {
    for (size_t c = 0; c < 3; ++c) d[4 * i + c] = AddClampedByte(a[4 * i + c], s[4 * i + c]);
    d[4 * i + 3] = a[4 * i + 3];
  }
}

// Adds the grey level of each source byte to blue, green and red of a destination pixel.
VectorClones void AddGreyPixels(uint8_t* d, const uint8_t* grey, size_t pixels) {
  size_t i = 0;
  for (; i + 16 <= pixels; i += 16) {
    // Pairs (g, g) and (g, 0) interleaved: g, g, g, 0 for each pixel, no mask needed.
    const Bytes16 g = Load<Bytes16>(grey + i), none = {};
    const Bytes16 twice[2] = {__builtin_shufflevector(g, g, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23),
                              __builtin_shufflevector(g, g, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31)};
    const Bytes16 once[2] = {__builtin_shufflevector(g, none, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23),
                             __builtin_shufflevector(g, none, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31)};
    for (size_t q = 0; q < 4; ++q) {
      const Bytes16 &a = twice[q / 2], &b = once[q / 2];
      const Bytes16 quad = q % 2 == 0
                               ? __builtin_shufflevector(a, b, 0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20, 21, 6, 7, 22, 23)
                               : __builtin_shufflevector(a, b, 8, 9, 24, 25, 10, 11, 26, 27, 12, 13, 28, 29, 14, 15, 30, 31);
      uint8_t* p = d + 4 * i + 16 * q;
      Store(p, AddClamped(Load<Bytes16>(p), quad));
    }
  }
  for (; i < pixels; ++i)
    for (size_t c = 0; c < 3; ++c) d[4 * i + c] = AddClampedByte(d[4 * i + c], grey[i]);
}

// d[j] := ApplyTableFormula(f, s[j]) for n bytes: the computed table in the compiler's vector lanes.
VectorClones void MapComputed(uint8_t* d, const uint8_t* s, size_t n, const TableFormula f) {
  if (f.HalvesToEven) {
    for (size_t j = 0; j < n; ++j) d[j] = ApplyTableFormula(f, s[j]);
    return;
  }
  // The same with the even bit known to be absent, so that the loop leaves out its steps.
  TableFormula up = f;
  up.HalvesToEven = false;
  for (size_t j = 0; j < n; ++j) d[j] = ApplyTableFormula(up, s[j]);
}

// d[j] := table[s[j]], looked up.
inline void LookUpRun(uint8_t* d, const uint8_t* s, size_t n, const ByteTable& table) {
  size_t j = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight source bytes in one read and each entry stored on its own: fewer instructions a byte
    // than shifting the entries together into one word, and the loop is bound by its instructions.
    for (; j + 8 <= n; j += 8) {
      uint64_t in;
      std::memcpy(&in, s + j, 8);
      for (size_t b = 0; b < 8; ++b) d[j + b] = table[(in >> (8 * b)) & 0xFF];
    }
  }
  for (; j < n; ++j) d[j] = table[s[j]];
}

// Pixels staged per round on the stack by the lookup-then-add passes (the staging stays in the
// first-level cache).
constexpr size_t Chunk = 1024;

VectorClones void CombineTrailPortable(uint8_t* s, const uint8_t* w, size_t n) {
  const TrailFormula f = TrailShortcut;
  if (f.Exact) {
    // Same bytes as the table (checked entry by entry when it was built), in 16-bit lanes.
    for (size_t j = 0; j < n; ++j) s[j] = ApplyTrailFormula(f, w[j], s[j]);
  } else {
    for (size_t j = 0; j < n; ++j) s[j] = TrailTable[w[j] * 256u + s[j]];
  }
}

// Computed where the table has an exact formula, else looked up.
void MapBytesPortable(uint8_t* d, const uint8_t* s, size_t n, const ByteTable& table) {
  const TableFormula& f = table.Formula();
  if (f.Exact) MapComputed(d, s, n, f);
  else LookUpRun(d, s, n, table);
}

void MapChannelsPortable(uint8_t* d, const uint8_t* s, size_t pixels, const ByteTable& blue, const ByteTable& green,
                         const ByteTable& red) {
  for (size_t i = 0; i < pixels; ++i, d += 4, s += 4) {
    d[0] = blue[s[0]];
    d[1] = green[s[1]];
    d[2] = red[s[2]];
  }
}

// The entries of a chunk staged, then added as colours.
void AddLightPortable(uint8_t* d, const uint8_t* index, size_t pixels, const uint8_t* light) {
  alignas(16) uint8_t staged[Chunk * 4];
  for (size_t done = 0; done < pixels;) {
    const size_t count = std::min(Chunk, pixels - done);
    for (size_t j = 0; j < count; ++j) std::memcpy(staged + 4 * j, light + 4 * index[done + j], 4);
    AddColourPixels(d + 4 * done, d + 4 * done, staged, count);
    done += count;
  }
}

// The grey of a chunk mapped, then added.
void AddMappedGreyPortable(uint8_t* d, const uint8_t* grey, size_t pixels, const ByteTable& ramp) {
  alignas(16) uint8_t staged[Chunk];
  for (size_t done = 0; done < pixels;) {
    const size_t count = std::min(Chunk, pixels - done);
    MapBytesPortable(staged, grey + done, count, ramp);
    AddGreyPixels(d + 4 * done, staged, count);
    done += count;
  }
}

// The eight pixels of one block line from u, v in steps du, dv. col = u >> 8 is linear in the pixel
// number, so when both end pixels fall inside the area all eight do and the tests are skipped.
inline void FillBlockLine(uint8_t* out, const WarpArea& a, int32_t u, int32_t v, int32_t du, int32_t dv) {
  const auto inside = [&a](int32_t uu, int32_t vv) {
    return uint32_t(uu >> 8) < a.Columns && uint32_t(vv >> 8) < a.Lines;  // negative values fail too
  };
  if (inside(u, v) && inside(u + 7 * du, v + 7 * dv)) {
    for (int32_t k = 0; k < 8; ++k, u += du, v += dv)
      std::memcpy(out + 4 * k, a.Pixels + size_t(v >> 8) * a.Pitch + size_t(u >> 8) * 4, 4);
    return;
  }
  for (int32_t k = 0; k < 8; ++k, u += du, v += dv) {
    uint32_t pixel = 0;
    if (inside(u, v)) std::memcpy(&pixel, a.Pixels + size_t(v >> 8) * a.Pitch + size_t(u >> 8) * 4, 4);
    std::memcpy(out + 4 * k, &pixel, 4);
  }
}

void FillWarpBlocksPortable(uint8_t* pixels, uint32_t pitch, const WarpArea& area, const WarpGrid& grid) {
  auto line = [&area](uint8_t* out, int32_t u, int32_t v, int32_t du, int32_t dv) {
    FillBlockLine(out, area, u, v, du, dv);
  };
  ForEachBlockLine(pixels, pitch, grid, line);
}

}  // namespace

void LookUpBytes(uint8_t* d, const uint8_t* s, size_t n, const ByteTable& table) { LookUpRun(d, s, n, table); }

const EffectKernels PortableEffectKernels = {
    .CombineTrail = CombineTrailPortable,
    .MapBytes = MapBytesPortable,
    .MapChannels = MapChannelsPortable,
    .AddColours = AddColourPixels,
    .AddLight = AddLightPortable,
    .AddGrey = AddGreyPixels,
    .AddMappedGrey = AddMappedGreyPortable,
    .FillWarpBlocks = FillWarpBlocksPortable,
};
