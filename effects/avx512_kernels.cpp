// effects/avx512_kernels.cpp: the trail shortcut, the table maps, the saturating additions, the grey and indexed light and the warp fill with AVX-512.
//
// Every table is looked up (four registers and a two-table byte permute), none computed. Every
// function is compiled for AVX-512 alone (a target attribute); what a loop leaves goes to the
// Portable entry.
#include "effects/kernels.h"

#include <algorithm>

#include "effects/warp_blocks.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace {

#define AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

AVX512_TARGET size_t CombineTrailAvx512(uint8_t* screen, const uint8_t* work, size_t n, const TrailFormula& f) {
  // Pairs (work, screen) of unsigned bytes times the signed weights (NewWeight, OldWeight) give
  // NewWeight × n + OldWeight × o in 16-bit lanes; unpack and pack both stay within 128-bit
  // lanes, so the bytes come back in their order.
  const __m512i weights = _mm512_set1_epi16(int16_t(uint16_t(f.OldWeight) << 8 | f.NewWeight));
  const __m512i bias = _mm512_set1_epi16(int16_t(f.Bias));
  const __m512i reciprocal = _mm512_set1_epi16(int16_t(f.Reciprocal));
  size_t j = 0;
  for (; j + 64 <= n; j += 64) {
    const __m512i w = _mm512_loadu_si512(work + j);
    const __m512i s = _mm512_loadu_si512(screen + j);
    __m512i low = _mm512_maddubs_epi16(_mm512_unpacklo_epi8(w, s), weights);
    __m512i high = _mm512_maddubs_epi16(_mm512_unpackhi_epi8(w, s), weights);
    low = _mm512_mulhi_epu16(_mm512_add_epi16(low, bias), reciprocal);
    high = _mm512_mulhi_epu16(_mm512_add_epi16(high, bias), reciprocal);
    _mm512_storeu_si512(screen + j, _mm512_packus_epi16(low, high));
  }
  return j;
}

// A 256-entry byte table in four registers.
struct LookupTable {
  __m512i Part[4];
};

AVX512_TARGET inline LookupTable LoadTable(const uint8_t* table) {
  return {{_mm512_loadu_si512(table), _mm512_loadu_si512(table + 64), _mm512_loadu_si512(table + 128),
           _mm512_loadu_si512(table + 192)}};
}

// Two 128-entry lookups on the low seven bits of each index; bit 7 picks between them.
AVX512_TARGET inline __m512i Lookup(const LookupTable& t, __m512i index) {
  const __m512i lower = _mm512_permutex2var_epi8(t.Part[0], index, t.Part[1]);
  const __m512i upper = _mm512_permutex2var_epi8(t.Part[2], index, t.Part[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), lower, upper);
}

// Bytes of one colour in 16 pixels (blue 0, green 1, red 2, fourth 3).
constexpr __mmask64 ChannelBytes(int c) { return __mmask64(0x1111111111111111ull) << c; }

AVX512_TARGET size_t MapBytesAvx512(uint8_t* d, const uint8_t* s, size_t n, const uint8_t* table) {
  const LookupTable t = LoadTable(table);
  size_t j = 0;
  for (; j + 64 <= n; j += 64) _mm512_storeu_si512(d + j, Lookup(t, _mm512_loadu_si512(s + j)));
  return j;
}

AVX512_TARGET size_t MapChannelsAvx512(uint8_t* d, const uint8_t* s, size_t pixels, const uint8_t* blue,
                                   const uint8_t* green, const uint8_t* red) {
  const LookupTable b = LoadTable(blue), g = LoadTable(green), r = LoadTable(red);
  size_t i = 0;
  for (; i + 16 <= pixels; i += 16) {
    const __m512i in = _mm512_loadu_si512(s + 4 * i);
    __m512i out = _mm512_loadu_si512(d + 4 * i);  // keeps the fourth bytes
    out = _mm512_mask_blend_epi8(ChannelBytes(0), out, Lookup(b, in));
    out = _mm512_mask_blend_epi8(ChannelBytes(1), out, Lookup(g, in));
    out = _mm512_mask_blend_epi8(ChannelBytes(2), out, Lookup(r, in));
    _mm512_storeu_si512(d + 4 * i, out);
  }
  return i;
}

