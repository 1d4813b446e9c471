// effects/surface_ops.cpp: the whole-surface kernels: trail combine, table maps, saturating light.
//
// The portable kernels are plain loops and the compiler's vector types (64 and 16 bytes: pminub
// and paddb), built once per vector unit (VectorClones); a table with an arithmetic form is
// computed, any other is looked up byte by byte, which no baseline vector unit does. The active
// kernel set (effects/wide_kernels.h: AVX2 or AVX-512, chosen at start-up) does the bulk of each
// pass where it has a kernel for it, and these loops the rest. effects/reference.cpp holds the
// plain loops all of them are tested against.
#include "effects/surface_ops.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "effects/extent.h"
#include "effects/wide_kernels.h"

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
  // into a page), so that the wide values below do not cross cache lines.
  for (; i + 4 <= pixels && reinterpret_cast<uintptr_t>(d + 4 * i) % 64 != 0; i += 4)
    Store(d + 4 * i, AddClamped(Load<Bytes16>(a + 4 * i), Load<Bytes16>(s + 4 * i) & ColourBytes));
  for (; i + 16 <= pixels; i += 16) {  // written out: 64-byte values do not cross a call in the baseline copy
    Bytes64 x, y;
    std::memcpy(&x, a + 4 * i, 64);
    std::memcpy(&y, s + 4 * i, 64);
    // min(x, room) + y with the room left above x found by a subtraction, not as AddClamped's ~y:
    // GCC 12 makes ~y a three-operand logic instruction that also reads its output register, which
    // chains every step of this loop to the one before (three times the floor). Nor a test for a
    // wrapped sum (sum < x): a 64-byte comparison is split into single bytes by the copies for
    // the narrower units, twenty times slower there. The fourth bytes' room is 255: x kept.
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

// d[j] := table[s[j]] for n bytes: computed where the table has an exact formula, else looked up,
// by the active kernel set where it can, else eight source bytes read at a time with eight
// independent lookups.
void MapRun(uint8_t* d, const uint8_t* s, size_t n, const ByteTable& table) {
  const WideKernels& k = *ActiveKernels;
  size_t j = 0;
  // A set that looks every table up (AVX-512) needs no formula: its few bytes left are looked up
  // below as well.
  const bool lookUp = k.MapBytes && !k.MapBytesComputed;
  const TableFormula f = lookUp ? TableFormula{} : table.Formula();
  if (f.Exact && k.MapBytesComputed) j = k.MapBytesComputed(d, s, n, f);
  else if (k.MapBytes) j = k.MapBytes(d, s, n, table.data());
  if (f.Exact) {
    MapComputed(d + j, s + j, n - j, f);
    return;
  }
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

}  // namespace

VectorClones void CombineFrame(Surface& screen, const Surface& work) {
  const uint32_t n = SharedBytes(screen, work);
  uint8_t* s = screen.Pixels.Data;
  const uint8_t* w = work.Pixels.Data;
  const TrailFormula f = TrailShortcut;
  if (f.Exact) {
    // Same bytes as the table (checked entry by entry when it was built), in 16-bit lanes.
    const WideKernels& k = *ActiveKernels;
    size_t j = k.CombineTrail && TrailFormulaFitsWide(f) ? k.CombineTrail(s, w, n, f) : 0;
    for (; j < n; ++j) s[j] = ApplyTrailFormula(f, w[j], s[j]);
  } else {
    for (uint32_t j = 0; j < n; ++j) s[j] = TrailTable[w[j] * 256u + s[j]];
  }
}

void MapBytes(Surface& destination, const Surface& source, const ByteTable& table) {
  MapRun(destination.Pixels.Data, source.Pixels.Data, SharedBytes(destination, source), table);
}

void MapChannels(Surface& destination, const Surface& source, const ByteTable& blue, const ByteTable& green,
                 const ByteTable& red) {
  const uint32_t pixels = SharedPixels(destination, source);
  uint8_t* d = destination.Pixels.Data;
  const uint8_t* s = source.Pixels.Data;
  const WideKernels& k = *ActiveKernels;
  // The formulas are asked for only where the set can compute them; the rest is looked up.
  const bool computed =
      k.MapChannelsComputed && blue.Formula().Exact && green.Formula().Exact && red.Formula().Exact;
  uint32_t done = 0;
  if (computed)
    done = uint32_t(k.MapChannelsComputed(d, s, pixels, blue.Formula(), green.Formula(), red.Formula()));
  else if (k.MapChannels)
    done = uint32_t(k.MapChannels(d, s, pixels, blue.data(), green.data(), red.data()));
  d += 4 * size_t(done);
  s += 4 * size_t(done);
  for (uint32_t i = done; i < pixels; ++i, d += 4, s += 4) {
    d[0] = blue[s[0]];
    d[1] = green[s[1]];
    d[2] = red[s[2]];
  }
}

void AddSaturated(Surface& destination, const Surface& source) {
  const uint32_t pixels = SharedPixels(destination, source);
  uint8_t* d = destination.Pixels.Data;
  const uint8_t* s = source.Pixels.Data;
  const WideKernels& k = *ActiveKernels;
  const size_t done = k.AddColours ? k.AddColours(d, d, s, pixels) : 0;
  AddColourPixels(d + 4 * done, d + 4 * done, s + 4 * done, pixels - done);
}

void AddSaturatedOver(Surface& destination, const Surface& picture, const Surface& light) {
  // What the copy moves (as CopySurface) and what the addition covers; the fused pass takes the
  // pixels both do, and whichever of the two reaches further finishes alone, the copy first.
  const uint32_t copied = std::min({picture.FrameBytes, picture.Pixels.Size, destination.Pixels.Size});
  const uint32_t added = SharedPixels(destination, light);
  uint8_t* d = destination.Pixels.Data;
  const uint8_t* a = picture.Pixels.Data;
  const uint8_t* b = light.Pixels.Data;
  const WideKernels& k = *ActiveKernels;
  // The light must be read before the copy overwrites it: a light that is the destination
  // itself takes the two passes.
  const uint32_t both = b == d || !a ? 0 : std::min(copied / 4, added);
  const size_t done = k.AddColours && both ? k.AddColours(d, a, b, both) : 0;
  if (both > done) AddColourPixels(d + 4 * done, a + 4 * done, b + 4 * done, both - done);
  if (copied > 4 * both) std::memmove(d + 4 * both, a + 4 * both, copied - 4 * both);
  if (added > both) AddColourPixels(d + 4 * size_t(both), d + 4 * size_t(both), b + 4 * size_t(both), added - both);
}

void AddIndexedLight(Surface& destination, const Surface& source) {
  const uint32_t pixels = LightPixels(destination, source);
  // The palette as colours to add: entries the source does not hold whole are black, fourth bytes 0.
  alignas(16) uint8_t light[256 * 4] = {};
  if (source.AuxData.Data)
    std::memcpy(light, source.AuxData.Data, std::min<uint32_t>(source.AuxData.Size / 4 * 4, sizeof light));
  for (size_t e = 0; e < 256; ++e) light[4 * e + 3] = 0;

  alignas(16) uint8_t staged[Chunk * 4];
  uint8_t* d = destination.Pixels.Data;
  const uint8_t* s = source.Pixels.Data;
  const WideKernels& k = *ActiveKernels;
  for (uint32_t done = k.AddLight ? uint32_t(k.AddLight(d, s, pixels, light)) : 0; done < pixels;) {
    const uint32_t count = std::min<uint32_t>(Chunk, pixels - done);
    for (uint32_t j = 0; j < count; ++j) std::memcpy(staged + 4 * j, light + 4 * s[done + j], 4);
    AddColourPixels(d + 4 * size_t(done), d + 4 * size_t(done), staged, count);
    done += count;
  }
}

void AddGreyLight(Surface& destination, const Surface& grey) {
  const uint32_t pixels = LightPixels(destination, grey);
  const WideKernels& k = *ActiveKernels;
  const size_t done = k.AddGrey ? k.AddGrey(destination.Pixels.Data, grey.Pixels.Data, pixels, nullptr) : 0;
  if (done < pixels) AddGreyPixels(destination.Pixels.Data + 4 * done, grey.Pixels.Data + done, pixels - done);
}

void AddMappedGreyLight(Surface& destination, const Surface& grey, const ByteTable& ramp) {
  const uint32_t pixels = LightPixels(destination, grey);
  alignas(16) uint8_t staged[Chunk];
  uint8_t* d = destination.Pixels.Data;
  const uint8_t* g = grey.Pixels.Data;
  const WideKernels& k = *ActiveKernels;
  uint32_t done = 0;
  if (k.AddGreyComputed && ramp.Formula().Exact) done = uint32_t(k.AddGreyComputed(d, g, pixels, ramp.Formula()));
  else if (k.AddGrey) done = uint32_t(k.AddGrey(d, g, pixels, ramp.data()));
  while (done < pixels) {
    const uint32_t count = std::min<uint32_t>(Chunk, pixels - done);
    MapRun(staged, g + done, count, ramp);
    AddGreyPixels(d + 4 * size_t(done), staged, count);
    done += count;
  }
}