AVX512_TARGET size_t AddGreyAvx512(uint8_t* d, const uint8_t* grey, size_t pixels, const uint8_t* table) {
  const LookupTable t = table ? LoadTable(table) : LookupTable{};
  // Byte 4p + c of quarter q comes from grey byte 16q + p; the fourth bytes (c = 3) stay zero.
  alignas(64) uint8_t spread[64];
  for (int p = 0; p < 16; ++p)
    for (int c = 0; c < 4; ++c) spread[4 * p + c] = uint8_t(p);
  const __m512i spreadIndex = _mm512_load_si512(spread);
  const __mmask64 colours = ChannelBytes(0) | ChannelBytes(1) | ChannelBytes(2);
  size_t i = 0;
  for (; i + 64 <= pixels; i += 64) {
    __m512i g = _mm512_loadu_si512(grey + i);
    if (table) g = Lookup(t, g);
    for (int q = 0; q < 4; ++q) {
      const __m512i index = _mm512_add_epi8(spreadIndex, _mm512_set1_epi8(char(16 * q)));
      uint8_t* p = d + 4 * (i + 16 * q);
      _mm512_storeu_si512(p, _mm512_adds_epu8(_mm512_loadu_si512(p), _mm512_maskz_permutexvar_epi8(colours, index, g)));
    }
  }
  return i;
}

AVX512_TARGET size_t AddColoursAvx512(uint8_t* d, const uint8_t* a, const uint8_t* b, size_t pixels) {
  // Pixels one at a time until d is 64-byte aligned (the frame surfaces start 16 bytes into a
  // page), so that no store crosses a cache line; then one masked saturating add per 16 pixels.
  size_t i = reinterpret_cast<uintptr_t>(d) % 4 ? 0 : std::min<size_t>(pixels, (64 - reinterpret_cast<uintptr_t>(d) % 64) % 64 / 4);
  for (size_t h = 0; h < i; ++h) {
    for (size_t c = 0; c < 3; ++c) d[4 * h + c] = uint8_t(std::min(a[4 * h + c] + b[4 * h + c], 255));
    d[4 * h + 3] = a[4 * h + 3];
  }
  const __mmask64 colours = ChannelBytes(0) | ChannelBytes(1) | ChannelBytes(2);
  for (; i + 16 <= pixels; i += 16) {
    const __m512i under = _mm512_loadu_si512(a + 4 * i);
    _mm512_storeu_si512(d + 4 * i, _mm512_mask_adds_epu8(under, colours, under, _mm512_loadu_si512(b + 4 * i)));
  }
  return i;
}

// Quarter q of 64 looked-up colour bytes spread to 16 pixels: byte 4p + c of a pixel from byte
// 16q + p of the blue (c = 0, first source) or green (c = 1, second source: + 64) lookup in one
// permute, and of the red lookup (c = 2) in another.
struct SpreadIndices {
  alignas(64) uint8_t Pair[4][64];
  alignas(64) uint8_t Single[4][64];
};

constexpr SpreadIndices MakeLightSpread() {
  SpreadIndices s{};
  for (int q = 0; q < 4; ++q)
    for (int p = 0; p < 16; ++p)
      for (int c = 0; c < 4; ++c) {
        s.Pair[q][4 * p + c] = uint8_t(16 * q + p + (c == 1 ? 64 : 0));
        s.Single[q][4 * p + c] = uint8_t(16 * q + p);
      }
  return s;
}
constexpr SpreadIndices LightSpread = MakeLightSpread();

// The light's 256 entries as three byte tables, one per colour, each looked up 64 indices at a
// time; byte permutes then put blue, green and red of 16 pixels in their order with a zero fourth
// byte. No gathers: 64 pixels cost three lookups and eight permutes.
AVX512_TARGET size_t AddLightAvx512(uint8_t* d, const uint8_t* index, size_t pixels, const uint8_t* light) {
  alignas(64) uint8_t channel[3][256];
  for (int e = 0; e < 256; ++e)
    for (int c = 0; c < 3; ++c) channel[c][e] = light[4 * e + c];
  const LookupTable blue = LoadTable(channel[0]), green = LoadTable(channel[1]), red = LoadTable(channel[2]);
  const SpreadIndices& spread = LightSpread;
  const bool blackZero = (light[0] | light[1] | light[2]) == 0;
  size_t i = 0;
  for (; i + 64 <= pixels; i += 64) {
    const __m512i x = _mm512_loadu_si512(index + i);
    // Index 0 black everywhere (the background around a wireframe's lines) adds nothing: the
    // pixels are left as they are.
    if (blackZero && _mm512_test_epi8_mask(x, x) == 0) continue;
    const __m512i b = Lookup(blue, x), g = Lookup(green, x), r = Lookup(red, x);
    for (int q = 0; q < 4; ++q) {
      __m512i colours = _mm512_maskz_permutex2var_epi8(ChannelBytes(0) | ChannelBytes(1), b,
                                                       _mm512_load_si512(spread.Pair[q]), g);
      colours = _mm512_mask_permutexvar_epi8(colours, ChannelBytes(2), _mm512_load_si512(spread.Single[q]), r);
      uint8_t* p = d + 4 * (i + 16 * q);
      _mm512_storeu_si512(p, _mm512_adds_epu8(_mm512_loadu_si512(p), colours));
    }
  }
  return i;
}

// One block line of the warp: the eight source positions u + k du, v + k dv at once; the pixels
// inside the area are gathered, the others are zero.
struct WarpLine {
  const uint8_t* Pixels;
  __m256i Steps, Columns, Lines, Pitch;

  AVX512_TARGET void operator()(uint8_t* out, int32_t u, int32_t v, int32_t du, int32_t dv) const {
    const __m256i uu = _mm256_add_epi32(_mm256_set1_epi32(u), _mm256_mullo_epi32(Steps, _mm256_set1_epi32(du)));
    const __m256i vv = _mm256_add_epi32(_mm256_set1_epi32(v), _mm256_mullo_epi32(Steps, _mm256_set1_epi32(dv)));
    const __m256i col = _mm256_srai_epi32(uu, 8), line = _mm256_srai_epi32(vv, 8);
    const __mmask8 inside = _mm256_cmplt_epu32_mask(col, Columns) & _mm256_cmplt_epu32_mask(line, Lines);
    const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(line, Pitch), _mm256_slli_epi32(col, 2));
    const __m256i pixels = _mm256_mmask_i32gather_epi32(_mm256_setzero_si256(), inside, offset, Pixels, 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), pixels);
  }
};

// Shifts of sixteen lanes and the halves of a vector in the compiler's own vector terms, which
// have no merge operand to leave undefined.
using Lanes32 = int32_t __attribute__((vector_size(64)));
using Lanes64 = int64_t __attribute__((vector_size(64)));
AVX512_TARGET inline __m512i ShiftRight(__m512i v, int n) { return __m512i(Lanes32(v) >> n); }
AVX512_TARGET inline __m512i ShiftLeft(__m512i v, int n) { return __m512i(Lanes32(v) << n); }
AVX512_TARGET inline __m256i LowHalf(__m512i v) { return __m256i(__builtin_shufflevector(Lanes64(v), Lanes64(v), 0, 1, 2, 3)); }
AVX512_TARGET inline __m256i HighHalf(__m512i v) { return __m256i(__builtin_shufflevector(Lanes64(v), Lanes64(v), 4, 5, 6, 7)); }

// The source positions (column or line) of a block's 64 pixels, two block lines a vector: lane
// j of vector p is pixel j & 7 of block line 2p + (j >> 3). They are the values the block walk
// steps to: line ly starts at a + ly × step, and its pixels step by (b − a + ly × (stepB − step)) >> 3,
// an eighth of the distance to its right end then; every sum on the way is one of the walk's own
// values, so the wrapping vector additions give them exactly.
AVX512_TARGET inline void BlockPositions(__m512i (&position)[4], int32_t a, int32_t b, int32_t step, int32_t stepB) {
  const __m512i pixel = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
  const __m512i lineStep = _mm512_set1_epi32(step), widthStep = _mm512_set1_epi32(stepB - step);
  __m512i start = _mm512_mask_add_epi32(_mm512_set1_epi32(a), 0xFF00, _mm512_set1_epi32(a), lineStep);
  __m512i width = _mm512_mask_add_epi32(_mm512_set1_epi32(b - a), 0xFF00, _mm512_set1_epi32(b - a), widthStep);
  const __m512i lineStep2 = _mm512_add_epi32(lineStep, lineStep), widthStep2 = _mm512_add_epi32(widthStep, widthStep);
  #pragma GCC unroll 8
  for (int p = 0; p < 4; ++p) {
    position[p] = ShiftRight(_mm512_add_epi32(start, _mm512_mullo_epi32(pixel, ShiftRight(width, 3))), 8);
    start = _mm512_add_epi32(start, lineStep2);
    width = _mm512_add_epi32(width, widthStep2);
  }
}

// Bounds of a block's source columns (or lines) from its corners alone. Without the rounding
// down of each line's step the positions would be bilinear in the line and the pixel, so never
// beyond the corners; the rounding moves a position by less than 7/256 down from that, and the
// corners themselves are walk values, so 7/256 either side of them bounds every pixel.
struct Span {
  int32_t Low, High;
};
inline Span BlockSpan(int32_t a, int32_t b, int32_t step, int32_t stepB) {
  const int32_t a7 = a + 7 * step, b7 = b + 7 * stepB;
  const int32_t top = a + 7 * ((b - a) >> 3), bottom = a7 + 7 * ((b7 - a7) >> 3);
  return {(std::min({a, top, a7, bottom}) - 7) >> 8, (std::max({a, top, a7, bottom}) + 7) >> 8};
}

// Sixteen pixels from a window of sixteen columns and 2 × Pairs lines: the pair of lines each pixel
// is on gives it in one two-table permute (the index's bit 4 is the line's lowest bit); the line's
// higher bits then choose between the pairs.
template <int Pairs>
AVX512_TARGET inline __m512i PickFromWindow(const __m512i (&window)[2 * Pairs], __m512i column, __m512i line) {
  const __m512i index = _mm512_add_epi32(column, ShiftLeft(line, 4));
  __m512i pick[Pairs];
  #pragma GCC unroll 8
  for (int q = 0; q < Pairs; ++q) pick[q] = _mm512_permutex2var_epi32(window[2 * q], index, window[2 * q + 1]);
  #pragma GCC unroll 8
  for (int bit = 1, step = 1; step < Pairs; bit *= 2, step *= 2) {
    const __mmask16 upper = _mm512_test_epi32_mask(line, _mm512_set1_epi32(2 * bit));
    #pragma GCC unroll 8
    for (int q = 0; q + step < Pairs; q += 2 * step) pick[q] = _mm512_mask_blend_epi32(upper, pick[q], pick[q + step]);
  }
  return pick[0];
}

template <int Lines>
AVX512_TARGET inline void LoadWindow(__m512i (&window)[Lines], const uint8_t* corner, uint32_t pitch) {
  #pragma GCC unroll 8
  for (int j = 0; j < Lines; ++j) window[j] = _mm512_loadu_si512(corner + size_t(j) * pitch);
}

// The block fill without gathers: the source pixels of a block of this show's warps lie within
// 16 columns and 8 lines, or 16 lines, of the source; such a window is read whole and each pixel
// picked from it with permutes. A block whose bounds leave the area or do not fit 16 × 16 takes
// each pixel's own test: from the window where it lies in it, gathered where it lies elsewhere in
// the area, black outside. Needs an area of at least 16 × 16 pixels.
struct WarpWindowFill {
  const WarpArea& Area;
  __m512i Columns, Lines, Pitch;

  AVX512_TARGET void Block(uint8_t* out, uint32_t pitch, const int32_t* U, const int32_t* V, int32_t i) const {
    const int32_t stepU = (U[i + 41] - U[i]) >> 3, stepUB = (U[i + 42] - U[i + 1]) >> 3;
    const int32_t stepV = (V[i + 41] - V[i]) >> 3, stepVB = (V[i + 42] - V[i + 1]) >> 3;
    const Span columns = BlockSpan(U[i], U[i + 1], stepU, stepUB), lines = BlockSpan(V[i], V[i + 1], stepV, stepVB);
    __m512i col[4], line[4];
    BlockPositions(col, U[i], U[i + 1], stepU, stepUB);
    BlockPositions(line, V[i], V[i + 1], stepV, stepVB);
    const int32_t width = int32_t(Area.Columns), height = int32_t(Area.Lines);
    const bool inside = columns.Low >= 0 && columns.High < width && lines.Low >= 0 && lines.High < height;
    if (inside && columns.High - columns.Low < 16 && lines.High - lines.Low < 16) {
      const int32_t left = std::min(columns.Low, width - 16);
      if (lines.High - lines.Low < 8)
        FromWindow<4>(out, pitch, col, line, left, std::min(lines.Low, height - 8));
      else
        FromWindow<8>(out, pitch, col, line, left, std::min(lines.Low, height - 16));
      return;
    }
    Checked(out, pitch, col, line);
  }

  template <int Pairs>
  AVX512_TARGET void FromWindow(uint8_t* out, uint32_t pitch, const __m512i (&col)[4], const __m512i (&line)[4],
                              int32_t left, int32_t top) const {
    __m512i window[2 * Pairs];
    LoadWindow(window, Area.Pixels + size_t(top) * Area.Pitch + size_t(left) * 4, Area.Pitch);
    #pragma GCC unroll 8
    for (int p = 0; p < 4; ++p) {
      const __m512i column = _mm512_sub_epi32(col[p], _mm512_set1_epi32(left));
      const __m512i row = _mm512_sub_epi32(line[p], _mm512_set1_epi32(top));
      Store(out + size_t(2 * p) * pitch, pitch, PickFromWindow<Pairs>(window, column, row));
    }
  }

  // Each pixel on its own: gathered inside the area, black outside.
  AVX512_TARGET void Checked(uint8_t* out, uint32_t pitch, const __m512i (&col)[4], const __m512i (&line)[4]) const {
    #pragma GCC unroll 8
    for (int p = 0; p < 4; ++p) {
      const __mmask16 inside = _mm512_cmplt_epu32_mask(col[p], Columns) & _mm512_cmplt_epu32_mask(line[p], Lines);
      const __m512i offset = _mm512_add_epi32(_mm512_mullo_epi32(line[p], Pitch), ShiftLeft(col[p], 2));
      Store(out + size_t(2 * p) * pitch, pitch,
            _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), inside, offset, Area.Pixels, 1));
    }
  }

  // Two block lines: the low half to the first, the high half to the next.
  AVX512_TARGET static void Store(uint8_t* out, uint32_t pitch, __m512i pixels) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), LowHalf(pixels));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + pitch), HighHalf(pixels));
  }
};

AVX512_TARGET void FillWarpBlocksAvx512(uint8_t* pixels, uint32_t pitch, const WarpArea& area, const WarpGrid& grid) {
  if (area.Columns < 16 || area.Lines < 16) {
    WarpLine line{area.Pixels, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(int32_t(area.Columns)),
                  _mm256_set1_epi32(int32_t(area.Lines)), _mm256_set1_epi32(int32_t(area.Pitch))};
    ForEachBlockLine(pixels, pitch, grid, line);
    return;
  }
  const WarpWindowFill fill{area, _mm512_set1_epi32(int32_t(area.Columns)), _mm512_set1_epi32(int32_t(area.Lines)),
                            _mm512_set1_epi32(int32_t(area.Pitch))};
  for (int32_t by = 0; by < 25; ++by)
    for (int32_t bx = 0; bx < 40; ++bx)
      fill.Block(pixels + size_t(by) * 8 * pitch + size_t(bx) * 32, pitch, grid.WarpU, grid.WarpV, by * WarpColumns + bx);
}

// The whole passes: the loops above, the Portable entries (or plain lookups) for the rest.
const EffectKernels& Rest = PortableEffectKernels;

void MapBytesPass(uint8_t* d, const uint8_t* s, size_t n, const ByteTable& table) {
  const size_t j = MapBytesAvx512(d, s, n, table.data());
  LookUpBytes(d + j, s + j, n - j, table);
}

void MapChannelsPass(uint8_t* d, const uint8_t* s, size_t pixels, const ByteTable& blue, const ByteTable& green,
                     const ByteTable& red) {
  const size_t i = MapChannelsAvx512(d, s, pixels, blue.data(), green.data(), red.data());
  Rest.MapChannels(d + 4 * i, s + 4 * i, pixels - i, blue, green, red);
}

// The rest, fewer than 64 pixels, looked up and added.
void AddMappedGreyPass(uint8_t* d, const uint8_t* grey, size_t pixels, const ByteTable& ramp) {
  const size_t i = AddGreyAvx512(d, grey, pixels, ramp.data());
  uint8_t staged[64];
  LookUpBytes(staged, grey + i, pixels - i, ramp);
  Rest.AddGrey(d + 4 * i, staged, pixels - i);
}

}  // namespace

const EffectKernels Avx512EffectKernels = {
    .CombineTrail = CombineTrailWith<CombineTrailAvx512>,
    .MapBytes = MapBytesPass,
    .MapChannels = MapChannelsPass,
    .AddColours = AddColoursWith<AddColoursAvx512>,
    .AddLight = AddLightWith<AddLightAvx512>,
    .AddGrey = AddGreyWith<AddGreyAvx512>,
    .AddMappedGrey = AddMappedGreyPass,
    .FillWarpBlocks = FillWarpBlocksWith<FillWarpBlocksAvx512>,
};

#endif
